// Voice tags of dialogue through the whole program, heard on SDL's disk audio driver: a voice file under "voice/"
// plays (the output is not silent), a missing file or a name that leaves the content folder plays nothing.
#include "graphics/items/DialogueGame.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace kv::graphics {
namespace {

using testing::DialogueGame;

// Half a second of a 440 Hz tone, 16-bit mono PCM at 44.1 kHz, as a WAV file.
std::string ToneWav() {
    const std::uint32_t rate = 44100, samples = rate / 2;
    std::string wav;
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    wav += "RIFF";
    u32(36 + samples * 2);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(12000 * std::sin(2 * 3.14159265 * 440 * i / rate))));
    return wav;
}

// The audio device writes to a file; the variables are put back afterwards.
struct DiskAudio {
    explicit DiskAudio(std::filesystem::path file) : path(std::move(file)) {
        if (const char* d = std::getenv("SDL_AUDIODRIVER")) driver = d;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    }
    ~DiskAudio() {
        setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Bytes written since the last call that are not zero: any sound at all.
    std::size_t NewLoudBytes() {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t loud = 0;
        for (std::size_t i = std::min(read, bytes.size()); i < bytes.size(); ++i) loud += bytes[i] != 0;
        read = bytes.size();
        return loud;
    }
    std::filesystem::path path;
    std::string driver = "dummy";
    std::size_t read = 0;
};

TEST(DialogueVoiceGame, AVoiceTagPlaysItsFileAndBadOrMissingNamesPlayNothing) {
    testing::TempFolder output;
    DiskAudio audio(output.Path() / "out.raw");
    auto withSound = [](DialogueGame& g, engine::StartupServices& services) {
        services.CreateAudioContext = engine::Program::DefaultServices(g.game.Path()).CreateAudioContext;
        g.game.Write("content/voice/hello.wav", ToneWav());
        g.game.Write("outside.wav", ToneWav());
    };
    DialogueGame g(R"(
    CreateWindow("box", 10, 20, 10, 200, 60, true);
    LoadText("main", "box", "t", 200, 60, 0, 24);
    WaitAction("@t", 0);
    log("done");
<pre box>[t]
<voice name=a src=missing.wav>Missing.

<voice name=a src=../outside.wav>Outside.

<voice name=a src=/etc/passwd>Absolute.

<voice name=girl src=hello.wav>Hello.

</pre>
)", "", 320, 120, platform::GraphicsBackend::OpenGL, withSound);
    ASSERT_NE(g.context->Audio(), nullptr);
    auto play = [&](int ms) {
        for (int t = 0; t < ms; t += 20) {
            g.Tick(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    // Three lines whose voices are refused: silence all along.
    for (int line = 0; line < 3; ++line) {
        if (line > 0) g.Advance();
        play(500); // the whole reveal
        EXPECT_EQ(g.context->GetMediaStream("a"), nullptr) << line;
    }
    EXPECT_EQ(audio.NewLoudBytes(), 0u);

    // The last line's voice is heard, and the character's stream is there for its amplitude.
    g.Advance();
    bool sampled = false;
    for (int t = 0; t < 400 && !sampled; t += 20) {
        play(20);
        if (engine::VoiceStream* voice = g.context->GetMediaStream("girl")) sampled = !voice->CurrentSamples().empty();
    }
    EXPECT_TRUE(g.context->IsVoicePlaying());
    play(200);
    EXPECT_TRUE(sampled);
    EXPECT_GT(audio.NewLoudBytes(), 1000u);

    // Its half second over, the voice reports that it has ended (auto mode waits for no more).
    for (int t = 0; t < 3000 && g.context->IsVoicePlaying(); t += 20) play(20);
    EXPECT_FALSE(g.context->IsVoicePlaying());
}

} // namespace
} // namespace kv::graphics
