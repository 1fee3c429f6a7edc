// The save manager over a fake machine and renderer: folder layout, the files of a save, the common
// variables, loading, and saves that must fail before the running game is touched.
#include "engine/save/GameSaveManager.h"

#include "common/Errors.h"
#include "content/ContentManager.h"
#include "content/GpuTexture.h"
#include "content/ImagingTextureLoader.h"
#include "engine/process/GameProcess.h"
#include "engine/save/GameSaveData.h"
#include "engine/save/SaveTestSupport.h"
#include "engine/support/FakeScriptMachine.h"
#include "support/TempFolder.h"
#include "platform/fs/FileStream.h"
#include "platform/gpu/RecordingGraphicsDevice.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/PngEncoder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace kv::engine {
namespace {

namespace fs = std::filesystem;
using script::ConstantValue;
using script::GlobalTableKind;
using testing::FakeItem;
using testing::FakeProcess;
using testing::FakeTexture;

using Variables = std::vector<std::pair<std::string, ConstantValue>>;

// Processes dump as [id]; restoring one gives it the threads the test names.
class SaveMachine final : public ScriptMachine {
public:
    ScriptRunResult Run(ScriptProcessHandle&, std::stop_token) override { return {}; }
    // Throws so that a load which started a new process, instead of restoring the saved one, would
    // fail the test.
    std::shared_ptr<ScriptProcessHandle> CreateProcess(const std::string&, const std::string&) override {
        throw NotImplementedException();
    }
    std::shared_ptr<ScriptProcessHandle> RestoreProcess(std::span<const std::uint8_t> dump) override {
        // 0x91 is a MessagePack array of one element, followed by the id in a single byte. A dump
        // such as 92 01 02 has three bytes and is refused, which one of the bad saves relies on.
        if (dump.size() != 2 || dump[0] != 0x91) throw FormatException("not a process dump");
        auto p = std::make_shared<FakeProcess>(dump[1], "restored");
        // The threads come from the test and not from the dump, so a test can restore a process
        // that lacks a thread its save refers to.
        for (std::uint32_t id : threadsOnRestore) p->AddThread(id);
        restored.push_back(p);
        return p;
    }
    script::SystemVariableAccess& SystemVariables() override { return none; }
    void SetBuiltIns(script::BuiltInFunctions*) override {}
    std::string LastStackTrace() const override { return {}; }
    script::VariableDump DumpVariables(GlobalTableKind table) const override {
        script::VariableDump dump;
        for (const auto& [name, value] : Table(table)) dump.Pairs.emplace_back(name, value);
        return dump;
    }
    // Overwrites only variables the table already has. Names it does not know, and pairs without a
    // name, are ignored, so a restore never adds a variable.
    void RestoreVariables(GlobalTableKind table, const script::VariableDump& dump) override {
        for (const auto& [name, value] : dump.Pairs)
            for (auto& [known, slot] : Table(table))
                if (name && *name == known) slot = value;
    }
    // Keeps the highest id, whatever the order of the calls.
    void ReserveThreadId(std::uint32_t id) override { reserved = std::max(reserved, id); }

    // Every kind other than Flags falls to the globals.
    Variables& Table(GlobalTableKind t) { return t == GlobalTableKind::Flags ? flags : globals; }
    const Variables& Table(GlobalTableKind t) const { return t == GlobalTableKind::Flags ? flags : globals; }

