/*
 * Checks that planar Y, Cb and Cr frames pass through a 48-slot ring of staging layers into the
 * sampled textures. A test fills a TestFrame, writes it into the ring, records the copy of the
 * oldest frame with CopyCurrentFrame, then frees that slot with AdvanceFrame. Sample values encode
 * their position, so a read from the wrong plane, row or column shows up as a different number. On
 * the memory device the result can be read straight after the copy call; the last test uses the
 * recording GPU device, where the list is ended and submitted first.
 */
#include "common/Errors.h"
#include "media/GpuVideoDevice.h"
#include "support/doubles/MemoryVideoDevice.h"
#include "media/YCbCrBuffer.h"
#include "platform/gpu/RecordingGraphicsDevice.h"
#include "platform/gpu/ResourceFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace kv::media;

namespace {

using namespace std::chrono_literals;

// Copies recorded on a real command list of the recording device; the memory device carries them out at once.
struct RecordedList {
    // Declared before the list because the list is created from this device's factory. Members are
    // destroyed in reverse order, so the device also outlives the list.
    kv::platform::RecordingGraphicsDevice gpu;
    std::unique_ptr<kv::platform::CommandList> list = gpu.ResourceFactory().CreateCommandList();
    RecordedList() { list->Begin(); }
    operator kv::platform::CommandList&() { return *list; }
};

// A frame whose planes hold base + x + 16 * y, stored with padding past each row so the stride matters.
struct TestFrame {
    // The planes point into these vectors, so the frame must stay alive while a write reads it. A
    // copied TestFrame would still point at the storage of the one it was copied from.
    std::vector<std::uint8_t> y, cb, cr;
    VideoFramePlanes planes;

    TestFrame(std::uint32_t w, std::uint32_t h, std::uint32_t cw, std::uint32_t ch, std::uint8_t base, int serial = 0) {
        auto fill = [](std::vector<std::uint8_t>& bytes, VideoPlane& plane, std::uint32_t pw, std::uint32_t ph,
                       std::uint8_t b) {
            // Seven padding bytes follow each row and keep the value 0xEE. With pw = 6 a row
            // starts every 13 bytes, so code that took the width for the stride would pick up
            // padding or shifted samples.
            std::ptrdiff_t stride = pw + 7;
            bytes.assign(static_cast<std::size_t>(stride) * ph, 0xEE);
            for (std::uint32_t r = 0; r < ph; ++r)
                for (std::uint32_t c = 0; c < pw; ++c)
                    bytes[r * stride + c] = static_cast<std::uint8_t>(b + c + 16 * r);
            plane = VideoPlane{bytes.data(), stride, pw, ph};
        };
        fill(y, planes.Y, w, h, base);
        // The offsets 100 and 200 keep the planes apart. Sums wrap at 256: with base 50, Cr starts
        // at 250 and its sample at (2, 1) is 268 - 256 = 12.
        fill(cb, planes.Cb, cw, ch, static_cast<std::uint8_t>(base + 100));
        fill(cr, planes.Cr, cw, ch, static_cast<std::uint8_t>(base + 200));
        // The timestamp is derived from the base, so base 1 gives 0.04, the value expected when
        // the first frame is peeked.
        planes.Info = VideoFrameInfo{serial, 0.04 * base, 0.04};
    }
};

} // namespace

TEST(VideoFrameInfo, TextForm) {
    EXPECT_EQ((VideoFrameInfo{3, 1.5, 0.04}).ToString(), "VideoFrameInfo { Serial = 3, Timestamp = 1.5, Duration = 0.04 }");
    EXPECT_EQ((VideoFrameInfo{-1, 0, 1.0 / 3}).ToString(),
              "VideoFrameInfo { Serial = -1, Timestamp = 0, Duration = 0.3333333333333333 }");
}

