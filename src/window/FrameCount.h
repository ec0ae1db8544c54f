#pragma once

#include <cstdint>
#include <functional>

#include "platform/media/Movie.h"

// The number of video frames the movie list shows: one step from time 0 to the first frame,
// then, from just after its start, one step per frame until the movie reports its end. A step
// that fails ends the count and is counted; a movie whose first step fails has 0 frames.
// eachStep, when given, runs before every step after the first (the window's yield point).
int32_t CountVideoFrames(platform::Movie& m, const std::function<void()>& eachStep = {});
