#pragma once

#include <cstdint>

#include "platform/media/Movie.h"

namespace quorvel_test {

// The frame count the way the program takes it: one step from time 0, then from time 1 one
// step per frame until the time turns negative.
inline int32_t CountFrames(platform::Movie& movie) {
  int32_t t = 0;
  int32_t d = 0;
  int32_t n = 0;
  if (!platform::NextInterestingVideoTimeMBS(movie, t, d)) return 0;
  t = t + 1;
  while (t > 0) {
    n = n + 1;
    if (!platform::NextInterestingVideoTimeMBS(movie, t, d)) return n;
  }
  return n;
}

}  // namespace quorvel_test
