/*
 * Parses the globals file into two name tables and answers lookups from name to slot. For each
 * table the file's head holds a name count, that many u32 offsets, and a counted list of u16
 * system slots. Both heads are read before any name, because the offsets count from the end of the
 * second. After the constructor the tables are only read.
 */
#include "script/vm/GlobalsLookupTable.h"

#include "common/Errors.h"
#include "script/format/ByteReader.h"
#include "script/format/Opcode.h"

namespace kv::script {

GlobalsLookupTable::GlobalsLookupTable(std::span<const std::uint8_t> data) {
    ByteReader r(data);
    std::vector<std::uint32_t> offsets[2];
    // The order must match GlobalTableKind, whose values index tables_.
    const std::size_t limits[2] = {GlobalTableSize, FlagTableSize};
    for (std::size_t t = 0; t < 2; ++t) {
        const std::uint16_t count = r.ReadU16();
        if (count > limits[t])
            throw InvalidOperationException("Malformed globals file: " + std::to_string(count) + " names for a table of " +
                                            std::to_string(limits[t]) + ".");
        offsets[t].resize(count);
        for (auto& o : offsets[t]) o = r.ReadU32();
        const std::uint16_t systemCount = r.ReadU16();
        tables_[t].SystemSlots.resize(systemCount);
        for (auto& s : tables_[t].SystemSlots) {
            s = r.ReadU16();
            // Checked here because the system names are later looked up by indexing Names
            // directly.
            if (s >= count) throw InvalidOperationException("Malformed globals file: system slot " + std::to_string(s) + " out of range.");
        }
    }
    const std::size_t base = r.Position();
    // Names are located by offsets; sound ones do not overlap, so together they fit in the data.
    std::size_t covered = 0;
    for (std::size_t t = 0; t < 2; ++t) {
        auto& table = tables_[t];
        table.Names.reserve(offsets[t].size());
        for (std::size_t i = 0; i < offsets[t].size(); ++i) {
            ByteReader name(data);
            // Tested before the addition, so base plus offset can neither wrap nor pass the end.
            if (offsets[t][i] > data.size() - base) ByteReader::NoMoreData();
            name.Seek(base + offsets[t][i]);
            table.Names.emplace_back(name.ReadString());
            // Counts the two length bytes and the text. In a 100-byte file, three offsets to one
            // 40-byte name reach 126 and are refused, which bounds the memory that repeated
            // offsets can claim.
            covered += 2 + table.Names.back().size();
            if (covered > data.size()) throw InvalidOperationException("Malformed globals file: names overlap.");
            // For a duplicate name the first slot wins; Names still keeps both entries.
            table.ByName.try_emplace(table.Names.back(), static_cast<std::uint16_t>(i));
        }
        for (auto slot : table.SystemSlots) table.SystemByName.try_emplace(table.Names[slot], slot);
    }
}

std::optional<std::uint16_t> GlobalsLookupTable::Find(GlobalTableKind table, std::string_view name) const {
    const auto& map = tables_[Index(table)].ByName;
    if (auto it = map.find(std::string(name)); it != map.end()) return it->second;
    return std::nullopt;
}

std::optional<std::uint16_t> GlobalsLookupTable::FindSystem(GlobalTableKind table, std::string_view name) const {
    const auto& map = tables_[Index(table)].SystemByName;
    if (auto it = map.find(std::string(name)); it != map.end()) return it->second;
    return std::nullopt;
}

} // namespace kv::script
