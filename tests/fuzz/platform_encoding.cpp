// Decodes arbitrary bytes in every encoding and through the detector, and runs them through the path guard's
// lexical check: nothing may crash, and decoded text must be valid UTF-8.
#include "common/Utf.h"
#include "platform/encoding/TextEncoding.h"
#include "platform/fs/PathGuard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace kv::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto& encoding : {TextEncoding::ShiftJis(), TextEncoding::Utf8(), TextEncoding::Utf16LE(), TextEncoding::Utf16BE()}) {
        std::string utf8 = encoding.DecodeToUtf8(bytes);
        if (kv::Utf16ToUtf8(kv::Utf8ToUtf16(utf8)) != utf8) std::abort();
    }
    if (auto detected = DetectEncoding(AsBytes(bytes))) detected->DecodeToUtf16(bytes);
    DecodeTextToUtf16(AsBytes(bytes), TextEncoding::ShiftJis());
    if (auto normalized = NormalizeRelativePath(bytes)) {
        if (normalized->empty() || normalized->front() == '/' || *normalized == ".." || normalized->rfind("../", 0) == 0)
            std::abort();
        if (normalized->find('\0') != std::string::npos || normalized->find('\\') != std::string::npos) std::abort();
    }
    return 0;
}
