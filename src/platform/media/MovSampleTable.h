#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform::media {

// One sample of a QuickTime/MP4 track as its sample table lists it.
struct MovSample {
  int64_t offset = 0;            // file offset of its data
  uint32_t size = 0;             // bytes
  int32_t compositionOffset = 0;  // presentation time minus decoding time, media units
};

// The samples of the track with that ID, in decoding order, read from the file's movie box.
// FFmpeg's index of such a file holds decoding times only; the composition offsets here give
// the presentation times. Nothing when the file holds no such table (fragmented movies,
// compressed headers, damaged boxes) or when it lists more than maxSamples samples.
std::optional<std::vector<MovSample>> ReadMovSampleTable(const std::filesystem::path& file,
                                                         int trackId, size_t maxSamples);

// The same from a movie box's payload already in memory.
std::optional<std::vector<MovSample>> ParseMovieBox(const uint8_t* data, size_t size, int trackId,
                                                   size_t maxSamples);

}  // namespace platform::media
