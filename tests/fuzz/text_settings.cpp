// Reads arbitrary bytes as a saved font settings record: it must give settings or raise FormatException, and
// settings it gives must write back to the same record.
#include "common/Errors.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"
#include "text/FontSettings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::platform::MsgPackReader reader({data, size});
    kv::text::FontSettings settings;
    try {
        settings = kv::text::FontSettings::Read(reader);
    } catch (const kv::FormatException&) {
        return 0;
    }
    kv::platform::MsgPackWriter writer;
    settings.Write(writer);
    kv::platform::MsgPackReader again(writer.Data());
    kv::text::FontSettings copy = kv::text::FontSettings::Read(again);
    // NaN colours compare unequal, so compare the bytes written.
    kv::platform::MsgPackWriter second;
    copy.Write(second);
    if (second.Size() != writer.Size() || !std::equal(second.Data().begin(), second.Data().end(), writer.Data().begin()))
        __builtin_trap();
    return 0;
}
