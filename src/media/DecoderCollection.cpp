/*
 * Asks FFmpeg for a decoder on the first request for a codec id and answers later ones from a map,
 * all under one mutex. A failed lookup throws before anything is stored, so the next request asks
 * FFmpeg again.
 */
#include "media/DecoderCollection.h"

#include <cctype>
#include <cstring>

namespace kv::media {

DecoderCollection& DecoderCollection::Shared() {
    static DecoderCollection collection;
    return collection;
}

std::string DecoderCollection::CodecIdName(AVCodecID id) {
    const char* name = avcodec_get_name(id);
    // An id FFmpeg does not know is shown as its number.
    if (!name || std::strcmp(name, "unknown_codec") == 0) return std::to_string(static_cast<int>(id));
    std::string text = "AV_CODEC_ID_";
    for (const char* c = name; *c; ++c) text += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return text;
}

const AVCodec* DecoderCollection::Get(AVCodecID id) {
    std::lock_guard lock(mutex_);
    auto it = decoders_.find(static_cast<int>(id));
    if (it != decoders_.end()) return it->second;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) throw InvalidOperationException("Decoder '" + CodecIdName(id) + "' is missing.");
    // The map does not own the codec, which is FFmpeg's static data.
    decoders_.emplace(static_cast<int>(id), codec);
    return codec;
}

} // namespace kv::media
