// The process-wide map from codec id to FFmpeg decoder, filled as codecs are first asked for.
#pragma once

#include "media/FFmpeg.h"

#include <mutex>
#include <unordered_map>

namespace kv::media {

class DecoderCollection {
public:
    static DecoderCollection& Shared();
    // The decoder for `id`; an InvalidOperationException "Decoder '<id>' is missing." when FFmpeg has none.
    const AVCodec* Get(AVCodecID id);
    // The codec id as the enumeration names it ("AV_CODEC_ID_VORBIS").
    static std::string CodecIdName(AVCodecID id);

private:
    DecoderCollection() { decoders_.reserve(31); }

    std::mutex mutex_;
    std::unordered_map<int, const AVCodec*> decoders_;
};

} // namespace kv::media
