/*
 * Writes font settings as nested MessagePack arrays and reads them back, throwing on values it
 * refuses. The fields carry no names, so their position is the format: Write and Read, and the
 * helpers for keys and colours, must keep the same order and counts.
 */
#include "text/FontSettings.h"

#include "common/Errors.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackRecords.h"
#include "platform/msgpack/MsgPackWriter.h"

#include <cmath>

namespace kv::text {
namespace {

void WriteKey(platform::MsgPackWriter& writer, const FontFaceKey& key) {
    writer.WriteArrayHeader(2);
    writer.WriteString(key.FamilyName);
    writer.WriteInt(static_cast<std::int32_t>(key.Style));
}

FontFaceKey ReadKey(platform::MsgPackReader& reader) {
    reader.ExpectArrayHeader(2);
    FontFaceKey key;
    // A family written as nil reads as no name, which names no loaded font.
    if (!reader.TryReadNil()) key.FamilyName = reader.ReadString();
    // Taken before the read, so the error points at the start of the bad value.
    std::size_t at = reader.Position();
    auto style = reader.ReadInt32();
    // The three flags combine to 0 through 7: 6 is italic and bold, 8 is refused.
    if (style < 0 || style > 7)
        throw FormatException("Invalid font style " + std::to_string(style) + " at offset " + std::to_string(at) + ".");
    key.Style = static_cast<FontStyle>(style);
    return key;
}

Vector4 ReadColor(platform::MsgPackReader& reader) {
    reader.ExpectArrayHeader(4);
    Vector4 color;
    // One statement per component fixes the order of the reads, which the arguments of a single
    // call would not.
    color.X = reader.ReadFloat();
    color.Y = reader.ReadFloat();
    color.Z = reader.ReadFloat();
    color.W = reader.ReadFloat();
    return color;
}

} // namespace

void FontSettings::Write(platform::MsgPackWriter& writer) const {
    writer.WriteArrayHeader(6);
    WriteKey(writer, DefaultFont);
    platform::WriteOptional(writer, ItalicFont, [&](const FontFaceKey& key) { WriteKey(writer, key); });
    writer.WriteInt(DefaultFontSize.Value);
    platform::WriteVector4(writer, DefaultTextColor);
    platform::WriteOptional(writer, DefaultOutlineColor, [&](Vector4 color) { platform::WriteVector4(writer, color); });
    writer.WriteFloat(RubyFontSizeMultiplier);
}

FontSettings FontSettings::Read(platform::MsgPackReader& reader) {
    reader.ExpectArrayHeader(6);
    FontSettings settings;
    settings.DefaultFont = ReadKey(reader);
    // A nil is consumed and leaves the optional empty; anything else must be a whole key.
    if (!reader.TryReadNil()) settings.ItalicFont = ReadKey(reader);
    // Taken as stored; FontFace clamps a size when it sets it on a face.
    settings.DefaultFontSize = PtFontSize(reader.ReadInt32());
    settings.DefaultTextColor = ReadColor(reader);
    if (!reader.TryReadNil()) settings.DefaultOutlineColor = ReadColor(reader);
    std::size_t at = reader.Position();
    settings.RubyFontSizeMultiplier = reader.ReadFloat();
    // The multiplier scales font sizes that become integers; a non-finite one has no size.
    if (!std::isfinite(settings.RubyFontSizeMultiplier))
        throw FormatException("Invalid ruby font size multiplier at offset " + std::to_string(at) + ".");
    return settings;
}

} // namespace kv::text
