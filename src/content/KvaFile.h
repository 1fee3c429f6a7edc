// A KVA archive over a read-only mapping; members are read through views of the mapping.
#pragma once

#include "content/ArchiveFile.h"
#include "content/KvaFormat.h"
#include "platform/encoding/TextEncoding.h"
#include "platform/fs/MemoryMappedFile.h"

#include <memory>

namespace kv::content {

class KvaFile final : public ArchiveFile {
public:
    // No value when the magic differs; ArchiveException("KVA", ...) when the header or an entry is refused.
    static std::unique_ptr<KvaFile> TryLoad(std::shared_ptr<const platform::MemoryMappedFile> file,
                                            const platform::TextEncoding& encoding);

    std::unique_ptr<platform::Stream> OpenStream(std::string_view memberName) override;
    bool Contains(std::string_view memberName) const override;
    std::size_t MemberCount() const noexcept { return table_.Members.size(); }

private:
    KvaFile(std::shared_ptr<const platform::MemoryMappedFile> file, kva::Table table) : file_(std::move(file)), table_(std::move(table)) {}
    std::shared_ptr<const platform::MemoryMappedFile> file_;
    kva::Table table_;
};

} // namespace kv::content
