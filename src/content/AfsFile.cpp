/*
 * Serves members of an AFS archive by name as streams over a shared mapping. TryLoad and Load
 * parse the member table once; LoadFileNames may then add a second set of names, which GetEntry
 * consults first. Member offsets are relative to the archive, so OpenStream adds base_ to reach
 * the mapping. Lookups do not fold case and the archive's own names are stored lower-case, so
 * callers pass lower-case names.
 */
#include "content/AfsFile.h"

#include "common/Errors.h"
#include "content/ArchiveBytes.h"
#include "content/FileNameList.h"

namespace kv::content {
std::unique_ptr<AfsFile> AfsFile::TryLoad(std::shared_ptr<const platform::MemoryMappedFile> file,
                                          const platform::TextEncoding& encoding) {
    auto table = afs::Parse(MappedBytes(*file), NameDecoderFor(encoding));
    if (!table) return nullptr;
    return std::unique_ptr<AfsFile>(new AfsFile(std::move(file), encoding, 0, std::move(*table)));
}

std::unique_ptr<AfsFile> AfsFile::Load(std::shared_ptr<const platform::MemoryMappedFile> file,
                                       const platform::TextEncoding& encoding,
                                       std::uint64_t baseOffset, std::uint64_t length) {
    auto whole = MappedBytes(*file);
    // Subtracting avoids the wrap that baseOffset + length could suffer. With 100 mapped bytes and
    // base 90, length 20 fails because 20 > 10.
    if (baseOffset > whole.size() || length > whole.size() - baseOffset)
        throw ArchiveException("AFS", "Nested archive lies outside its holder");
    auto table = afs::Parse(whole.subspan(baseOffset, length), NameDecoderFor(encoding));
    if (!table) throw ArchiveException("AFS", "Unknown magic");
    return std::unique_ptr<AfsFile>(new AfsFile(std::move(file), encoding, baseOffset, std::move(*table)));
}

void AfsFile::LoadFileNames(std::unique_ptr<platform::Stream> stream) {
    std::vector<std::byte> raw = ReadRemaining(*stream);
    stream.reset();
    std::string text = platform::DecodeTextToUtf8(raw, encoding_);
    // Assigned only once parsing has succeeded; a second list replaces the first instead of
    // merging.
    listNames_ = ParseFileNameList(text);
}

AfsFile::Entry AfsFile::GetEntry(std::string_view name) const {
    std::string key(name);
    std::int64_t index;
    if (auto it = listNames_.find(key); it != listNames_.end()) {
        index = it->second;
    } else if (auto own = table_.Names.find(key); own != table_.Names.end()) {
        index = own->second;
    } else {
        throw FileNotFoundException("File not found in the AFS archive", key);
    }
    // List indexes are signed and come from outside the archive, so both ends are checked.
    if (index < 0 || static_cast<std::uint64_t>(index) >= table_.Members.size()) throw IndexOutOfRangeException();
    const afs::Member& m = table_.Members[static_cast<std::size_t>(index)];
    return {m.Offset, m.Size};
}

std::unique_ptr<platform::Stream> AfsFile::OpenStream(std::string_view memberName) {
    Entry e = GetEntry(memberName);
    return OpenMemberStream(*file_, base_ + e.Offset, e.Size);
}

bool AfsFile::Contains(std::string_view memberName) const {
    std::string key(memberName);
    return listNames_.contains(key) || table_.Names.contains(key);
}

} // namespace kv::content
