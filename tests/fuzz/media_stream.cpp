// Any bytes offered as a media file: a clean engine error, or a stream that decodes, plays out and disposes
// without reading or writing out of bounds.
#include "../media/MediaFiles.h"

#include "common/Errors.h"
#include "media/MediaStream.h"
#include "support/doubles/MemoryVideoDevice.h"
#include "media/NullAudioSource.h"

#include <chrono>
#include <new>
#include <thread>

using namespace kv;
using namespace kv::media;

namespace {

// Keeps a fuzzed picture size from asking for gigabytes of staging memory.
class SmallVideoDevice final : public VideoDevice {
public:
    std::unique_ptr<VideoTexture> CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t layers,
                                                VideoTextureUsage usage) override {
        if (static_cast<std::uint64_t>(w) * h * layers > (64u << 20)) throw ArgumentOutOfRangeException("width");
        return inner_.CreateTexture(w, h, layers, usage);
    }
    MappedLayer MapForWriting(VideoTexture& t, std::uint32_t layer) override { return inner_.MapForWriting(t, layer); }
    void Unmap(VideoTexture& t, std::uint32_t layer) override { inner_.Unmap(t, layer); }
    void CopyLayer(platform::CommandList& c, VideoTexture& s, std::uint32_t sl, VideoTexture& d, std::uint32_t dl) override {
        inner_.CopyLayer(c, s, sl, d, dl);
    }

private:
    MemoryVideoDevice inner_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        NullAudioSource source;
        SmallVideoDevice device;
        MediaStream stream(test::StreamOf(std::vector<std::uint8_t>(data, data + size)), &device, &source, {});
        stream.Start();
        for (int i = 0; i < 200 && stream.IsPlaying(); ++i) {
            if (auto* buffer = stream.Buffer())
                while (buffer->Count() > 0) buffer->AdvanceFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        stream.Dispose();
    } catch (const Exception&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
