/*
 * Expands the format in one pass: plain text is copied, and each conversion is rebuilt in a string
 * of its own and handed to fmt::sprintf with a single argument. ArgConsumer supplies the arguments
 * in order; those left over at the end are ignored.
 */
#include "script/vm/ScriptFormat.h"

#include "common/Errors.h"
#include "common/Utf.h"
#include "script/vm/ArgConsumer.h"
#include "script/vm/KvxCallDispatchException.h"

#include <fmt/printf.h>

namespace kv::script {

namespace {

[[noreturn]] void Bad(const std::string& what) { throw FormatException("Invalid format: " + what + "."); }

int ReadNumber(std::string_view format, std::size_t& i) {
    int value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        value = value * 10 + (format[i] - '0');
        // Tested at every digit, so value reaches at most 1024 * 10 + 9 = 10249 before the throw
        // and cannot overflow, however long the number is. No digits at all give 0.
        if (value > MaxFormatWidth) Bad("a width or precision above " + std::to_string(MaxFormatWidth));
        ++i;
    }
    return value;
}

} // namespace

std::string FormatScriptString(std::string_view format, std::span<const ConstantValue> arguments) {
    std::string out;
    ArgConsumer args(arguments);
    std::size_t i = 0;
    while (i < format.size()) {
        const char ch = format[i++];
        if (ch != '%') {
            out += ch;
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::string image = "%";
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) image += format[i++];
        if (i < format.size() && format[i] == '*') Bad("'*' widths are not supported");
        const auto width = ReadNumber(format, i);
        // Leading zeros were already taken as flags, so 0 here means that no width was given.
        if (width > 0) image += std::to_string(width);
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') Bad("'*' precisions are not supported");
            // Written even when it is 0, so "%.f" becomes "%.0f" and does not fall back to the
            // default precision.
            image += "." + std::to_string(ReadNumber(format, i));
        }
        while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos) ++i;
        if (i >= format.size()) Bad("the format ends inside a conversion");
        const char conversion = format[i++];
        if (std::string_view("diuxXoceEfFgGs").find(conversion) == std::string_view::npos)
            Bad(std::string("the conversion '") + conversion + "' is not supported");
        if (args.Remaining() == 0) Bad("more conversions than arguments");
        // Length letters were passed over without being added, since the C++ type of the argument
        // decides the size: "%-8.2lf" ends up as "%-8.2f".
        image += conversion;
        switch (conversion) {
        case 'd':
        case 'i': out += fmt::sprintf(image, args.Int()); break;
        case 'u':
        case 'x':
        case 'X':
        // The cast makes negative numbers wrap as in C: -1 with "%x" prints ffffffff.
        case 'o': out += fmt::sprintf(image, static_cast<std::uint32_t>(args.Int())); break;
        case 'c': {
            const auto code = args.Int();
            std::string text;
            // Zero, surrogates and codes past U+10FFFF cannot be output as a character and become
            // U+FFFD.
            const bool valid = code > 0 && code < 0x110000 && (code < 0xD800 || code > 0xDFFF);
            AppendUtf8(text, valid ? static_cast<char32_t>(code) : U'\uFFFD');
            // One character can take several UTF-8 bytes, so it is formatted as a string; flags
            // and width still apply.
            image.back() = 's';
            out += fmt::sprintf(image, text);
            break;
        }
        case 's': out += fmt::sprintf(image, args.String()); break;
        default: {
            // Taken before the value is fetched, so the exception carries the position of the
            // argument that failed.
            const auto index = args.Index();
            const auto& value = args.Value();
            const auto number = value.Type() == BuiltInType::DeltaNumeric ? std::optional(value.NumericValue())
                                                                          : value.AsNumber();
            if (!number) throw KvxCallDispatchException(static_cast<std::int32_t>(index), value.Type());
            out += fmt::sprintf(image, static_cast<double>(*number));
            break;
        }
        }
    }
    return out;
}

} // namespace kv::script
