#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/Ffmpeg.h"

namespace platform::media {

// Movie time: units per second chosen per movie so that every frame's start fits a 32-bit
// integer, 0 being where the first frame starts.
struct MovieClock {
  int32_t scale = 600;
  std::vector<int32_t> times;     // start of every frame, ascending, no repeats
  std::vector<uint32_t> frameOf;  // the frame-table index behind times[i]; empty: i itself
  int32_t lastDuration = 1;       // of the last frame, at least 1

  size_t FrameIndex(size_t i) const { return frameOf.empty() ? i : frameOf[i]; }
};

// Picks the scale: the stream's own units (the time base's denominator) when every start fits
// and the first frame lasts at least 2 units (so that time 1 still shows it), twice that when
// the first frame lasts exactly one unit, else 600 or the smallest of its doublings that keeps
// the frames apart. Frames that no fitting scale keeps apart share one time (the first is kept).
MovieClock ChooseMovieClock(const std::vector<int64_t>& starts, int64_t lastDuration,
                            Rational timeBase);

}  // namespace platform::media
