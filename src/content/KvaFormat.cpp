/*
 * Reads a KVA header and its entry records into a table of members keyed by normalized name. Each
 * name is unscrambled with a bias made from the two header keys, the record's index and the byte's
 * position, then decoded to text. Bad sizes and offsets are refused here, so later reads can rely
 * on the table.
 */
#include "content/KvaFormat.h"

#include "content/ByteReader.h"
#include "common/LowerCase.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kv::content::kva {
namespace {

constexpr const char* Format = "KVA";

// The sum of the four bytes of x; only its low 8 bits matter.
std::uint32_t ByteSum(std::uint32_t x) { return (x >> 24) + (x >> 16) + (x >> 8) + x; }

} // namespace

// Unsigned arithmetic wraps, and the cast keeps the sum modulo 256. For keys 2 and 3, entry 1,
// byte 2: 6 + 1 - 2 * 47 = -87, which becomes 169; a stored 10 then yields 10 - 169 = 97 modulo
// 256, the letter 'a'.
std::uint8_t NameBias(std::int32_t key1, std::int32_t key2, std::uint32_t entryIndex, std::uint32_t byteIndex) {
    std::uint32_t product = static_cast<std::uint32_t>(key1) * static_cast<std::uint32_t>(key2);
    std::uint32_t bias = ByteSum(product) + ByteSum(entryIndex) - byteIndex * NameStep;
    return static_cast<std::uint8_t>(bias);
}

std::optional<Table> Parse(std::span<const std::uint8_t> bytes, const NameDecoder& decodeName) {
    // The size test comes first because std::equal reads seven bytes unconditionally.
    if (bytes.size() < sizeof Magic || !std::equal(std::begin(Magic), std::end(Magic), bytes.begin()))
        return std::nullopt;

    ByteReader reader(bytes, Format);
    reader.Skip(sizeof Magic);
    std::int32_t key1 = reader.ReadI32();
    std::int32_t key2 = reader.ReadI32();
    if (reader.ReadU8() != 0) reader.Fail("Compression is not supported");
    if (reader.ReadU8() != 0) reader.Fail("Data encryption is not supported");
    std::int32_t entriesCount = reader.ReadI32();
    std::int32_t folderCount = reader.ReadI32();
    std::int32_t fileCount = reader.ReadI32();
    // Added in 64 bits, since two large counts could overflow 32.
    if (static_cast<std::int64_t>(entriesCount) != static_cast<std::int64_t>(folderCount) + fileCount)
        reader.Fail("entriesCount != folderCount + fileCount");
    if (reader.ReadU64() != 0) reader.Fail("Expected 8 null bytes");

    Table table;
    // This field completes the 41 bytes of HeaderSize (7 + 4 + 4 + 1 + 1 + 4 + 4 + 4 + 8 + 4), so
    // the first record follows directly.
    table.EntryTableSize = reader.ReadI32();
    const std::uint64_t length = bytes.size();
    if (table.EntryTableSize < 0 || HeaderSize + static_cast<std::uint64_t>(table.EntryTableSize) > length)
        reader.Fail("Entry table size " + std::to_string(table.EntryTableSize) + " exceeds the file");
    const std::uint64_t dataStart = HeaderSize + static_cast<std::uint64_t>(table.EntryTableSize);

    std::array<std::uint8_t, 255> small{};
    std::vector<std::uint8_t> large;
    for (std::int32_t e = 0; e < entriesCount; ++e) {
        std::int32_t nameLength = reader.ReadI32();
        // Checked before the cast and before any buffer grows, so a corrupt length cannot cause a
        // huge allocation.
        if (nameLength < 0 || static_cast<std::uint64_t>(nameLength) > reader.Remaining())
            reader.Fail("Entry " + std::to_string(e) + ": name length " + std::to_string(nameLength) +
                        " exceeds the file");
        auto stored = reader.ReadBytes(static_cast<std::uint64_t>(nameLength));
        std::span<std::uint8_t> name;
        // Names of up to 255 bytes use the fixed buffer; longer ones share a vector that is reused
        // between records.
        if (stored.size() <= small.size()) {
            name = std::span(small.data(), stored.size());
        } else {
            large.resize(stored.size());
            name = std::span(large);
        }
        // The bias takes e, which counts every record, including those skipped below.
        for (std::size_t i = 0; i < stored.size(); ++i)
            name[i] = static_cast<std::uint8_t>(
                stored[i] - NameBias(key1, key2, static_cast<std::uint32_t>(e), static_cast<std::uint32_t>(i)));

        std::uint8_t type = reader.ReadU8();
        reader.ReadI32(); // parent: not used
        std::int32_t offset = reader.ReadI32();
        std::int32_t storedSize = reader.ReadI32();
        std::int32_t size = reader.ReadI32();
        // Skipped only after all fields are read, so that the reader stands at the next record.
        if (type != FileEntryType) continue;
        if (storedSize != size) reader.Fail("Compression is not supported");

        // Decoded before the separators are replaced: in CP932 the second byte of a character can
        // equal a backslash, and replacing raw bytes would corrupt it.
        std::string text = decodeName(name);
        std::replace(text.begin(), text.end(), '\\', '/');
        text = ToLower(text);
        // The sign tests precede the casts, and the 64-bit sum of such values cannot wrap. A
        // member may end exactly at the end of the file.
        if (offset < 0 || size < 0 ||
            dataStart + static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) > length)
            reader.Fail("Member '" + text + "' (offset " + std::to_string(offset) + ", size " + std::to_string(size) +
                        ") lies outside the file");
        // Of two names equal after normalization, the later record wins.
        table.Members.insert_or_assign(std::move(text), Member{offset, size});
    }
    return table;
}

} // namespace kv::content::kva
