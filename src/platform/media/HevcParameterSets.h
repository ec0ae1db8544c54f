#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

extern "C" {
#include <libavcodec/codec_par.h>
}

namespace platform::media {

inline constexpr int kHevcSequenceParameterSet = 33;
inline constexpr int kHevcPictureParameterSet = 34;

// The NAL units of an HEVC stream's extra data: the parameter set arrays of a configuration
// record (MP4, Matroska) or the units after the start codes of a byte stream (MPEG-TS). None
// when the stream has no extra data or the record is cut short.
std::optional<std::vector<std::span<const uint8_t>>> HevcParameterSets(const AVCodecParameters& codec);

// The unit's type from its two-byte header, -1 for a unit too short to have one.
int HevcUnitType(std::span<const uint8_t> unit);

// True for an HEVC stream whose picture parameter sets, in the extra data, all code their
// pictures in wavefronts (entropy_coding_sync_enabled_flag): each row of blocks then starts
// from the one above it, and a decoder's slice threads decode the rows side by side.
bool HevcCodedInWavefronts(const AVCodecParameters& codec);

}  // namespace platform::media
