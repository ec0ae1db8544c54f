#pragma once

extern "C" {
#include <libavcodec/codec_par.h>
}

namespace platform::media {

// True when the frames the stream marks as not referred to are referred to by no other frame,
// so that a decoder may pass them over (AVDISCARD_NONREF) without changing any other frame.
// HEVC marks pictures only per temporal sub-layer: a sub-layer non-reference picture may still
// be referred to by a picture of a higher sub-layer, so its marks hold only for a stream whose
// parameter sets, in the codec's extra data, all declare a single sub-layer.
bool DropsNonReferenceFrames(const AVCodecParameters& codec);

}  // namespace platform::media
