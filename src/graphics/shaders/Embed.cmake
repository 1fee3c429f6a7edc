# Writes the embedded shader table: cmake -DOUTPUT=x.cpp -DNAMES=a;b -DFILES=fa;fb -P Embed.cmake
list(LENGTH NAMES count)
math(EXPR last "${count} - 1")
set(arrays "")
set(entries "")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} path)
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "alignas(4) const unsigned char Resource${i}[] = {\n    ${bytes}};\n")
  string(APPEND entries "    {\"${name}\", Resource${i}, sizeof Resource${i}},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated at build time from src/graphics/shaders; do not edit.
#include \"graphics/shaders/EmbeddedShaders.h\"

#include <algorithm>

namespace kv::graphics {

namespace {

${arrays}
const EmbeddedShader Table[] = {
${entries}};

} // namespace

std::span<const EmbeddedShader> EmbeddedShaders() { return Table; }

std::optional<std::span<const std::byte>> FindEmbeddedShader(std::string_view name) {
    for (const EmbeddedShader& shader : Table)
        if (shader.Name == name) return std::as_bytes(std::span(shader.Data, shader.Size));
    return std::nullopt;
}

} // namespace kv::graphics
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