TEST(YCbCrBuffer, FramesReachTheSampledTexturesThroughStagingLayers) {
    MemoryVideoDevice device;
    YCbCrBuffer buffer(device, 6, 4);
    auto textures = buffer.GetTextures();
    EXPECT_EQ(textures.LumaStaging->ArrayLayers(), 48u);
    // Chroma takes two layers per slot, one for Cb and one for Cr, so 48 slots need 96.
    EXPECT_EQ(textures.ChromaStaging->ArrayLayers(), 96u);
    EXPECT_EQ(textures.ChromaStaging->Width(), 3u);
    EXPECT_EQ(textures.Luma->ArrayLayers(), 1u);
    EXPECT_EQ(textures.Chroma->ArrayLayers(), 2u);
    EXPECT_FALSE(buffer.TryPeekFrame());

    TestFrame a(6, 4, 3, 2, 1, 7), b(6, 4, 3, 2, 50, 8);
    ASSERT_TRUE(buffer.TryWriteFrame(a.planes));
    ASSERT_TRUE(buffer.TryWriteFrame(b.planes));
    auto peeked = buffer.TryPeekFrame();
    ASSERT_TRUE(peeked);
    EXPECT_EQ(peeked->Slot, 0u);
    EXPECT_EQ(peeked->Info, (VideoFrameInfo{7, 0.04, 0.04}));

    RecordedList commands;
    // Peeking did not consume the frame, so slot 0 is still the one copied. Luma at (5, 3) must be
    // 1 + 5 + 48 = 54, and Cb at (2, 1) must be 101 + 2 + 16 = 119.
    buffer.CopyCurrentFrame(commands);
    EXPECT_EQ(MemoryVideoDevice::At(*textures.Luma, 0, 5, 3), 1 + 5 + 48);
    EXPECT_EQ(MemoryVideoDevice::At(*textures.Chroma, 0, 2, 1), 101 + 2 + 16);
    EXPECT_EQ(MemoryVideoDevice::At(*textures.Chroma, 1, 0, 0), 201);

    buffer.AdvanceFrame();
    peeked = buffer.TryPeekFrame();
    ASSERT_TRUE(peeked);
    EXPECT_EQ(peeked->Slot, 1u);
    EXPECT_EQ(peeked->Info.Serial, 8);
    buffer.CopyCurrentFrame(commands);
    EXPECT_EQ(MemoryVideoDevice::At(*textures.Luma, 0, 0, 0), 50);
    EXPECT_EQ(MemoryVideoDevice::At(*textures.Chroma, 1, 2, 1), static_cast<std::uint8_t>(250 + 2 + 16));
    buffer.AdvanceFrame();
    // Both frames have been advanced past by now. A try block is used because the message is
    // checked as well as the type.
    try {
        buffer.AdvanceFrame();
        FAIL();
    } catch (const kv::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "The video buffer is empty.");
    }
}

TEST(YCbCrBuffer, TheFortyNinthFrameWaitsForAnAdvance) {
    MemoryVideoDevice device;
    YCbCrBuffer buffer(device, 2, 2);
    TestFrame frame(2, 2, 1, 1, 0);
    for (int i = 0; i < 48; ++i) ASSERT_TRUE(buffer.TryWriteFrame(frame.planes));
    EXPECT_FALSE(buffer.TryWriteFrame(frame.planes));

    std::atomic<bool> written{false};
    std::thread writer([&] {
        buffer.WriteFrameAsync(frame.planes);
        written = true;
    });
    // Gives the writer time to reach its wait on the full ring before the flag is checked.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(written);
    buffer.AdvanceFrame();
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(buffer.Count(), 48u);
    // The ring wrapped: the newest frame sits in slot 0 again.
    for (int i = 0; i < 47; ++i) buffer.AdvanceFrame();
    // The first advance freed slot 0 for the waiting frame and made slot 1 the oldest. The 47
    // advances after it pass slots 1 to 47, which leaves the late frame.
    EXPECT_EQ(buffer.TryPeekFrame()->Slot, 0u);
}

TEST(YCbCrBuffer, WaitingWritersEndOnCancelAndOnDisposal) {
    MemoryVideoDevice device;
    YCbCrBuffer buffer(device, 2, 2);
    TestFrame frame(2, 2, 1, 1, 0);
    for (int i = 0; i < 48; ++i) buffer.TryWriteFrame(frame.planes);

    std::stop_source stop;
    std::thread cancelled([&] { EXPECT_THROW(buffer.WriteFrameAsync(frame.planes, stop.get_token()), kv::OperationCanceledException); });
    // The stop may arrive before or during the wait; the writer must throw in both cases, or the
    // join would hang.
    stop.request_stop();
    cancelled.join();

    std::thread disposed([&] { EXPECT_THROW(buffer.WriteFrameAsync(frame.planes), kv::InvalidOperationException); });
    std::this_thread::sleep_for(10ms);
    // No slot is ever freed here, so disposal is what has to wake the blocked writer, and with a
    // different exception type than cancellation.
    buffer.Dispose();
    disposed.join();
}

TEST(YCbCrBuffer, ClearEmptiesTheRing) {
    MemoryVideoDevice device;
    YCbCrBuffer buffer(device, 2, 2);
    TestFrame frame(2, 2, 1, 1, 0);
    for (int i = 0; i < 48; ++i) buffer.TryWriteFrame(frame.planes);
    buffer.Clear();
    EXPECT_EQ(buffer.Count(), 0u);
    EXPECT_FALSE(buffer.TryPeekFrame());
    // A full ring would refuse this write, so its success shows that Clear gave the slots back.
    EXPECT_TRUE(buffer.TryWriteFrame(frame.planes));
    EXPECT_EQ(buffer.TryPeekFrame()->Slot, 0u);
}

