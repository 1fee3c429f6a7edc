/*
 * Drives the content manager's texture cache through requests, reference counts, decoding, failure
 * and disposal, with a fake loader in place of real images. A request reports the size at once,
 * while the pixels are decoded on pool threads and become visible after ResolveAssets has
 * collected them. The fake loader and its textures report into one shared Counters object, which
 * tells the tests how many decodes ran and how many textures still exist. A gate in that object
 * holds decodes back, so a test can act while a load is certainly pending.
 */
#include "TempContent.h"

#include "common/logging/LogEventRecorder.h"
#include "content/ContentManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <mutex>
#include <thread>

namespace kv::content {
namespace {

using testing::ReadToEnd;
using testing::TempContent;

// Shared by the test thread and the pool threads: the two counts are atomic, and open is written
// and read under mutex.
struct Counters {
    std::atomic<int> loads{0};
    std::atomic<int> alive{0};
    std::mutex mutex;
    std::condition_variable cv;
    bool open = true; // decodes wait while the gate is shut
};

struct FakeTexture final : Texture {
    FakeTexture(Counters& c, std::string bytes) : counters(c), bytes(std::move(bytes)) { ++counters.alive; }
    ~FakeTexture() override { --counters.alive; }
    Counters& counters;
    std::string bytes;
};

// Test images are "W H" in text; "broken" has a readable header but fails to decode, "noheader" fails at once.
class FakeLoader final : public TextureLoader {
public:
    explicit FakeLoader(Counters& c) : counters_(c) {}
    // Rewinds before judging the text, so that Load can read the same stream from the start.
    // "broken" gets a 1 x 1 size here, which lets the request succeed and moves the failure into
    // Load.
    TextureSize GetTextureSize(platform::Stream& stream) override {
        std::string text = ReadToEnd(stream);
        stream.Seek(0, platform::SeekOrigin::Begin);
        if (text == "noheader") throw std::runtime_error("Unknown image format");
        if (text == "broken") return {1, 1};
        unsigned w = 0, h = 0;
        std::sscanf(text.c_str(), "%u %u", &w, &h);
        return {w, h};
    }
    std::unique_ptr<Texture> Load(std::unique_ptr<platform::Stream> stream, bool) override {
        {
            std::unique_lock lock(counters_.mutex);
            counters_.cv.wait(lock, [&] { return counters_.open; });
        }
        // Counted before the failure below, so failed decodes are included in loads.
        ++counters_.loads;
        std::string text = ReadToEnd(*stream);
        if (text == "broken") throw std::runtime_error("PNG data is truncated at byte 6");
        return std::make_unique<FakeTexture>(counters_, text);
    }

private:
    Counters& counters_;
};

class TextureCache : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("bg/a.png", "640 480");
        dir.Write("bg/b.png", "32 16");
        dir.Write("bg/broken.png", "broken");
        dir.Write("bg/noheader.png", "noheader");
        manager = std::make_unique<ContentManager>(dir.RootString(), std::make_unique<FakeLoader>(counters));
    }
    void SetGate(bool open) {
        {
            // Changing the flag under the mutex closes the gap between a decode's check of it and
            // its going to sleep; otherwise the notification could fall into that gap and be lost.
            std::lock_guard lock(counters.mutex);
            counters.open = open;
        }
        counters.cv.notify_all();
    }
    // Collects until nothing is pending; decodes run on pool threads.
    void ResolveAll() {
        // Gives up after 2000 tries, at least two seconds of sleeping, so a stuck decode ends in
        // the failed assertion below and not in an endless test.
        for (int i = 0; i < 2000 && !manager->ResolveAssets(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(manager->PendingLoads(), 0);
    }
    const ContentManager::CacheEntry& Entry(const AssetRef<Texture>& ref) {
        const auto* entry = manager->TryGetEntry(ref.Handle());
        EXPECT_NE(entry, nullptr);
        return *entry;
    }

    // Members are destroyed in reverse order, so the manager goes first, while the counters that
    // the loader and textures refer to still exist.
    TempContent dir;
    Counters counters;
    std::unique_ptr<ContentManager> manager;
};

TEST_F(TextureCache, SamePathSharesOneEntryAndOneDecode) {
    // With the gate shut, the second request is sure to arrive while the first decode is still
    // pending.
    SetGate(false);
    TextureSize s1, s2;
    auto first = manager->RequestTexture("bg/a.png", s1);
    auto second = manager->RequestTexture("bg/a.png", s2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(s1, (TextureSize{640, 480})); // known before the pixels arrive
    EXPECT_EQ(s2, s1);
    EXPECT_EQ(first->Handle(), second->Handle());
    EXPECT_EQ(Entry(*first).RefCount, 2);
    EXPECT_FALSE(manager->ResolveAssets());
    EXPECT_EQ(manager->TryGetTexture(*first), nullptr);
    SetGate(true);
    ResolveAll();
    EXPECT_EQ(counters.loads, 1);
    ASSERT_NE(manager->TryGetTexture(*first), nullptr);
    EXPECT_EQ(manager->TryGetTexture(*first), manager->TryGetTexture(*second));
    EXPECT_EQ(first->ToString(), "Asset 'bg/a.png'");
}

TEST_F(TextureCache, ReferencesCountDownToDisposal) {
    TextureSize size;
    auto ref = manager->RequestTexture("bg/a.png", size);
    ResolveAll();
    AssetRef<Texture> copy = ref->Clone();
    EXPECT_EQ(Entry(*ref).RefCount, 2);
    // The move hands over the reference without counting it, so the count stays at 2, for ref and
    // moved.
    AssetRef<Texture> moved = std::move(copy);
    copy.Dispose(); // a moved-from record releases nothing
    EXPECT_EQ(Entry(*ref).RefCount, 2);
    moved.Dispose();
    EXPECT_EQ(Entry(*ref).RefCount, 1);
    EXPECT_EQ(counters.alive, 1);
    FreeListHandle handle = ref->Handle();
    ref->Dispose();
    EXPECT_EQ(counters.alive, 0);
    EXPECT_EQ(manager->TryGetEntry(handle), nullptr);
    // The path was forgotten: a new request decodes again.
    auto again = manager->RequestTexture("bg/a.png", size);
    ResolveAll();
    EXPECT_EQ(counters.loads, 2);
    EXPECT_NE(manager->TryGetTexture(*again), nullptr);
}

TEST_F(TextureCache, StaleReleaseNeverReachesTheSlotsNextOwner) {
    auto recorder = std::make_shared<LogEventRecorder>();
    Logger logger(0, {recorder});
    manager->SetLogger(&logger);
    TextureSize size;
    auto a = manager->RequestTexture("bg/a.png", size);
    ResolveAll();
    FreeListHandle staleHandle = a->Handle();
    a->Dispose();
    auto b = manager->RequestTexture("bg/b.png", size);
    ResolveAll();
    ASSERT_EQ(b->Handle().Index, staleHandle.Index); // the freed slot was reused
    // The first call names a path that has no entry any more, the second a live path with a handle
    // from the slot's earlier owner. The index fits b's slot in both, yet both must be counted as
    // stale and leave b's count at 1.
    manager->ReleaseRef("bg/a.png", staleHandle);
    manager->ReleaseRef("bg/b.png", staleHandle);
    EXPECT_EQ(manager->StaleReleases(), 2u);
    ASSERT_EQ(recorder->Count(), 2);
    EXPECT_EQ(recorder->Events()[0].Message, "Ignored the release of a stale reference to asset 'bg/a.png'");
    EXPECT_EQ(Entry(*b).RefCount, 1);
    EXPECT_NE(manager->TryGetTexture(*b), nullptr);
    manager->AddRef("bg/a.png"); // no entry: nothing happens
    EXPECT_EQ(Entry(*b).RefCount, 1);
    // The logger is a local and ends before the fixture's manager, so it must be detached.
    manager->SetLogger(nullptr);
}

// A count of 0 does not remove an entry whose decode is still running. The finished texture stays
// cached without an owner, and the next request takes it over under the same handle, with no
// second decode.
TEST_F(TextureCache, ReleaseWhileLoadingKeepsTheEntryForTheTexture) {
    SetGate(false);
    TextureSize size;
    auto ref = manager->RequestTexture("bg/b.png", size);
    FreeListHandle handle = ref->Handle();
    ref->Dispose();
    ASSERT_NE(manager->TryGetEntry(handle), nullptr);
    EXPECT_EQ(manager->TryGetEntry(handle)->RefCount, 0);
    manager->ReleaseRef("bg/b.png", handle); // nothing left to release
    EXPECT_EQ(manager->TryGetEntry(handle)->RefCount, 0);
    EXPECT_EQ(manager->StaleReleases(), 1u);
    SetGate(true);
    ResolveAll();
    EXPECT_NE(manager->TryGetEntry(handle)->Asset, nullptr);
    auto again = manager->RequestTexture("bg/b.png", size);
    EXPECT_EQ(again->Handle(), handle);
    EXPECT_EQ(size, (TextureSize{32, 16}));
    EXPECT_EQ(counters.loads, 1);
}

TEST_F(TextureCache, FailedDecodeKeepsTheDecodersMessage) {
    TextureSize size;
    auto good = manager->RequestTexture("bg/a.png", size);
    auto bad = manager->RequestTexture("bg/broken.png", size);
    ASSERT_TRUE(bad);
    ResolveAll(); // a failed decode does not keep the frame waiting
    const auto& entry = Entry(*bad);
    EXPECT_EQ(entry.Asset, nullptr);
    EXPECT_EQ(entry.LoadError, "PNG data is truncated at byte 6");
    EXPECT_EQ(manager->TryGetTexture(*bad), nullptr);
    EXPECT_NE(manager->TryGetTexture(*good), nullptr);
    FreeListHandle handle = bad->Handle();
    bad->Dispose();
    EXPECT_EQ(manager->TryGetEntry(handle), nullptr);
    auto retry = manager->RequestTexture("bg/broken.png", size); // a later request tries again
    ResolveAll();
    // One decode of a.png and two of broken.png.
    EXPECT_EQ(counters.loads, 3);
}

// The count also includes ".", ".." and the descriptor of the listing itself. They are in both
// counts, so it is the difference between two calls that matters.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

TEST_F(TextureCache, FailedRequestsReturnNothingAndCloseTheirStreams) {
    const int before = OpenDescriptors();
    // A missing file, a refused header and a path that leaves the root, 20 times each, so a stream
    // leaked per request would show as 20 extra descriptors or more.
    for (const char* path : {"bg/missing.png", "bg/noheader.png", "../bg/a.png"}) {
        for (int i = 0; i < 20; ++i) {
            TextureSize size{7, 7};
            EXPECT_FALSE(manager->RequestTexture(path, size)) << path;
            EXPECT_EQ(size, (TextureSize{0, 0}));
        }
    }
    EXPECT_EQ(manager->PendingLoads(), 0);
    EXPECT_TRUE(manager->ResolveAssets());
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(TextureCache, DisposeWaitsForDecodesInFlight) {
    SetGate(false);
    TextureSize size;
    auto a = manager->RequestTexture("bg/a.png", size);
    auto b = manager->RequestTexture("bg/b.png", size);
    // Dispose blocks this thread, so another has to open the gate. The 20 ms make it likely that
    // Dispose is already waiting by then.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetGate(true);
    });
    manager->Dispose(); // would free the loader under the running decodes otherwise
    opener.join();
    EXPECT_EQ(counters.loads, 2);
    EXPECT_EQ(counters.alive, 0);
    a->Dispose(); // releasing after disposal is harmless
    TextureSize after{1, 1};
    EXPECT_FALSE(manager->RequestTexture("bg/a.png", after));
}

} // namespace
} // namespace kv::content
