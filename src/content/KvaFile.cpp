/*
 * Opens a KVA archive by parsing its table once from the mapping, then serves each member by a
 * lookup in that table and a stream over its byte range. The object shares ownership of the
 * mapping.
 */
#include "content/KvaFile.h"

#include "common/Errors.h"
#include "content/ArchiveBytes.h"

namespace kv::content {

std::unique_ptr<KvaFile> KvaFile::TryLoad(std::shared_ptr<const platform::MemoryMappedFile> file,
                                          const platform::TextEncoding& encoding) {
    auto table = kva::Parse(MappedBytes(*file), NameDecoderFor(encoding));
    if (!table) return nullptr;
    return std::unique_ptr<KvaFile>(new KvaFile(std::move(file), std::move(*table)));
}

std::unique_ptr<platform::Stream> KvaFile::OpenStream(std::string_view memberName) {
    // The lookup is exact and the table's keys are lower-case with '/' separators, so callers must
    // pass names in that form.
    auto it = table_.Members.find(std::string(memberName));
    if (it == table_.Members.end())
        throw FileNotFoundException("File not found in the KVA archive", std::string(memberName));
    // Parse checked that every member lies inside the mapping.
    std::uint64_t start = kva::HeaderSize + static_cast<std::uint64_t>(table_.EntryTableSize) +
                          static_cast<std::uint64_t>(it->second.Offset);
    // With an entry table of 100 bytes, a member at offset 20 starts at 41 + 100 + 20 = 161.
    return OpenMemberStream(*file_, start, static_cast<std::uint64_t>(it->second.Size));
}

bool KvaFile::Contains(std::string_view memberName) const { return table_.Members.contains(std::string(memberName)); }

} // namespace kv::content
