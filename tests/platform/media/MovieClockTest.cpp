#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/media/MovieClock.h"

namespace {

using platform::media::ChooseMovieClock;
using platform::media::MovieClock;
using platform::media::Rational;

std::vector<int64_t> Evenly(int64_t first, int64_t step, int count) {
  std::vector<int64_t> starts;
  for (int i = 0; i < count; ++i) starts.push_back(first + step * i);
  return starts;
}

TEST(MovieClock, KeepsTheStreamsUnitsWhenEveryStartFits) {
  const MovieClock clock = ChooseMovieClock(Evenly(7000, 512, 100), 512, Rational{1, 15360});
  EXPECT_EQ(clock.scale, 15360);
  ASSERT_EQ(clock.times.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(clock.times[static_cast<size_t>(i)], 512 * i);
  EXPECT_EQ(clock.lastDuration, 512);
  EXPECT_TRUE(clock.frameOf.empty());
}

TEST(MovieClock, ATimeBaseWithANumeratorCountsInItsDenominator) {
  const MovieClock clock = ChooseMovieClock(Evenly(0, 1, 50), 1, Rational{1001, 30000});
  EXPECT_EQ(clock.scale, 30000);
  EXPECT_EQ(clock.times.back(), 49 * 1001);
}

TEST(MovieClock, OneUnitFramesGetTwiceTheUnitsSoThatTimeOneShowsTheFirstFrame) {
  const MovieClock clock = ChooseMovieClock(Evenly(0, 1, 30), 1, Rational{1, 25});
  EXPECT_EQ(clock.scale, 50);
  EXPECT_EQ(clock.times[1], 2);
  EXPECT_EQ(clock.times.back(), 58);
  EXPECT_EQ(clock.lastDuration, 2);
}

TEST(MovieClock, ADayAtNinetyThousandUnitsFallsBackTo600) {
  const MovieClock clock =
      ChooseMovieClock({3600, 3600 + int64_t{86400} * 90000}, 3600, Rational{1, 90000});
  EXPECT_EQ(clock.scale, 600);
  EXPECT_EQ(clock.times, (std::vector<int32_t>{0, 86400 * 600}));
  EXPECT_EQ(clock.lastDuration, 24);
}

TEST(MovieClock, MonthsLongMoviesStillFit) {
  const int64_t sixtyDays = int64_t{60} * 86400 * 90000;
  const MovieClock clock = ChooseMovieClock({0, sixtyDays / 2, sixtyDays}, 3000, Rational{1, 90000});
  EXPECT_LT(clock.scale, 600);
  EXPECT_GT(clock.scale, 0);
  ASSERT_EQ(clock.times.size(), 3u);
  EXPECT_GT(clock.times[2], clock.times[1]);
  EXPECT_LE(clock.times[2], std::numeric_limits<int32_t>::max());
}

TEST(MovieClock, FastFramesGetFineEnoughUnitsToStayApart) {
  // A thousand frames a second for four minutes, in units of 100 ns: too long for the
  // stream's units, too fast for 600 a second.
  const MovieClock clock = ChooseMovieClock(Evenly(0, 10000, 240 * 1000), 10000, Rational{1, 10000000});
  EXPECT_EQ(clock.scale, 2400);
  ASSERT_EQ(clock.times.size(), 240u * 1000);
  EXPECT_GE(clock.times[1], 2);
  for (size_t i = 1; i < clock.times.size(); ++i) ASSERT_GT(clock.times[i], clock.times[i - 1]);
}

TEST(MovieClock, FramesNoScaleKeepsApartShareATime) {
  // Nanosecond-apart frames in a movie of 40 days: some frames must share a time; the first
  // of each group stands for it.
  const int64_t fortyDays = int64_t{40} * 86400 * 1000000000;
  const std::vector<int64_t> starts{0, 1, 2, 1000000000, fortyDays};
  const MovieClock clock = ChooseMovieClock(starts, 1, Rational{1, 1000000000});
  ASSERT_EQ(clock.times.size(), 3u);
  EXPECT_EQ(clock.times[0], 0);
  ASSERT_EQ(clock.frameOf.size(), 3u);
  EXPECT_EQ(clock.frameOf[0], 0u);
  EXPECT_EQ(clock.frameOf[1], 3u);
  EXPECT_EQ(clock.frameOf[2], 4u);
}

TEST(MovieClock, TimesNearTheEndsOfSixtyFourBits) {
  // Near the top without wrapping: an ordinary movie that merely starts late.
  const int64_t top = std::numeric_limits<int64_t>::max();
  const MovieClock late = ChooseMovieClock({top - 120, top - 80, top - 40}, 40, Rational{1, 1000});
  EXPECT_EQ(late.scale, 1000);
  EXPECT_EQ(late.times, (std::vector<int32_t>{0, 40, 80}));
  // Wrapped past the top: the times span more than 64 bits can hold, which no clock can time.
  const int64_t bottom = std::numeric_limits<int64_t>::min() + 1;
  EXPECT_THROW(ChooseMovieClock({bottom, bottom + 40, top - 40}, 40, Rational{1, 1000}),
               platform::media::MediaError);
  EXPECT_THROW(ChooseMovieClock({-top / 2 - 40, top / 2 + 40}, 40, Rational{1, 1000}),
               platform::media::MediaError);
  // Half of the range each way still fits in 64 bits: times from sound arithmetic, ascending.
  const MovieClock wide = ChooseMovieClock({-top / 2, 0, top / 2}, 40, Rational{1, 1000});
  ASSERT_FALSE(wide.times.empty());
  EXPECT_EQ(wide.times.front(), 0);
  for (size_t i = 1; i < wide.times.size(); ++i) EXPECT_GT(wide.times[i], wide.times[i - 1]);
}

TEST(MovieClock, OneFrameMovie) {
  const MovieClock clock = ChooseMovieClock({42}, 100, Rational{1, 1000});
  EXPECT_EQ(clock.scale, 1000);
  EXPECT_EQ(clock.times, std::vector<int32_t>{0});
  EXPECT_EQ(clock.lastDuration, 100);
}

}  // namespace
