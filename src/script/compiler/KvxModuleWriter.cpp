/*
 * Serializes a module image and the global name tables into bytes, and puts finished bytes on
 * disk. Sections at the front hold offsets into later ones, so the variable-length parts are built
 * in side buffers first, their lengths fix each position, and the output is then written front to
 * back. The sizes summed up front must match the bytes written, or the stored offsets point
 * elsewhere. Serializing only returns bytes, so a value that fails its range check throws with the
 * disk untouched.
 */
#include "script/compiler/KvxModuleWriter.h"

#include "common/Errors.h"
#include "script/compiler/ByteWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kv::script {
namespace {

// Closes the SUB, RTI, IMP, STR and code sections; the string heap behind them has none. It is the
// final + 4 in the size sums.
constexpr std::uint32_t SectionEnd = 0xFFFFFFFF;
// Magic 4, source stamp 8 and five 32-bit fields make 4 + 8 + 20 = 32. A new header field must
// raise this, since the section offsets start from it.
constexpr std::uint32_t HeaderSize = 32;

[[noreturn]] void Overflow(std::string_view moduleName, std::string_view subroutine, std::string_view what) {
    std::string message = "Module '" + std::string(moduleName) + "'";
    if (!subroutine.empty()) message += ", subroutine '" + std::string(subroutine) + "'";
    message += ": " + std::string(what) + " does not fit in 16 bits.";
    throw InvalidOperationException(message);
}

std::uint16_t U16(std::size_t value, std::string_view moduleName, std::string_view subroutine, std::string_view what) {
    if (value > 0xFFFF) Overflow(moduleName, subroutine, what);
    return static_cast<std::uint16_t>(value);
}

// Body lengths are read by nobody; big but valid modules keep their low 16 bits.
std::uint16_t BodyLength(std::size_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

void WriteString(ByteWriter& w, std::string_view text, std::string_view moduleName, std::string_view what) {
    w.WriteU16(U16(text.size(), moduleName, {}, what));
    w.WriteBytes(text);
}

// A three-letter literal brings its terminating zero along, so a tag takes four bytes on disk.
// bodyLength leaves out the tag and the length field but includes the end marker.
void WriteSectionHead(ByteWriter& w, const char (&tag)[4], std::size_t bodyLength) {
    w.WriteBytes(std::string_view(tag, 4));
    w.WriteU16(BodyLength(bodyLength));
}

std::uint32_t U32(std::size_t value, std::string_view moduleName) {
    if (value > 0xFFFFFFFFu) throw InvalidOperationException("Module '" + std::string(moduleName) + "' exceeds 4 GiB.");
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::vector<std::uint8_t> SerializeKvxModule(const KvxModuleImage& image, std::string_view moduleName) {
    const std::size_t n = image.Subroutines.size();
    // Checking the three counts here keeps the plain casts of them further down lossless.
    U16(n, moduleName, {}, "the subroutine count");
    U16(image.Imports.size(), moduleName, {}, "the import count");
    U16(image.Strings.size(), moduleName, {}, "the string count");

    // RTI: offset table, then records.
    ByteWriter records(1024);
    std::vector<std::uint16_t> recordOffsets;
    recordOffsets.reserve(n);
    for (const auto& sub : image.Subroutines) {
        // Counted from the first record, not from the section or the file, so the last record must
        // start within 65535 bytes of the first.
        recordOffsets.push_back(U16(records.Length(), moduleName, sub.Name, "the RTI record offset"));
        records.WriteU8(static_cast<std::uint8_t>(sub.Kind));
        WriteString(records, sub.Name, moduleName, "a subroutine name");
        records.WriteU16(U16(sub.Blocks.size(), moduleName, sub.Name, "the dialogue block count"));
        for (const auto& block : sub.Blocks) {
            WriteString(records, block.BoxName, moduleName, "a box name");
            WriteString(records, block.BlockName, moduleName, "a block name");
        }
    }

    // IMP body.
    ByteWriter imports(2048);
    imports.WriteU16(static_cast<std::uint16_t>(image.Imports.size()));
    for (const auto& name : image.Imports) WriteString(imports, name, moduleName, "an import name");

    // These sums mirror the writes below: tag 4, body length 2, fields, end marker 4. In an empty
    // module SUB takes 12 bytes, so RTI starts at 32 + 12 = 44; its 10 put IMP at 54, IMP's 12
    // (imports already holds the 2-byte count) put STR at 66, and STR's 12 put the code at 78.
    const std::size_t subSize = 4 + 2 + 2 + 4 * n + 4;
    const std::size_t rtiOffset = HeaderSize + subSize;
    const std::size_t rtiSize = 4 + 2 + 2 * n + records.Length() + 4;
    const std::size_t impOffset = rtiOffset + rtiSize;
    const std::size_t impSize = 4 + 2 + imports.Length() + 4;
    const std::size_t strOffset = impOffset + impSize;
    const std::size_t s = image.Strings.size();
    const std::size_t strSize = 4 + 2 + 2 + 4 * s + 4;
    const std::size_t codeOffset = strOffset + strSize;

    // Code section: one record per subroutine.
    ByteWriter code(8192);
    std::vector<std::size_t> codeOffsets;
    codeOffsets.reserve(n);
    for (const auto& sub : image.Subroutines) {
        // An absolute file position, unlike the RTI offsets. With 2 blocks the code itself starts
        // 2 + 2 + 4 = 8 bytes into the record, and block offsets count from there.
        codeOffsets.push_back(codeOffset + code.Length());
        code.WriteU16(U16(sub.Code.size(), moduleName, sub.Name, "the code length"));
        code.WriteU16(U16(sub.BlockOffsets.size(), moduleName, sub.Name, "the dialogue block count"));
        for (auto offset : sub.BlockOffsets) code.WriteU16(U16(offset, moduleName, sub.Name, "a dialogue block offset"));
        code.WriteBytes(sub.Code);
    }
    code.WriteU32(SectionEnd);
    const std::size_t heapOffset = codeOffset + code.Length();

    ByteWriter out(64 * 1024);
    // Header.
    out.WriteBytes(std::string_view("KVX\0", 4));
    out.WriteI64(image.SourceStamp);
    out.WriteU32(HeaderSize);
    out.WriteU32(U32(rtiOffset, moduleName));
    out.WriteU32(U32(impOffset, moduleName));
    out.WriteU32(U32(strOffset, moduleName));
    out.WriteU32(U32(codeOffset, moduleName));
    // SUB.
    WriteSectionHead(out, "SUB", 2 + 4 * n + 4);
    out.WriteU16(static_cast<std::uint16_t>(n));
    for (auto offset : codeOffsets) out.WriteU32(U32(offset, moduleName));
    out.WriteU32(SectionEnd);
    // RTI.
    WriteSectionHead(out, "RTI", 2 * n + records.Length() + 4);
    for (auto offset : recordOffsets) out.WriteU16(offset);
    out.WriteBytes(records.Written());
    out.WriteU32(SectionEnd);
    // IMP.
    WriteSectionHead(out, "IMP", imports.Length() + 4);
    out.WriteBytes(imports.Written());
    out.WriteU32(SectionEnd);
    // STR.
    WriteSectionHead(out, "STR", 2 + 4 * s + 4);
    out.WriteU16(static_cast<std::uint16_t>(s));
    // The heap is written last, so its positions are predicted in step with WriteString: a 2-byte
    // length, then the text. For "ab" and "c" they are heapOffset and heapOffset + 4.
    std::size_t heapPosition = heapOffset;
    for (const auto& text : image.Strings) {
        out.WriteU32(U32(heapPosition, moduleName));
        heapPosition += 2 + text.size();
    }
    out.WriteU32(SectionEnd);
    // Code, then the string heap.
    out.WriteBytes(code.Written());
    for (const auto& text : image.Strings) WriteString(out, text, moduleName, "a string");
    return out.ToVector();
}

// Name offsets count from the start of the string area, because the size of the tables is not
// known until both are done. The two tables share that area: if "ab" comes first it gets 0, and
// the next name gets 4 even when it belongs to the other table.
std::vector<std::uint8_t> SerializeGlobals(const GlobalNameTable& globals, const GlobalNameTable& flags) {
    ByteWriter area(32 * 1024);
    ByteWriter tables(1024);
    for (const GlobalNameTable* table : {&globals, &flags}) {
        U16(table->Names.size(), "_globals", {}, "the name count");
        tables.WriteU16(static_cast<std::uint16_t>(table->Names.size()));
        for (const auto& name : table->Names) {
            tables.WriteU32(U32(area.Length(), "_globals"));
            WriteString(area, name, "_globals", "a variable name");
        }
        tables.WriteU16(U16(table->SystemIndices.size(), "_globals", {}, "the system name count"));
        for (auto index : table->SystemIndices) tables.WriteU16(index);
    }
    std::vector<std::uint8_t> bytes = tables.ToVector();
    bytes.insert(bytes.end(), area.Written().begin(), area.Written().end());
    return bytes;
}

// The temporary file lies beside the target, so the rename stays in one folder and, on POSIX,
// swaps an existing target in one step. The folder must already exist.
void WriteFileReplacing(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    // A leftover from an interrupted run would block the exclusive create.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw IOException("Could not create '" + temp.string() + "': " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            // Kept before close and remove, which may overwrite errno.
            const int err = errno;
            ::close(fd);
            std::filesystem::remove(temp, ignored);
            throw IOException("Could not write '" + temp.string() + "': " + std::strerror(err));
        }
        done += static_cast<std::size_t>(written);
    }
    // Some file systems report a failed write only at close, so the rename has to wait for this
    // result.
    if (::close(fd) != 0) {
        std::filesystem::remove(temp, ignored);
        throw IOException("Could not write '" + temp.string() + "'.");
    }
    std::filesystem::rename(temp, path);
}

} // namespace kv::script
