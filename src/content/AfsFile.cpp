#include "content/AfsFile.h"

#include "common/Errors.h"
#include "content/FileNameList.h"

namespace kv::content {
namespace {

NameDecoder DecoderFor(const Encoding& encoding) {
    return [&encoding](std::span<const std::uint8_t> b) { return Decode(encoding, b); };
}

} // namespace

std::unique_ptr<AfsFile> AfsFile::TryLoad(std::shared_ptr<const MappedFile> file, const Encoding& encoding) {
    auto table = afs::Parse(file->Bytes(), DecoderFor(encoding));
    if (!table) return nullptr;
    return std::unique_ptr<AfsFile>(new AfsFile(std::move(file), encoding, 0, std::move(*table)));
}

std::unique_ptr<AfsFile> AfsFile::Load(std::shared_ptr<const MappedFile> file, const Encoding& encoding,
                                       std::uint64_t baseOffset, std::uint64_t length) {
    auto whole = file->Bytes();
    if (baseOffset > whole.size() || length > whole.size() - baseOffset)
        throw ArchiveException("AFS", "Nested archive lies outside its holder");
    auto table = afs::Parse(whole.subspan(baseOffset, length), DecoderFor(encoding));
    if (!table) throw ArchiveException("AFS", "Unknown magic");
    return std::unique_ptr<AfsFile>(new AfsFile(std::move(file), encoding, baseOffset, std::move(*table)));
}

void AfsFile::LoadFileNames(std::unique_ptr<Stream> stream) {
    std::string raw = ReadToEnd(*stream);
    stream.reset();
    std::string text =
        DecodeText(encoding_, std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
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
    if (index < 0 || static_cast<std::uint64_t>(index) >= table_.Members.size()) throw IndexOutOfRangeException();
    const afs::Member& m = table_.Members[static_cast<std::size_t>(index)];
    return {m.Offset, m.Size};
}

std::unique_ptr<Stream> AfsFile::OpenStream(std::string_view memberName) {
    Entry e = GetEntry(memberName);
    return std::make_unique<MappedViewStream>(file_, base_ + e.Offset, e.Size);
}

bool AfsFile::Contains(std::string_view memberName) const {
    std::string key(memberName);
    return listNames_.contains(key) || table_.Names.contains(key);
}

} // namespace kv::content