    // One variable per table, with different values. Tests change them after a save and see from
    // the result which table a load has restored.
    Variables globals{{"$g", ConstantValue::Numeric(7)}};
    Variables flags{{"#f", ConstantValue::Numeric(1.5f)}};
    std::vector<std::uint32_t> threadsOnRestore;
    std::vector<std::shared_ptr<FakeProcess>> restored;
    std::uint32_t reserved = 0;
    testing::FakeSystemVariables none{{}};
};

// Load returns the new process and nothing here assigns it to main, so main still refers to the
// old game after a load and can be checked.
class Host final : public SaveHost {
public:
    ScriptMachine& Machine() override { return machine; }
    std::shared_ptr<GameProcess> MainProcess() override { return main; }
    SaveMachine machine;
    std::shared_ptr<GameProcess> main;
};

// A texture's size comes from its tag: tag x (tag + 1) pixels, each (x, y, tag, 255); the frame is 256 x 144 of
// one colour.
class FakeGraphics final : public SaveGraphics {
public:
    platform::RgbaImage ReadPixels(const content::Texture& texture) override {
        // The cast relies on every texture in these tests being a FakeTexture.
        int tag = static_cast<const FakeTexture&>(texture).tag;
        platform::RgbaImage image;
        // Tag 100 marks the captured frame. One colour throughout means that scaling it down must
        // give the same colour, so a thumbnail can be checked by a single pixel.
        if (tag == 100) {
            image.Width = 256, image.Height = 144;
            for (std::size_t i = 0; i < 256 * 144; ++i) image.Pixels.insert(image.Pixels.end(), {200, 100, 50, 255});
            return image;
        }
        // Height differs from width and each pixel stores its own position, so swapped dimensions
        // or flipped rows would show. Tag 2, for example, gives 2 x 3 pixels.
        image.Width = static_cast<std::uint32_t>(tag), image.Height = static_cast<std::uint32_t>(tag + 1);
        for (std::uint32_t y = 0; y < image.Height; ++y)
            for (std::uint32_t x = 0; x < image.Width; ++x)
                image.Pixels.insert(image.Pixels.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                                         static_cast<std::uint8_t>(tag), 255});
        return image;
    }
    std::shared_ptr<content::Texture> CaptureFrameCopy(GameContext*) override {
        // Counted so that a test can tell a save that never captured the frame from one that
        // captured it and wrote no file.
        ++captures;
        return std::make_shared<FakeTexture>(100);
    }
    int captures = 0;
};

class FakeReader final : public SavedTextureReader {
public:
    std::shared_ptr<content::Texture> Load(const fs::path& file) override {
        read.push_back(file.filename().string());
        // The number of files read so far plus 40 becomes the tag: 41 for the first file, 42 for
        // the second. A texture that was loaded is thus distinct from the original with tag 2.
        return std::make_shared<FakeTexture>(static_cast<int>(read.size()) + 40);
    }
    std::vector<std::string> read;
};

class ThrowingReader final : public SavedTextureReader {
public:
    std::shared_ptr<content::Texture> Load(const fs::path&) override { throw FormatException("not an image"); }
};

platform::RgbaImage DecodeFile(const fs::path& file) {
    std::vector<std::byte> bytes = platform::ReadAllBytes(file);
    return platform::DecodeImage(bytes);
}

std::string ReadText(const fs::path& file) {
    // Binary mode and copying the whole buffer keep zero bytes and line endings as they are, which
    // the comparisons with raw save bytes need.
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const fs::path& file, std::span<const std::uint8_t> bytes) {
    // The slot's folder may not exist yet, so it is created before the file.
    fs::create_directories(file.parent_path());
    platform::FileStream::Create(file)->Write(std::as_bytes(bytes));
}

GameProfile Profile(std::string product, std::string name = "Default") {
    GameProfile p;
    p.ProductName = std::move(product);
    p.Name = std::move(name);
    return p;
}

class SaveManagerTest : public ::testing::Test {
protected:
    // The manager is given pointers to the graphics and reader members, which the fixture owns.
    // They have to live as long as the manager uses them.
    SaveManagerTest() : manager(Profile("Game"), GameSaveServices{&graphics, &reader}, root.Path()) {
        // Sprites here are FakeItem objects, so their hooks must be registered before the first
        // save or load meets one.
        manager.Hooks().Register(EntityKind::Sprite, testing::FakeItemHooks(EntityKind::Sprite));
        host.main = NewGame(1);
    }

    // A main process with a root entity "menu", its alias "@m" and a sprite under it with a texture.
    std::shared_ptr<GameProcess> NewGame(std::uint32_t processId) {
        auto process = std::make_shared<FakeProcess>(processId, "main");
        process->AddThread(3);
        // Kept apart from the GameProcess so that a test can ask the script process whether it was
        // terminated.
        running = process;
        auto game = std::make_shared<GameProcess>(process, nullptr);
        World& world = game->World();
        // The menu is added first because the sprite below needs a pointer to its parent.
        auto* menu = world.Add(std::make_unique<BasicEntity>(EntityId("menu", 3), nullptr), world.BasicEntities(), true);
        auto* pic = world.Add(std::make_unique<FakeItem>(EntityId("menu/pic", 3), menu, EntityKind::Sprite),
                              world.RenderItems(), true);
        // Tag 2 makes the saved picture 2 x 3 pixels.
        pic->texture = std::make_shared<FakeTexture>(2);
        world.FlushEntityCommands();
        // The alias lets the load test look up "@m/pic" and so prove that aliases come through a
        // save.
        world.SetAlias(EntityId("menu", 3), "@m");
        return game;
    }

