// An AFS archive over a range of a read-only mapping: the whole file, or a member of a holder AFS archive.
#pragma once

#include "content/AfsFormat.h"
#include "content/ArchiveFile.h"
#include "platform/encoding/TextEncoding.h"
#include "platform/fs/MemoryMappedFile.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace kv::content {

class AfsFile final : public ArchiveFile {
public:
    struct Entry {
        std::uint64_t Offset = 0; // from the archive's base
        std::uint64_t Size = 0;
        bool operator==(const Entry&) const = default;
    };

    // The probe at the start of a mapping: no value when the magic differs.
    static std::unique_ptr<AfsFile> TryLoad(std::shared_ptr<const platform::MemoryMappedFile> file,
                                            const platform::TextEncoding& encoding);
    // A nested archive at [baseOffset, baseOffset + length) of the mapping, which it shares with its holder.
    // ArchiveException("AFS", "Unknown magic") when the magic differs.
    static std::unique_ptr<AfsFile> Load(std::shared_ptr<const platform::MemoryMappedFile> file,
                                         const platform::TextEncoding& encoding,
                                         std::uint64_t baseOffset, std::uint64_t length);

    // Reads a file-name list (in the archive's encoding unless a byte-order mark says otherwise); the names it gives
    // are looked up before the archive's own. ArchiveException("AFS", "Malformed INI file.") on a bad list.
    void LoadFileNames(std::unique_ptr<platform::Stream> stream);

    // FileNotFoundException when neither the list nor the archive names the member; IndexOutOfRangeException when
    // the list names an index past the table.
    Entry GetEntry(std::string_view name) const;

    std::unique_ptr<platform::Stream> OpenStream(std::string_view memberName) override;
    bool Contains(std::string_view memberName) const override;

    std::uint64_t BaseOffset() const noexcept { return base_; }
    const std::shared_ptr<const platform::MemoryMappedFile>& Mapping() const noexcept { return file_; }

private:
    AfsFile(std::shared_ptr<const platform::MemoryMappedFile> file, platform::TextEncoding encoding, std::uint64_t base, afs::Table table)
        : file_(std::move(file)), encoding_(std::move(encoding)), base_(base), table_(std::move(table)) {}

    std::shared_ptr<const platform::MemoryMappedFile> file_;
    platform::TextEncoding encoding_;
    std::uint64_t base_;
    afs::Table table_;
    std::unordered_map<std::string, std::int32_t> listNames_;
};

} // namespace kv::content
