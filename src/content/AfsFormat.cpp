/*
 * Turns the bytes of an AFS archive into a member table and a name index. Parse reads the magic,
 * the count, the offset and size pairs and the name-table offset in sequence, then jumps to the
 * name records.
 */
#include "content/AfsFormat.h"

#include "content/ByteReader.h"
#include "common/LowerCase.h"

#include <algorithm>

namespace kv::content::afs {

std::optional<Table> Parse(std::span<const std::uint8_t> bytes, const NameDecoder& decodeName) {
    if (bytes.size() < sizeof Magic || !std::equal(std::begin(Magic), std::end(Magic), bytes.begin()))
        return std::nullopt;

    ByteReader reader(bytes, "AFS");
    reader.Skip(sizeof Magic);
    const std::uint64_t length = bytes.size();
    std::int32_t count = reader.ReadI32();
    // The table and the name-table offset after it must fit before anything is allocated for them.
    if (count < 0 || 8 + 8 * static_cast<std::uint64_t>(count) + 4 > length)
        reader.Fail("Member count " + std::to_string(count) + " exceeds the archive");

    Table table;
    table.Members.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        Member& m = table.Members[static_cast<std::size_t>(i)];
        m.Offset = reader.ReadU32();
        m.Size = reader.ReadU32();
        // Widened to 64 bits: offset 4294967295 plus size 1 would wrap to 0 in 32 bits and pass.
        if (static_cast<std::uint64_t>(m.Offset) + m.Size > length)
            reader.Fail("Member " + std::to_string(i) + " (offset " + std::to_string(m.Offset) + ", size " +
                        std::to_string(m.Size) + ") lies outside the archive");
    }
    std::uint32_t nameTable = reader.ReadU32();
    // Two members need 2 * 48 = 96 bytes of records. With no members the offset is read but not
    // used.
    if (count > 0 && static_cast<std::uint64_t>(nameTable) + NameRecordSize * static_cast<std::uint64_t>(count) > length)
        reader.Fail("Name table at " + std::to_string(nameTable) + " exceeds the archive");
    if (count > 0) reader.Seek(nameTable);

    for (std::int32_t i = 0; i < count; ++i) {
        auto field = reader.ReadBytes(NameFieldSize);
        // A name filling all 32 bytes has no terminator; the whole field is then the name.
        auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
        auto raw = field.first(static_cast<std::size_t>(end - field.begin()));
        // Of names equal but for case, the last record wins.
        table.Names.insert_or_assign(ToLower(decodeName(raw)), static_cast<std::uint32_t>(i));
        reader.Skip(NameRecordSize - NameFieldSize);
    }
    return table;
}

} // namespace kv::content::afs