TEST(YCbCrBuffer, ChromaSizesAndPlaneShapes) {
    MemoryVideoDevice device;
    RecordedList commands;
    {
        // Odd width: the decoder's chroma plane is 3 wide, the buffer's 2; it is cropped, not resampled.
        YCbCrBuffer buffer(device, 5, 3);
        // Chroma sizes are halved and rounded down: 5 / 2 = 2 and 3 / 2 = 1.
        EXPECT_EQ(buffer.ChromaWidth(), 2u);
        EXPECT_EQ(buffer.ChromaHeight(), 1u);
        TestFrame frame(5, 3, 3, 2, 0);
        buffer.TryWriteFrame(frame.planes);
        buffer.CopyCurrentFrame(commands);
        auto t = buffer.GetTextures();
        EXPECT_EQ(MemoryVideoDevice::At(*t.Chroma, 0, 1, 0), 101);
        EXPECT_EQ(MemoryVideoDevice::At(*t.Luma, 0, 4, 2), 4 + 32);
    }
    {
        // Full-size chroma (4:4:4) takes every second sample of every second row.
        YCbCrBuffer buffer(device, 4, 4);
        TestFrame frame(4, 4, 4, 4, 0);
        buffer.TryWriteFrame(frame.planes);
        buffer.CopyCurrentFrame(commands);
        auto t = buffer.GetTextures();
        // Chroma texel (1, 1) comes from source sample (2, 2), hence 100 + 2 + 32 = 134.
        EXPECT_EQ(MemoryVideoDevice::At(*t.Chroma, 0, 1, 1), 100 + 2 + 32);
        EXPECT_EQ(MemoryVideoDevice::At(*t.Chroma, 1, 1, 0), 202);
    }
    {
        // A frame smaller than the buffer leaves the rest black instead of reading past its planes.
        YCbCrBuffer buffer(device, 4, 4);
        TestFrame frame(2, 2, 1, 1, 9);
        buffer.TryWriteFrame(frame.planes);
        buffer.CopyCurrentFrame(commands);
        auto t = buffer.GetTextures();
        EXPECT_EQ(MemoryVideoDevice::At(*t.Luma, 0, 1, 1), 9 + 1 + 16);
        // Column 3 lies past the frame's width of 2, and row 3 below lies past its height of 2;
        // both must read 0, not the 0xEE padding.
        EXPECT_EQ(MemoryVideoDevice::At(*t.Luma, 0, 3, 1), 0);
        EXPECT_EQ(MemoryVideoDevice::At(*t.Luma, 0, 0, 3), 0);
    }
    {
        YCbCrBuffer tiny(device, 1, 1);
        // Halving 1 would give 0, so the chroma size is held at one texel at least.
        EXPECT_EQ(tiny.ChromaWidth(), 1u);
    }
    EXPECT_THROW(YCbCrBuffer(device, 0, 4), kv::ArgumentOutOfRangeException);
    EXPECT_THROW(YCbCrBuffer(device, 4, YCbCrBuffer::MaxDimension + 1), kv::ArgumentOutOfRangeException);
}

TEST(YCbCrBuffer, OnTheGpuLayerCopiesAreRecordedAndPitchesHonoured) {
    // Rows are aligned to 64 bytes here while a luma row holds 6 samples, so source stride,
    // texture width and row pitch all differ.
    kv::platform::RecordingGraphicsDevice gpu({.RowPitchAlignment = 64});
    GpuVideoDevice device(gpu);
    YCbCrBuffer buffer(device, 6, 4);
    auto textures = buffer.GetTextures();
    auto& luma = GpuVideoDevice::Native(*textures.Luma);
    auto& chroma = GpuVideoDevice::Native(*textures.Chroma);
    EXPECT_EQ(GpuVideoDevice::Native(*textures.LumaStaging).ArrayLayers(), 48u);
    EXPECT_EQ(chroma.ArrayLayers(), 2u);

    TestFrame frame(6, 4, 3, 2, 1);
    ASSERT_TRUE(buffer.TryWriteFrame(frame.planes));
    auto list = gpu.ResourceFactory().CreateCommandList();
    list->Begin();
    buffer.CopyCurrentFrame(*list);
    list->End();
    // Three copies, matching the Y, Cb and Cr planes of the one frame.
    EXPECT_EQ(list->Commands().size(), 3u);
    gpu.SubmitCommands(*list);

    // Finds a texel through the device's own row pitch instead of the texture width, at one byte
    // per texel. The cast to int lets the result be compared with plain sums.
    auto at = [&](const kv::platform::Texture& t, std::uint32_t layer, std::uint32_t x, std::uint32_t y) {
        auto sub = t.CalculateSubresource(0, layer);
        return static_cast<int>(gpu.Contents(t, sub)[y * gpu.RowPitch(t, sub) + x]);
    };
    EXPECT_EQ(at(luma, 0, 5, 3), 1 + 5 + 48);
    EXPECT_EQ(at(chroma, 0, 2, 1), 101 + 2 + 16);
    EXPECT_EQ(at(chroma, 1, 0, 0), 201);
    buffer.Dispose();
    EXPECT_GT(gpu.PendingDisposals(), 0u); // released when the device is idle, after copies already recorded
}
