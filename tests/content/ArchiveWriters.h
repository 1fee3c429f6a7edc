// Test-only writers of KVA and AFS archives and of file-name lists, so tests mount archives whose bytes they know.
#pragma once

#include "content/AfsFormat.h"
#include "content/KvaFormat.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kv::content::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline void PutU8(Bytes& out, std::uint8_t v) { out.push_back(v); }
// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
inline void PutU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The cast keeps the bit pattern, so -1 becomes four FF bytes.
inline void PutI32(Bytes& out, std::int32_t v) { PutU32(out, static_cast<std::uint32_t>(v)); }
// Overwrites in place and never grows the buffer, so the four bytes from the given offset must
// already exist.
inline void SetU32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A KVA archive. Names are raw bytes in the mount encoding (use '\' or '/' between folders); the writer scrambles them.
struct KvaWriter {
    struct Entry {
        Bytes Name;
        std::uint8_t Type = kva::FileEntryType;
        Bytes Data;
    };
    // Build scrambles the names with both keys and also writes them to the header, so they can be
    // changed before Build and the archive still parses.
    std::int32_t Key1 = 0x1234567;
    std::int32_t Key2 = -0x3456789;
    std::vector<Entry> Entries;

    KvaWriter& File(std::string_view name, std::string_view data) {
        Entries.push_back({ToBytes(name), kva::FileEntryType, ToBytes(data)});
        return *this;
    }
    KvaWriter& Folder(std::string_view name) {
        // Build counts any type other than FileEntryType as a folder.
        Entries.push_back({ToBytes(name), 1, {}});
        return *this;
    }

    // Header field offsets, for tests that corrupt them.
    static constexpr std::size_t CompressedAt = 15, EncryptedAt = 16, EntriesAt = 17, FoldersAt = 21, FilesAt = 25,
                                 ReservedAt = 29, TableSizeAt = 37;

    Bytes Build() const {
        // Table and data grow side by side and are joined at the end, because the header holds the
        // table size and comes first.
        Bytes table;
        Bytes data;
        std::int32_t folders = 0, files = 0;
        for (std::size_t e = 0; e < Entries.size(); ++e) {
            const Entry& entry = Entries[e];
            PutI32(table, static_cast<std::int32_t>(entry.Name.size()));
            // The bias depends on the keys, the record index and the byte position, so equal names
            // in two records are stored differently. The sum wraps at 8 bits, and the parser
            // undoes it by subtracting the same bias.
            for (std::size_t i = 0; i < entry.Name.size(); ++i)
                table.push_back(static_cast<std::uint8_t>(
                    entry.Name[i] + kva::NameBias(Key1, Key2, static_cast<std::uint32_t>(e),
                                                  static_cast<std::uint32_t>(i))));
            PutU8(table, entry.Type);
            // Every record gets parent -1; the folder path is part of the name itself.
            PutI32(table, -1);
            // Taken before the entry's bytes are appended, so it is where they will start: 0 for
            // "hello", then 5 for "world".
            PutI32(table, static_cast<std::int32_t>(data.size()));
            // Stored size and real size are written equal, which marks the member as uncompressed.
            PutI32(table, static_cast<std::int32_t>(entry.Data.size()));
            PutI32(table, static_cast<std::int32_t>(entry.Data.size()));
            data.insert(data.end(), entry.Data.begin(), entry.Data.end());
            (entry.Type == kva::FileEntryType ? files : folders)++;
        }
        // The order of these writes fixes the header offsets above: 7 magic bytes and 8 key bytes
        // put the compression flag at 15, and the counts, reserved bytes and table size follow. A
        // new or moved field must change those constants too.
        Bytes out(std::begin(kva::Magic), std::end(kva::Magic));
        PutI32(out, Key1);
        PutI32(out, Key2);
        PutU8(out, 0);
        PutU8(out, 0);
        PutI32(out, folders + files);
        PutI32(out, folders);
        PutI32(out, files);
        PutU32(out, 0);
        PutU32(out, 0);
        PutI32(out, static_cast<std::int32_t>(table.size()));
        out.insert(out.end(), table.begin(), table.end());
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

// An AFS archive: members laid out after the header, then the name table.
struct AfsWriter {
    struct Member {
        Bytes Name; // at most 32 bytes; exactly 32 leaves no terminator
        Bytes Data;
    };
    std::vector<Member> Members;

    AfsWriter& File(std::string_view name, std::string_view data) {
        Members.push_back({ToBytes(name), ToBytes(data)});
        return *this;
    }
    // Takes raw bytes, such as the result of another Build, to nest one archive in another.
    AfsWriter& File(std::string_view name, const Bytes& data) {
        Members.push_back({ToBytes(name), data});
        return *this;
    }

    // Offset of member i's (offset, size) pair and of the name-table offset, for tests that corrupt them.
    static constexpr std::size_t PairAt(std::size_t i) { return 8 + 8 * i; }
    // Depends on the number of members, so ask for it after the last File call; two members give
    // 24.
    std::size_t NameTableAt() const { return 8 + 8 * Members.size(); }

    Bytes Build() const {
        Bytes out(std::begin(afs::Magic), std::end(afs::Magic));
        PutI32(out, static_cast<std::int32_t>(Members.size()));
        std::size_t header = 8 + 8 * Members.size() + 4;
        // Runs through the data area: with "hello" and "world" it takes the values 28 and 33 and
        // ends at 38, which is then written as the name table offset.
        std::uint32_t at = static_cast<std::uint32_t>(header);
        for (const Member& m : Members) {
            PutU32(out, at);
            PutU32(out, static_cast<std::uint32_t>(m.Data.size()));
            at += static_cast<std::uint32_t>(m.Data.size());
        }
        PutU32(out, at);
        for (const Member& m : Members) out.insert(out.end(), m.Data.begin(), m.Data.end());
        for (const Member& m : Members) {
            // Zero-filled, so a name shorter than its field ends in a null byte.
            Bytes record(afs::NameRecordSize, 0);
            // The cap cuts a longer name, keeping it out of the record bytes behind the name
            // field.
            std::memcpy(record.data(), m.Name.data(), std::min<std::size_t>(m.Name.size(), afs::NameFieldSize));
            out.insert(out.end(), record.begin(), record.end());
        }
        return out;
    }
};

} // namespace kv::content::testing
