// The installed fonts the text tests use, and a builder of font collections from single-face files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::testing {

inline const std::filesystem::path kVlGothic = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
inline const std::filesystem::path kVlPGothic = "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf";
inline const std::filesystem::path kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A font collection ("ttcf" 1.0) holding each single-face font file in turn; the tables of each face stay where
// they are within its copy, so only their offsets move.
inline std::vector<std::uint8_t> BuildCollection(const std::vector<std::filesystem::path>& fonts) {
    auto put32 = [](std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    auto get32 = [](const std::vector<std::uint8_t>& in, std::size_t at) {
        return std::uint32_t{in[at]} << 24 | std::uint32_t{in[at + 1]} << 16 | std::uint32_t{in[at + 2]} << 8 |
               in[at + 3];
    };
    std::vector<std::uint8_t> out(12 + 4 * fonts.size(), 0);
    out[0] = 't', out[1] = 't', out[2] = 'c', out[3] = 'f';
    out[5] = 1; // version 1.0
    put32(out, 8, static_cast<std::uint32_t>(fonts.size()));
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        while (out.size() % 4) out.push_back(0);
        auto base = static_cast<std::uint32_t>(out.size());
        put32(out, 12 + 4 * f, base);
        std::vector<std::uint8_t> font = ReadBytes(fonts[f]);
        std::size_t tables = std::size_t{font[4]} << 8 | font[5];
        for (std::size_t t = 0; t < tables; ++t) {
            std::size_t record = 12 + 16 * t;
            put32(font, record + 8, get32(font, record + 8) + base);
        }
        out.insert(out.end(), font.begin(), font.end());
    }
    return out;
}

} // namespace kv::testing
