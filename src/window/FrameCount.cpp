#include "window/FrameCount.h"

#include <limits>

int32_t CountVideoFrames(platform::Movie& m, const std::function<void()>& eachStep) {
  int32_t t = 0;
  int32_t d = 0;
  int32_t n = 0;
  if (!platform::NextInterestingVideoTimeMBS(m, t, d)) return 0;
  // Step from just after the first frame's start; a start at the very end of the time range
  // has no later time to step from.
  if (t < std::numeric_limits<int32_t>::max()) t = t + 1;
  while (t > 0) {
    if (eachStep) eachStep();
    n = n + 1;
    if (!platform::NextInterestingVideoTimeMBS(m, t, d)) return n;
  }
  return n;
}
