#include "platform/media/NonReferenceFrames.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::media {

namespace {

constexpr int kHevcSequenceParameterSet = 33;

// What the sequence parameter sets of the extra data say: none found, all with one temporal
// sub-layer, or at least one with more.
enum class SubLayers { Unknown, One, Several };

// An HEVC sequence parameter set: the NAL unit header (two bytes), then the parameter set's
// video parameter set id (4 bits) and sps_max_sub_layers_minus1 (3 bits).
SubLayers Join(SubLayers so_far, std::span<const uint8_t> nal) {
  if (nal.size() < 3 || ((nal[0] >> 1) & 0x3f) != kHevcSequenceParameterSet) return so_far;
  const int maxSubLayersMinus1 = (nal[2] >> 1) & 0x7;
  if (maxSubLayersMinus1 != 0 || so_far == SubLayers::Several) return SubLayers::Several;
  return SubLayers::One;
}

// The parameter set arrays of an HEVCDecoderConfigurationRecord (MP4 and Matroska).
SubLayers FromConfigurationRecord(std::span<const uint8_t> data) {
  constexpr size_t kArraysAt = 22;
  if (data.size() < kArraysAt + 1) return SubLayers::Unknown;
  SubLayers found = SubLayers::Unknown;
  size_t at = kArraysAt + 1;
  for (int array = 0, arrays = data[kArraysAt]; array < arrays; ++array) {
    if (data.size() - at < 3) return SubLayers::Unknown;
    const size_t units = (size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    for (size_t unit = 0; unit < units; ++unit) {
      if (data.size() - at < 2) return SubLayers::Unknown;
      const size_t length = (size_t{data[at]} << 8) | data[at + 1];
      at += 2;
      if (data.size() - at < length) return SubLayers::Unknown;
      found = Join(found, data.subspan(at, length));
      at += length;
    }
  }
  return found;
}

// NAL units after start codes (00 00 01), as MPEG-TS and raw streams carry them.
SubLayers FromByteStream(std::span<const uint8_t> data) {
  SubLayers found = SubLayers::Unknown;
  for (size_t i = 0; i + 3 < data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      found = Join(found, data.subspan(i + 3));
      i += 2;
    }
  }
  return found;
}

}  // namespace

bool DropsNonReferenceFrames(const AVCodecParameters& codec) {
  switch (codec.codec_id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
      return true;
    case AV_CODEC_ID_HEVC: {
      if (!codec.extradata || codec.extradata_size <= 0) return false;
      const std::span<const uint8_t> data(codec.extradata, static_cast<size_t>(codec.extradata_size));
      // A configuration record starts with its version, 1; a byte stream with a start code.
      const SubLayers layers = data[0] == 1 ? FromConfigurationRecord(data) : FromByteStream(data);
      return layers == SubLayers::One;
    }
    default:
      return false;
  }
}

}  // namespace platform::media
