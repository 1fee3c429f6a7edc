// The names of the '$' and '#' global variables and their slots, read from the globals file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::script {

enum class GlobalTableKind : std::uint8_t { Globals = 0, Flags = 1 }; // '$' and '#'

class GlobalsLookupTable {
public:
    // Checks every count, offset and index against the data; truncation raises "There is no more data in the
    // buffer.", other malformations an invalid-operation error.
    explicit GlobalsLookupTable(std::span<const std::uint8_t> data);

    std::optional<std::uint16_t> Find(GlobalTableKind table, std::string_view name) const;
    // Among the names that begin with "SYSTEM".
    std::optional<std::uint16_t> FindSystem(GlobalTableKind table, std::string_view name) const;
    // All names of a table, in slot order.
    const std::vector<std::string>& Names(GlobalTableKind table) const { return tables_[Index(table)].Names; }
    const std::vector<std::uint16_t>& SystemSlots(GlobalTableKind table) const { return tables_[Index(table)].SystemSlots; }

private:
    struct Table {
        std::vector<std::string> Names;
        std::vector<std::uint16_t> SystemSlots;
        std::unordered_map<std::string, std::uint16_t> ByName;
        std::unordered_map<std::string, std::uint16_t> SystemByName;
    };
    static std::size_t Index(GlobalTableKind t) { return static_cast<std::size_t>(t); }
    Table tables_[2];
};

} // namespace kv::script
