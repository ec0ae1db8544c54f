#include "platform/media/MovieClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace platform::media {

namespace {

constexpr int64_t kMaxTime = std::numeric_limits<int32_t>::max();

// later - earlier without overflow: -1 when it is negative or beyond int64.
int64_t Span(int64_t earlier, int64_t later) {
  int64_t span = 0;
  return __builtin_sub_overflow(later, earlier, &span) || span < 0 ? -1 : span;
}

// delta stream units in movie units, rounded to the nearest; -1 when it does not fit 32 bits.
int64_t ToMovieUnits(int64_t delta, Rational timeBase, int64_t scale) {
  if (delta < 0) return -1;
  const int64_t units = av_rescale_rnd(delta, int64_t{timeBase.num} * scale, timeBase.den,
                                       AV_ROUND_NEAR_INF);
  return units >= 0 && units <= kMaxTime ? units : -1;
}

enum class Fit { Good, Crowded, TooLong };

Fit Judge(const std::vector<int64_t>& starts, Rational timeBase, int64_t scale) {
  if (ToMovieUnits(Span(starts.front(), starts.back()), timeBase, scale) < 0) return Fit::TooLong;
  if (starts.size() > 1 && ToMovieUnits(Span(starts[0], starts[1]), timeBase, scale) < 2)
    return Fit::Crowded;
  int64_t previous = 0;
  for (size_t i = 1; i < starts.size(); ++i) {
    const int64_t t = ToMovieUnits(Span(starts[0], starts[i]), timeBase, scale);
    if (t <= previous) return Fit::Crowded;
    previous = t;
  }
  return Fit::Good;
}

}  // namespace

MovieClock ChooseMovieClock(const std::vector<int64_t>& starts, int64_t lastDuration,
                            Rational timeBase) {
  if (starts.empty() || timeBase.num <= 0 || timeBase.den <= 0) Fail("time the movie: no frames");
  // Wrapped or corrupt times can span more than 64 bits hold; no clock tells such frames apart.
  if (Span(starts.front(), starts.back()) < 0) Fail("time the movie: its frame times are out of range");
  std::vector<int64_t> candidates{timeBase.den, int64_t{timeBase.den} * 2};
  for (int64_t s = 600; s <= kMaxTime; s *= 2) candidates.push_back(s);

  int64_t chosen = 0;
  int64_t fallback = 0;  // the finest scale that fits, should none keep the frames apart
  for (const int64_t scale : candidates) {
    if (scale > kMaxTime) continue;
    const Fit fit = Judge(starts, timeBase, scale);
    if (fit == Fit::Good) {
      chosen = scale;
      break;
    }
    if (fit == Fit::Crowded && scale >= 600) fallback = std::max(fallback, scale);
  }
  if (chosen == 0) chosen = fallback;
  if (chosen == 0) {
    // Longer than 600 units per second allow (about 41 days): as many units as still fit.
    const double seconds = static_cast<double>(Span(starts.front(), starts.back())) *
                           timeBase.num / timeBase.den;
    chosen = std::clamp<int64_t>(static_cast<int64_t>(std::floor(kMaxTime / seconds)), 1, 600);
  }

  MovieClock clock;
  clock.scale = static_cast<int32_t>(chosen);
  clock.times.reserve(starts.size());
  bool merged = false;
  for (size_t i = 0; i < starts.size(); ++i) {
    int64_t t = ToMovieUnits(Span(starts[0], starts[i]), timeBase, chosen);
    if (t < 0) t = kMaxTime;
    if (!clock.times.empty() && t <= clock.times.back()) {
      if (!merged) {
        clock.frameOf.resize(i);
        for (size_t k = 0; k < i; ++k) clock.frameOf[k] = static_cast<uint32_t>(k);
        merged = true;
      }
      continue;
    }
    clock.times.push_back(static_cast<int32_t>(t));
    if (merged) clock.frameOf.push_back(static_cast<uint32_t>(i));
  }
  const int64_t last = ToMovieUnits(lastDuration, timeBase, chosen);
  clock.lastDuration = static_cast<int32_t>(std::clamp<int64_t>(last < 0 ? kMaxTime : last, 1, kMaxTime));
  return clock;
}

}  // namespace platform::media
