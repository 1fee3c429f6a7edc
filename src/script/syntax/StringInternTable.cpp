/*
 * Finds or stores a copy of an identifier's characters in two levels. Intern tries one slot of the
 * instance's own array, then up to sixteen slots of a process-wide array of atomic pointers, and
 * only on a miss copies the text into the arena, which takes a mutex. The new entry is then
 * published in a free probe slot or over an occupied one. The local array and the eviction counter
 * are plain members, so one instance must not be used by two threads at once.
 */
#include "script/syntax/StringInternTable.h"

#include "common/Clock.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace kv::script {

struct StringInternTable::Entry {
    std::uint32_t Hash;
    std::uint32_t Length;
    const char16_t* Chars;

    std::u16string_view View() const { return {Chars, Length}; }
    // Comparing the stored hash first rejects most other texts without reading their characters;
    // the text comparison still decides, since different texts can share a hash.
    bool Matches(std::uint32_t hash, std::u16string_view text) const { return Hash == hash && View() == text; }
};

namespace {

// Process-lifetime storage for entries and their characters; nothing is ever returned to it.
class Arena {
public:
    using Entry = StringInternTable::Entry;

    const Entry* Create(std::uint32_t hash, std::u16string_view text) {
        std::lock_guard lock(mutex_);
        // Rounds the character bytes up to the alignment of Entry, so that the next entry in the
        // chunk starts aligned. With an alignment of 8, five characters take 10 bytes and reserve
        // 16.
        std::size_t charBytes = (text.size() * sizeof(char16_t) + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);
        std::size_t need = sizeof(Entry) + charBytes;
        if (need > ChunkSize / 4) {
            chunks_.push_back(std::make_unique<unsigned char[]>(need));
            return Place(chunks_.back().get(), hash, text);
        }
        if (chunks_.empty() || used_ + need > ChunkSize) {
            chunks_.push_back(std::make_unique<unsigned char[]>(ChunkSize));
            current_ = chunks_.back().get();
            used_ = 0;
        }
        unsigned char* at = current_ + used_;
        used_ += need;
        return Place(at, hash, text);
    }

private:
    static constexpr std::size_t ChunkSize = 64 * 1024;

    static const Entry* Place(unsigned char* at, std::uint32_t hash, std::u16string_view text) {
        auto* chars = reinterpret_cast<char16_t*>(at + sizeof(Entry));
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!text.empty()) std::memcpy(chars, text.data(), text.size() * sizeof(char16_t));
        return new (at) Entry{hash, static_cast<std::uint32_t>(text.size()), chars};
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    unsigned char* current_ = nullptr;
    std::size_t used_ = 0;
};

struct SharedTable {
    Arena arena;
    std::atomic<const StringInternTable::Entry*> slots[StringInternTable::SharedSize] = {};
};

SharedTable& Shared() {
    // Created on first use and never destroyed, so trees may outlive static destruction order.
    static SharedTable* table = new SharedTable();
    return *table;
}

// Folds bits 10 to 21 of the hash onto the low 12 that select a slot: 0x00012C05 gives 0xC05 ^
// 0x04B = 0xC4E. The mask works only while SharedSize is a power of two.
std::uint32_t ProbeStart(std::uint32_t h) {
    auto s = static_cast<std::int32_t>(h);
    return static_cast<std::uint32_t>(s ^ (s >> 10)) & (StringInternTable::SharedSize - 1);
}

// Triangular steps: k = 0, 1, 2, 3 lands 0, 1, 3, 6 slots past the start, wrapping at the table's
// end. Lookup, insertion and eviction must share this sequence to find each other's entries.
std::uint32_t ProbeAt(std::uint32_t start, std::uint32_t k) {
    return (start + k * (k + 1) / 2) & (StringInternTable::SharedSize - 1);
}

} // namespace

StringInternTable::StringInternTable()
    : StringInternTable(static_cast<std::uint32_t>(SystemClock::Instance().NowTicks() / Clock::TicksPerMillisecond)) {}

StringInternTable::StringInternTable(std::uint32_t evictionSeed) : counter_(evictionSeed) { Shared(); }

std::u16string_view StringInternTable::Intern(std::u16string_view characters) {
    const std::uint32_t h = IdentifierHash(characters);
    const Entry*& local = local_[h & (LocalSize - 1)];
    if (local && local->Matches(h, characters)) return local->View();

    SharedTable& shared = Shared();
    const std::uint32_t start = ProbeStart(h);
    for (std::uint32_t k = 0; k < ProbeCount; ++k) {
        const Entry* e = shared.slots[ProbeAt(start, k)].load(std::memory_order_acquire);
        // Slots never return to null and insertion takes the first empty one in this order, so no
        // later slot needs checking.
        if (!e) break;
        if (e->Matches(h, characters)) {
            local = e;
            return e->View();
        }
    }

    const Entry* created = shared.arena.Create(h, characters);
    bool placed = false;
    for (std::uint32_t k = 0; k < ProbeCount && !placed; ++k) {
        // Reset on every turn, because a failed exchange overwrites it with the slot's current
        // pointer.
        const Entry* expected = nullptr;
        placed = shared.slots[ProbeAt(start, k)].compare_exchange_strong(expected, created, std::memory_order_release,
                                                                         std::memory_order_relaxed);
    }
    if (!placed) {
        // The low four bits pick one of the 16 probe positions, so this mask must change together
        // with ProbeCount. A counter of 35 gives n = 3, the slot 6 past the start. Overwriting the
        // pointer leaves the old entry's memory intact for views already handed out.
        std::uint32_t n = counter_ & 15;
        ++counter_;
        shared.slots[ProbeAt(start, n)].store(created, std::memory_order_release);
    }
    local = created;
    return created->View();
}

} // namespace kv::script