    fs::path Slot(const std::string& name) const { return manager.SaveFolder() / name; }

    // Declared ahead of the manager on purpose: members are initialised in declaration order, and
    // the manager's constructor uses the folder path, the graphics and the reader.
    testing::TempFolder root;
    FakeGraphics graphics;
    FakeReader reader;
    ThrowingReader throwing;
    // Raised by the one bad-save case that needs a failing texture; the test loop then swaps in
    // the throwing reader for that load.
    bool failingReader = false;
    GameSaveManager manager;
    Host host;
    std::shared_ptr<FakeProcess> running;
};

TEST(GameSaveFolder, IsUnderHarrowmoorTheProductAndTheProfile) {
    const fs::path appData = "/home/p/.local/share";
    struct Case {
        const char* product;
        const char* profile;
        fs::path expected;
    };
    // Backslashes count as separators, and those at the start or end are dropped. A product that
    // is an absolute path with a forward slash replaces the whole application data prefix, so only
    // the profile is appended to it.
    const Case cases[] = {
        {"Game", "Default", appData / "Harrowmoor/Game/Default"},
        {"Studio\\Game", "Alt", appData / "Harrowmoor/Studio/Game/Alt"},
        {"\\Game\\", "Default", appData / "Harrowmoor/Game/Default"},
        {"Studio/Game", "Default", appData / "Harrowmoor/Studio/Game/Default"},
        {"/srv/saves", "Default", "/srv/saves/Default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameSaveManager::ComputeSaveFolder(Profile(c.product, c.profile), appData), c.expected) << c.product;
    EXPECT_THROW(GameSaveManager::ComputeSaveFolder(Profile(""), appData), ArgumentNullException);

    testing::TempFolder temp;
    // Empty services are enough here, because the folders are worked out and the common one is
    // created without any texture being read or written.
    GameSaveManager manager(Profile("Game"), {}, temp.Path());
    EXPECT_EQ(manager.SaveFolder(), temp.Path() / "Harrowmoor/Game/Default");
    EXPECT_EQ(manager.CommonFolder(), manager.SaveFolder() / "common");
    EXPECT_TRUE(fs::is_directory(manager.CommonFolder()));
}

TEST(GameSaveFolder, SlotsAreNamedInFourDigits) {
    // Four digits is a minimum width: 12 is padded to 0012, while 12345 keeps all five digits.
    const std::pair<std::uint32_t, const char*> cases[] = {{1, "0001"}, {12, "0012"}, {9999, "9999"}, {12345, "12345"}};
    for (const auto& [slot, name] : cases) EXPECT_EQ(GameSaveManager::SlotName(slot), name);
}

TEST_F(SaveManagerTest, SaveExistsLooksForTheSlotsDataInItsFolder) {
    EXPECT_FALSE(manager.SaveExists(12));
    // Two near misses: the first file lies outside the slot's folder and the second has the right
    // folder but an unpadded name. Neither counts as a save. The helper takes paths relative to
    // the temporary root, hence fs::relative.
    root.Write(fs::relative(Slot("12.sav"), root.Path()), "x");
    root.Write(fs::relative(Slot("0012/12.sav"), root.Path()), "x");
    EXPECT_FALSE(manager.SaveExists(12));
    root.Write(fs::relative(Slot("0012/0012.sav"), root.Path()), "x");
    EXPECT_TRUE(manager.SaveExists(12));
}

TEST_F(SaveManagerTest, SaveWritesDataTexturesThumbnailAndMarkers) {
    // Created this frame and not yet flushed: saved in the bucket the flush gives it.
    World& world = host.main->World();
    // Left without a flush so that the save meets an entity that is still pending.
    world.Add(std::make_unique<BasicEntity>(EntityId("fresh", 3), nullptr), world.BasicEntities(), true);

    manager.Save(host, 3);
    const fs::path folder = Slot("0003");
    ASSERT_TRUE(fs::is_regular_file(folder / "0003.sav"));
    platform::RgbaImage texture = DecodeFile(folder / "0000.png");
    EXPECT_EQ(texture.Width, 2u) << "saved textures keep their own size";
    EXPECT_EQ(texture.Height, 3u);
    EXPECT_EQ(texture.Pixels, graphics.ReadPixels(FakeTexture(2)).Pixels);
    // The world holds one texture, so numbering stops after 0000.
    EXPECT_FALSE(fs::exists(folder / "0001.png"));
    platform::RgbaImage thumbnail = DecodeFile(folder / "thum.kvf");
    // The 256 x 144 frame is halved in both directions to 128 x 72.
    EXPECT_EQ(thumbnail.Width, 128u);
    EXPECT_EQ(thumbnail.Height, 72u);
    EXPECT_EQ(std::vector<std::uint8_t>(thumbnail.Pixels.begin(), thumbnail.Pixels.begin() + 4),
              (std::vector<std::uint8_t>{200, 100, 50, 255}));
    // The markers must exist but hold no bytes.
    for (const char* marker : {"val.kvf", "script.kvf", "frames.kvf", "bklg.kvf"}) {
        ASSERT_TRUE(fs::is_regular_file(folder / marker)) << marker;
        EXPECT_EQ(fs::file_size(folder / marker), 0u) << marker;
    }
    // The slot's val.kvf is an empty marker; the file of the same name in the common folder holds
    // the persistent variables, and saving a slot must not create it.
    EXPECT_FALSE(fs::exists(manager.CommonFolder() / "val.kvf"));

    const std::string raw = ReadText(folder / "0003.sav");
    GameSaveData data = GameSaveData::Read({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
    EXPECT_EQ(data.ProcessData.ScriptProcess, (std::vector<std::uint8_t>{0x91, 1}));
    // The single pair is the global "$g"; the persistent "#f" is not part of a slot.
    ASSERT_EQ(data.Globals.Pairs.size(), 1u);
    EXPECT_EQ(data.Globals.Pairs[0].first, std::optional<std::string>("$g"));
    platform::MsgPackReader r(data.ProcessData.World);
    // The hooks are needed to read sprite records, since the record type depends on what was
    // registered for that kind.
    WorldSaveData saved = WorldSaveData::Read(r, manager.Hooks());
    ASSERT_EQ(saved.BasicEntities.size(), 2u);
    // Index 1 is "fresh", saved after "menu". It is recorded as enabled even though the test never
    // flushed it.
    EXPECT_TRUE(saved.BasicEntities[1]->Common().IsEnabled);
    ASSERT_EQ(saved.Sprites.size(), 1u);
    // The record refers to its texture by number, and 0 stands for 0000.png.
    EXPECT_EQ(static_cast<const testing::FakeItemRecord&>(*saved.Sprites[0]).textureIndex, 0);
}

TEST_F(SaveManagerTest, QuickSlotGetsNoThumbnailAndNoMarkers) {
    manager.Save(host, 9999);
    const fs::path folder = Slot("9999");
    EXPECT_TRUE(fs::is_regular_file(folder / "9999.sav"));
    EXPECT_TRUE(fs::is_regular_file(folder / "0000.png"));
    for (const char* name : {"thum.kvf", "val.kvf", "script.kvf", "frames.kvf", "bklg.kvf"})
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    // The frame is not even captured, so a quick save also skips the work and not just the file.
    EXPECT_EQ(graphics.captures, 0);
}

TEST_F(SaveManagerTest, SlotZeroSavesAndLoadsOnlyThePersistentVariables) {
    manager.Save(host, 0);
    // [dump]: [[["#f", [Numeric, bits of 1.5]]]]
    EXPECT_EQ(ReadText(manager.CommonFolder() / "val.kvf"),
              std::string("\x91\x91\x91\x92\xA2#f\x92\x02\xCE\x3F\xC0\x00\x00", 14));
    ASSERT_TRUE(fs::is_regular_file(manager.CommonFolder() / "cqst.kvf"));
    EXPECT_EQ(fs::file_size(manager.CommonFolder() / "cqst.kvf"), 0u);
    EXPECT_FALSE(fs::exists(Slot("0000")));

    // Both tables are changed, but slot 0 may only bring back the flag. The global has to stay at
    // 8.
    host.machine.flags[0].second = ConstantValue::Numeric(9);
    host.machine.globals[0].second = ConstantValue::Numeric(8);
    // A null result is the normal outcome for slot 0: no process is loaded and the running game
    // goes on.
    EXPECT_EQ(manager.Load(host, 0), nullptr);
    EXPECT_EQ(host.machine.flags[0].second, ConstantValue::Numeric(1.5f));
    EXPECT_EQ(host.machine.globals[0].second, ConstantValue::Numeric(8));
    EXPECT_FALSE(host.main->IsDisposed());
}

TEST_F(SaveManagerTest, LoadCommonDataWithoutTheFileChangesNothing) {
    host.machine.flags[0].second = ConstantValue::Numeric(9);
    // A missing file is reported by false, not by an exception, and leaves the flag at 9.
    EXPECT_FALSE(manager.LoadCommonData(host));
    EXPECT_EQ(host.machine.flags[0].second, ConstantValue::Numeric(9));
}

TEST_F(SaveManagerTest, LoadRebuildsTheGameAndEndsTheRunningOne) {
    manager.Save(host, 2);
    host.machine.globals[0].second = ConstantValue::Numeric(8);
    host.machine.flags[0].second = ConstantValue::Numeric(9);
    // The dump carries only the process id, so thread 3, the context of the saved entities, is
    // named here.
    host.machine.threadsOnRestore = {3};
    // A second share keeps the old process at hand, so its state can be examined after the load
    // has ended it.
    std::shared_ptr<GameProcess> before = host.main;

    std::shared_ptr<GameProcess> loaded = manager.Load(host, 2);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(before->IsDisposed());
    EXPECT_TRUE(running->terminated);
    EXPECT_EQ(before->World().EntityCount(), 0u);
    // Back to the 7 that was current when the slot was saved.
    EXPECT_EQ(host.machine.globals[0].second, ConstantValue::Numeric(7));
    EXPECT_EQ(host.machine.flags[0].second, ConstantValue::Numeric(9)) << "a slot holds no persistent variables";
    // The load has to reserve thread id 3, the highest in use, so that ids handed out later can
    // stay above it.
    EXPECT_EQ(host.machine.reserved, 3u);

    World& world = loaded->World();
    EXPECT_EQ(world.EntityCount(), 2u);
    // Finding the sprite by alias checks three things at once: the alias, the parent link and the
    // record's type.
    auto* pic = dynamic_cast<FakeItem*>(world.GetByPath(3, "@m/pic"));
    ASSERT_NE(pic, nullptr);
    ASSERT_NE(pic->texture, nullptr);
    EXPECT_EQ(static_cast<FakeTexture&>(*pic->texture).tag, 41) << "the texture read back from 0000.png";
    EXPECT_EQ(reader.read, std::vector<std::string>{"0000.png"});
}

TEST_F(SaveManagerTest, TexturesAreReadUpToTheFirstMissingNumber) {
    manager.Save(host, 4);
    // With 0000 and 0002 present but no 0001, reading ends after the first file. The content "x"
    // does not matter, as the fake reader only notes the name.
    root.Write(fs::relative(Slot("0004/0002.png"), root.Path()), "x");
    manager.Load(host, 4);
    EXPECT_EQ(reader.read, std::vector<std::string>{"0000.png"});
}

// The function damages a save that was valid a moment before, or sets up the machine or fixture so
// that loading it fails.
struct BadSave {
    const char* name;
    std::function<void(const fs::path& sav, SaveMachine& machine)> spoil;
};

// A valid .sav of process 1 whose World and waits the case gives.
std::vector<std::uint8_t> SaveBytes(const WorldSaveData& world, std::vector<WaitOperationSaveData> waits,
                                    std::vector<std::uint8_t> script = {0x91, 1}) {
    // The defaults make a save that would load, so a case changes just the part it wants to break.
    GameSaveData data;
    data.ProcessData.ScriptProcess = std::move(script);
    data.ProcessData.World = world.Write();
    data.ProcessData.Waits = std::move(waits);
    // 0xC0 is MessagePack nil, a complete value that takes the place of font settings.
    data.ProcessData.FontSettings = {0xC0};
    // The value 1 differs from the 8 that the test sets before loading, so globals restored too
    // early would be noticed.
    data.Globals.Pairs.emplace_back("$g", ConstantValue::Numeric(1));
    return data.Write();
}

TEST_F(SaveManagerTest, ABadSaveFailsBeforeTheRunningGameIsTouched) {
    const std::vector<BadSave> cases = {
        {"missing file", [](const fs::path& sav, SaveMachine&) { fs::remove(sav); }},
        {"truncated",
         [](const fs::path& sav, SaveMachine&) { fs::resize_file(sav, fs::file_size(sav) - 3); }},
        {"trailing byte",
         [](const fs::path& sav, SaveMachine&) {
             // Everything before the extra byte is still a valid save, so this fails only if the
             // reader insists on reaching the end of the file.
             std::ofstream(sav, std::ios::binary | std::ios::app) << '\0';
         }},
        {"script process the machine rejects",
         [](const fs::path& sav, SaveMachine&) {
             // The file itself is well formed; the failure comes from the machine, which refuses a
             // three-byte dump.
             WriteBytes(sav, SaveBytes(WorldSaveData{}, {}, {0x92, 1, 2}));
         }},
        {"entity under a parent the save lacks",
         [](const fs::path& sav, SaveMachine&) {
             WorldSaveData world;
             EntitySaveData orphan;
             orphan.Id = EntityId("a/b", 3);
             // The parent "a" is named but never added to the saved world.
             orphan.Parent = EntityId("a", 3);
             world.BasicEntities.push_back(std::make_unique<BasicEntitySaveData>(orphan));
             WriteBytes(sav, SaveBytes(world, {}));
         }},
        {"wait for a thread the process lacks",
         [](const fs::path& sav, SaveMachine&) {
             // The machine restores the process without threads here, because threadsOnRestore is
             // empty, so id 77 cannot be found.
             WriteBytes(sav, SaveBytes(WorldSaveData{}, {{77, WaitCondition::UserInput, std::nullopt}}));
         }},
        {"texture that does not decode",
         [this](const fs::path&, SaveMachine&) { failingReader = true; }},
        // Not regular files: refused at once, never waited on or read without end.
        {"a FIFO",
         [](const fs::path& sav, SaveMachine&) {
             // The regular file has to go first, since mkfifo fails on a path that exists.
             fs::remove(sav);
             ASSERT_EQ(::mkfifo(sav.c_str(), 0644), 0);
         }},
        {"a link to /dev/zero",
         [](const fs::path& sav, SaveMachine&) {
             fs::remove(sav);
             fs::create_symlink("/dev/zero", sav);
         }},
        // Refused by its size before a byte is read (a sparse file: no disk space taken).
        {"a 1 GB file", [](const fs::path& sav, SaveMachine&) { fs::resize_file(sav, std::uintmax_t{1} << 30); }},
        // Last: the next save could not replace a folder.
        {"a folder", [](const fs::path& sav, SaveMachine&) {
             fs::remove(sav);
             fs::create_directory(sav);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round starts from a good save, which also replaces whatever the previous case left
        // in its place.
        manager.Save(host, 5);
        failingReader = false;
        c.spoil(Slot("0005/0005.sav"), host.machine);
        // Set after the save and the damage, so the value in memory is the one a failed load must
        // not alter.
        host.machine.globals[0].second = ConstantValue::Numeric(8);
        if (failingReader) manager.SetServices(GameSaveServices{&graphics, &throwing});
        EXPECT_ANY_THROW(manager.Load(host, 5));
        // Put back at once, because the checks and the next round's save expect the working
        // reader.
        manager.SetServices(GameSaveServices{&graphics, &reader});
        // The game must be as it was: not disposed, its script not terminated, with both "menu"
        // and "pic" present and the global still 8.
        EXPECT_FALSE(host.main->IsDisposed());
        EXPECT_FALSE(running->terminated);
        EXPECT_EQ(host.main->World().EntityCount(), 2u);
        EXPECT_EQ(host.machine.globals[0].second, ConstantValue::Numeric(8));
    }
}

// A save that fails on the way (here the texture read-back) leaves the previous save whole and no stray files.
TEST_F(SaveManagerTest, AFailedSaveLeavesThePreviousSave) {
    manager.Save(host, 6);
    const std::string before = ReadText(Slot("0006/0006.sav"));
    const std::string png = ReadText(Slot("0006/0000.png"));
    host.machine.globals[0].second = ConstantValue::Numeric(77); // the new save would differ
    manager.SetServices(GameSaveServices{nullptr, &reader});      // no read-back: the texture cannot be written
    EXPECT_ANY_THROW(manager.Save(host, 6));
    manager.SetServices(GameSaveServices{&graphics, &reader});
    EXPECT_EQ(ReadText(Slot("0006/0006.sav")), before);
    EXPECT_EQ(ReadText(Slot("0006/0000.png")), png);
    // Names that begin with a dot would be temporary files left behind by the failed save.
    for (const auto& entry : fs::directory_iterator(Slot("0006")))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    // The old save must also still load as a whole, which matching bytes in two of its files would
    // not prove.
    EXPECT_NO_THROW(manager.Load(host, 6));
}

TEST_F(SaveManagerTest, PersistentVariablesThatAreNotARegularFileAreRefused) {
    // Opening a FIFO for reading normally blocks until a writer appears, so the load has to
    // recognise it and throw instead of hanging.
    ASSERT_EQ(::mkfifo((manager.CommonFolder() / "val.kvf").c_str(), 0644), 0);
    EXPECT_THROW(manager.LoadCommonData(host), IOException);
    manager.Save(host, 0); // replaces the FIFO with a file
    EXPECT_TRUE(fs::is_regular_file(manager.CommonFolder() / "val.kvf"));
    EXPECT_TRUE(manager.LoadCommonData(host));
}

TEST(GameSaveFiles, SaveAsPngStretchesOnlyWhenTheSizeDiffers) {
    testing::TempFolder temp;
    FakeGraphics graphics;
    FakeTexture texture(4);
    // Tag 4 is a 4 x 5 texture. The first target has that size and must come out pixel for pixel;
    // the second is smaller and goes through scaling.
    for (auto [name, w, h] : {std::tuple{"same.png", 4u, 5u}, std::tuple{"small.png", 2u, 2u}}) {
        // The stream lives inside the loop body, so it is gone before the files are decoded below.
        auto out = platform::FileStream::Create(temp.Path() / name);
        GameSaveManager::SaveAsPng(graphics, texture, *out, w, h);
    }
    platform::RgbaImage same = DecodeFile(temp.Path() / "same.png");
    EXPECT_EQ(same.Pixels, graphics.ReadPixels(texture).Pixels);
    platform::RgbaImage small = DecodeFile(temp.Path() / "small.png");
    EXPECT_EQ(small.Width, 2u);
    EXPECT_EQ(small.Height, 2u);
}

TEST(GameSaveFiles, SavedTexturesDecodeWithTheContentManagersLoader) {
    testing::TempFolder temp;
    // Six pixels of four bytes for a 3 x 2 image, with alpha values from 0 to 255 so that
    // transparency is part of the data.
    const std::vector<std::uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                              10, 20, 30, 40, 200, 150, 100, 255, 1, 2, 3, 4};
    {
        // The enclosing block ends the stream's life before the reader opens the same file.
        auto out = platform::FileStream::Create(temp.Path() / "0000.png");
        out->Write(platform::EncodePng(platform::RgbaImage{3, 2, pixels}));
    }
    platform::RecordingGraphicsDevice device(platform::RecordingDeviceOptions{});
    content::ContentManager content(temp.Path().string(), std::make_unique<content::ImagingTextureLoader>(device));
    ContentTextureReader reader(content);
    std::shared_ptr<content::Texture> texture = reader.Load(temp.Path() / "0000.png");
    // The cast succeeds only if the content manager's loader really built a GPU texture on the
    // recording device.
    auto* gpu = dynamic_cast<content::GpuTexture*>(texture.get());
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->Value().Width(), 3u);
    EXPECT_EQ(gpu->Value().Height(), 2u);
    // A number that was never written is reported as a missing file, not as an empty texture.
    EXPECT_THROW(reader.Load(temp.Path() / "0001.png"), FileNotFoundException);
    content.Dispose();
}

} // namespace
} // namespace kv::engine
