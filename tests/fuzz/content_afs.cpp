// Any bytes offered as an AFS archive (and as its own file-name list, and as holder of nested archives): a clean
// ArchiveException, or an archive whose every member reads within its range.
#include "common/Errors.h"
#include "content/AfsFile.h"
#include "content/ArchiveBytes.h"
#include "platform/fs/MemoryMappedFile.h"

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace kv;
using namespace kv::content;

namespace {

void ReadAll(platform::Stream& stream, std::uint64_t expected) {
    std::byte buffer[256];
    std::uint64_t total = 0;
    while (std::size_t n = stream.Read(buffer)) total += n;
    if (total != expected) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = ::memfd_create("afs", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    auto file = platform::MemoryMappedFile::Open("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    const auto encoding = platform::TextEncoding::ShiftJis();
    try {
        auto table = afs::Parse(MappedBytes(*file), NameDecoderFor(encoding));
        auto archive = AfsFile::TryLoad(file, encoding);
        if (!table != !archive) std::abort();
        if (!archive) return 0;
        for (const auto& [name, index] : table->Names) {
            auto entry = archive->GetEntry(name);
            auto stream = archive->OpenStream(name);
            ReadAll(*stream, entry.Size);
        }
        for (const auto& member : table->Members) {
            try {
                auto nested = AfsFile::Load(file, encoding, member.Offset, member.Size);
                auto inner = afs::Parse(MappedBytes(*file).subspan(member.Offset, member.Size), NameDecoderFor(encoding));
                for (const auto& [name, index] : inner->Names) ReadAll(*nested->OpenStream(name), nested->GetEntry(name).Size);
            } catch (const ArchiveException&) {
            }
        }
        // The same bytes as a file-name list: names whose index is past the table fail as out of range, never UB.
        try {
            archive->LoadFileNames(file->CreateViewStream());
        } catch (const ArchiveException&) {
            return 0;
        }
        for (const auto& [name, index] : table->Names) {
            try {
                ReadAll(*archive->OpenStream(name), archive->GetEntry(name).Size);
            } catch (const IndexOutOfRangeException&) {
            }
        }
    } catch (const ArchiveException&) {
    }
    return 0;
}
