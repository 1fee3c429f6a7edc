// Picture tests through kvplay: a fixture game copied to a temporary folder, run headless with frames, input and
// captures, and the captured frames decoded for pixel checks.
#pragma once

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::testing {

struct Rgba {
    std::uint8_t R = 0, G = 0, B = 0, A = 255;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& c);

// A decoded capture: rows top to bottom, four bytes R, G, B, A per pixel.
struct PlayImage {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::vector<std::uint8_t> Pixels;

    // Throws std::out_of_range outside the image.
    Rgba PixelAt(std::uint32_t x, std::uint32_t y) const;
};

struct PlayOptions {
    std::optional<std::int64_t> Frames;      // --frames
    std::optional<double> FrameMilliseconds; // --frame-ms
    std::string Input;                       // the --input file's text; none when empty
    std::vector<std::int64_t> Captures;      // frames to capture
    std::vector<std::string> Environment;    // NAME=VALUE entries over the test's own environment

    PlayOptions& WithFrames(std::int64_t frames) { Frames = frames; return *this; }
    PlayOptions& WithFrameMilliseconds(double ms) { FrameMilliseconds = ms; return *this; }
    PlayOptions& WithInput(std::string input) { Input = std::move(input); return *this; }
    PlayOptions& WithCaptures(std::vector<std::int64_t> frames) { Captures = std::move(frames); return *this; }
    PlayOptions& WithEnvironment(std::vector<std::string> entries) { Environment = std::move(entries); return *this; }
};

struct PlayResult {
    int ExitCode = -1;
    std::string Stdout;
    std::string Stderr;
    std::map<std::int64_t, PlayImage> Captures; // the frames whose capture was written

    // The capture of a frame; a test failure (and an empty image) when it was not written.
    const PlayImage& Capture(std::int64_t frame) const;
};

// A copy of a fixture game (tests/fixtures/games/NAME) in a temporary folder, removed at the end of the test.
// Saves go to a data folder of the copy's own, kept from one run to the next, as a player's are.
class PlayGame {
public:
    explicit PlayGame(std::string_view fixture);
    // A copy of any game folder, such as the bundled demo.
    static std::unique_ptr<PlayGame> CopyOf(const std::filesystem::path& folder);
    // The source tree's folder (for the bundled demo: SourceFolder() / "demo").
    static std::filesystem::path SourceFolder();

    // Sets "graphics.backend" of the copy's config.json ("OpenGL", "OpenGLES", "Vulkan", ...).
    void SetBackend(std::string_view backend);
    // Writes a file below the copy (a script, an image), replacing what was there.
    std::filesystem::path Write(const std::filesystem::path& relative, std::string_view content) const;
    const std::filesystem::path& Path() const { return game_; }

    // Runs build/bin/kvplay on the copy; saves go below the temporary folder, never the user's data folder.
    PlayResult Run(const PlayOptions& options = {}) const;

    // kvplay beside the running test executable.
    static std::filesystem::path KvPlayPath();

private:
    struct FromFolder {};
    PlayGame(FromFolder, const std::filesystem::path& source);

    TempFolder folder_;
    std::filesystem::path game_;
};

// Every channel within `tolerance` of the expected colour.
::testing::AssertionResult NearColour(const PlayImage& image, std::uint32_t x, std::uint32_t y, Rgba expected,
                                      int tolerance = 2);

} // namespace kv::testing

#define EXPECT_NEAR_COLOUR(image, x, y, expected, tolerance) \
    EXPECT_TRUE(::kv::testing::NearColour((image), (x), (y), (expected), (tolerance)))
