// Any bytes as entity path and query text, colour text and raw value payloads: a clean error or a value, never a crash.
#include "common/Errors.h"
#include "script/primitives/ConstantValue.h"
#include "script/primitives/EntityPath.h"
#include "script/primitives/EntityQuery.h"
#include "script/primitives/KvColor.h"
#include "script/primitives/KvCoordinate.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kv::script;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        // A bad path is reported through Error, and Path is used only when that is None.
        auto result = EntityPath::TryParse(text);
        if (result.Error == EntityPathError::None) {
            (void)result.Path.Name();
            (void)result.Path.GetHashCode();
            if (auto parent = result.Path.ParentPath()) (void)parent->Name();
        }
    } catch (const kv::Exception&) {
    }
    // Parsing and matching stand outside any try block, so an exception from either would escape
    // and end the fuzzer. Any text has to be accepted as a query.
    EntityQuery query = EntityQuery::Parse(text);
    (void)query.Matches(text);
    try {
        (void)KvColor::FromText(text);
    } catch (const kv::Exception&) {
    }
    // One type byte and four payload bytes make the minimum of 5; longer input is ignored past
    // that.
    if (size >= 5) {
        std::uint32_t payload;
        // The payload starts at an odd offset, so it is copied rather than read through a cast
        // pointer.
        std::memcpy(&payload, data + 1, sizeof payload);
        try {
            ConstantValue v = ConstantValue::FromRawPayload(static_cast<BuiltInType>(data[0]), payload);
            (void)v.GetHashCode();
            (void)v.ConvertToString();
            (void)KvCoordinate::FromConstantValue(v);
        } catch (const kv::Exception&) {
        }
    }
    return 0;
}
