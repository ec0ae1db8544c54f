#include "platform/media/NonReferenceFrames.h"

#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/HevcParameterSets.h"

namespace platform::media {

namespace {

// An HEVC sequence parameter set: the unit header (two bytes), then the parameter set's video
// parameter set id (4 bits) and sps_max_sub_layers_minus1 (3 bits). True when every one found
// declares a single temporal sub-layer, and one is found.
bool OneSubLayer(const std::vector<std::span<const uint8_t>>& units) {
  bool found = false;
  for (const std::span<const uint8_t> unit : units) {
    if (HevcUnitType(unit) != kHevcSequenceParameterSet) continue;
    if (unit.size() < 3 || ((unit[2] >> 1) & 0x7) != 0) return false;
    found = true;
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
      const auto units = HevcParameterSets(codec);
      return units && OneSubLayer(*units);
    }
    default:
      return false;
  }
}

}  // namespace platform::media
