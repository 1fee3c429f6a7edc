// Any bytes offered as a KVA archive: a clean ArchiveException, or an archive whose every member reads in bounds.
#include "common/Errors.h"
#include "content/ArchiveBytes.h"
#include "content/KvaFile.h"
#include "platform/fs/MemoryMappedFile.h"

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace kv;
using namespace kv::content;

// Puts the input in an in-memory file, maps it and opens it in two ways, through kva::Parse and
// KvaFile::TryLoad. The parsed table then serves as the reference for the archive: its names must
// be found and their streams must have the recorded size. A mismatch aborts, which the fuzzer
// reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = ::memfd_create("kva", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    auto file = platform::MemoryMappedFile::Open("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    const auto encoding = platform::TextEncoding::ShiftJis();
    try {
        auto table = kva::Parse(MappedBytes(*file), NameDecoderFor(encoding));
        auto archive = KvaFile::TryLoad(file, encoding);
        // Both must agree on whether this is an archive at all: two nulls or two results.
        if (!table != !archive) std::abort();
        if (!archive) return 0;
        for (const auto& [name, member] : table->Members) {
            if (!archive->Contains(name)) std::abort();
            auto stream = archive->OpenStream(name);
            if (stream->Length() != member.Size) std::abort();
            std::byte buffer[256];
            std::int64_t total = 0;
            while (std::size_t n = stream->Read(buffer)) total += static_cast<std::int64_t>(n);
            // The bytes actually read are counted too, since a stream could report the right
            // length and still end early.
            if (total != member.Size) std::abort();
        }
    } catch (const ArchiveException&) {
    }
    return 0;
}
