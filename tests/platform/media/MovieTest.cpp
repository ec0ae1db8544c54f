/*
 * Opens movies made by ffmpeg and checks their frame counts, times, sizes and pictures through the
 * platform's movie calls. Each frame's flat colour names its number, so most tests first collect
 * the start times by stepping through the movie, then ask for pictures at chosen times and read
 * the frame numbers back. Times are whole units of the movie's own scale, and a negative time
 * marks the end. Further tests walk a movie as a contact sheet does, turn or shrink its pictures,
 * and feed in damaged files or files that are no movie.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>

#include "platform/core/FolderItem.h"
#include "platform/core/Runner.h"
#include "platform/graphics/Picture.h"
#include "platform/media/Movie.h"
#include "support/FramePictures.h"
#include "support/MovieFixtures.h"
#include "support/TempFolder.h"
#include "window/FrameCount.h"

namespace {

using quorvel_test::FrameOf;
using quorvel_test::MediaFixture;
using quorvel_test::MediaRecipe;
using platform::FolderItem;
using platform::Movie;

std::shared_ptr<Movie> Open(const std::filesystem::path& file) {
  // Gives null for a file that is no movie, which the tests of bad files rely on.
  return platform::OpenEditableMovie(FolderItem(file));
}

bool IsMovie(const std::filesystem::path& file) {
  return platform::IsMovieFileMBS(FolderItem(file));
}

// Every frame's start: the first from time 0, then stepping on from time 1.
std::vector<int32_t> StartTimes(Movie& movie) {
  std::vector<int32_t> times;
  int32_t t = 0;
  int32_t d = 0;
  // A step from time 0 finds the frame that starts there, not the one after it.
  EXPECT_TRUE(platform::NextInterestingVideoTimeMBS(movie, t, d));
  times.push_back(t);
  // Stepping from 0 again would list the first frame twice. Time 1 lies inside that frame as long
  // as it lasts two units or more. The loop tests the sign of t as well, because the call still
  // returns true when it runs past the last frame.
  t = 1;
  while (platform::NextInterestingVideoTimeMBS(movie, t, d) && t >= 0) times.push_back(t);
  return times;
}

// The frame number shown at the time; -2 when there is no picture.
int FrameAt(Movie& movie, double time) {
  const std::shared_ptr<platform::Picture> picture = platform::MoviePictureFramesMBS(movie, time);
  // No frame has the number -2, so a missing picture can't pass for one.
  return picture ? FrameOf(picture->Image()) : -2;
}

// ---------------------------------------------------------------------------------------------
// Every container the program takes, each with its codec.

class EveryContainer : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    movie_ = Open(MediaFixture(GetParam()));
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the bodies use
    // movie_ without a null check.
    ASSERT_NE(movie_, nullptr);
    frames_ = MediaRecipe(GetParam()).frames;
  }
  // GoogleTest builds a new fixture object for each test, so one test's requests leave no state in
  // the movie another test uses.
  std::shared_ptr<Movie> movie_;
  int frames_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Fixtures, EveryContainer,
                         testing::Values("ffv1.avi", "png.mov", "qtrle.mov", "h264.mp4", "h264.mov",
                                         "h264.mkv", "h264.ts", "opengop.mp4", "opengop.ts", "raw.h264", "mpeg1.mpg",
                                         "offset.mp4", "faststart.mp4", "vfr.mp4", "vfr.mkv",
                                         "long.mp4"),
                         [](const testing::TestParamInfo<std::string>& fixture) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so h264.mp4 becomes h264_mp4. The extension has to stay in: without
                           // it h264.mp4, h264.mov, h264.mkv and h264.ts would share one name,
                           // which GoogleTest refuses.
                           std::string name = fixture.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST_P(EveryContainer, IsAMovieThatStepsFromFrameToFrame) {
  EXPECT_TRUE(IsMovie(MediaFixture(GetParam())));
  EXPECT_EQ(movie_->BaseMovieWidth(), 64);
  EXPECT_EQ(movie_->BaseMovieHeight(), 48);
  EXPECT_EQ(CountVideoFrames(*movie_), frames_);
  EXPECT_EQ(movie_->FrameCount(), frames_);

  int32_t t = 0;
  int32_t d = 0;
  // The step reports two things: t becomes the start of the frame found and d its duration.
  // StartTimes below works on variables of its own, so d still holds the first frame's duration
  // when it is compared.
  ASSERT_TRUE(platform::NextInterestingVideoTimeMBS(*movie_, t, d));
  EXPECT_EQ(t, 0) << "time 0 is where the first frame starts";
  const std::vector<int32_t> times = StartTimes(*movie_);
  ASSERT_EQ(times.size(), static_cast<size_t>(frames_));
  EXPECT_GE(times[1], 2) << "time 1 must still show the first frame";
  EXPECT_EQ(d, times[1] - times[0]) << "duration of the first frame";
  for (size_t i = 0; i + 1 < times.size(); ++i) {
    ASSERT_LT(times[i], times[i + 1]);
    if (i > 0) {  // from time 0 a step finds the first frame itself
      t = times[i];
      ASSERT_TRUE(platform::NextInterestingVideoTimeMBS(*movie_, t, d));
      EXPECT_EQ(t, times[i + 1]) << "from the start of frame " << i;
      // The step went from frame i to frame i + 1, so d belongs to i + 1 and is the distance to
      // the start of i + 2. The last frame has no next start to measure against, hence only the
      // check that its duration is positive.
      if (i + 2 < times.size()) EXPECT_EQ(d, times[i + 2] - times[i + 1]) << "duration of " << i + 1;
      else EXPECT_GT(d, 0) << "duration of the last frame";
    }
    // For frame 0 this is never time 0, from which a step would find frame 0 again: with the
    // shortest allowed first frame, from 0 to 2, the midpoint is 1.
    t = times[i] + (times[i + 1] - times[i]) / 2;
    ASSERT_TRUE(platform::NextInterestingVideoTimeMBS(*movie_, t, d));
    EXPECT_EQ(t, times[i + 1]) << "from inside frame " << i;
  }
  t = times.back();
  // The end shows in the sign of t, not in the return value, which stays true. Callers that look
  // only at the return value would loop on.
  ASSERT_TRUE(platform::NextInterestingVideoTimeMBS(*movie_, t, d));
  EXPECT_LT(t, 0) << "past the last frame";
  // The largest time there is must also give the end mark, with no wrap-around on the way.
  t = INT32_MAX;
  ASSERT_TRUE(platform::NextInterestingVideoTimeMBS(*movie_, t, d));
  EXPECT_LT(t, 0);
}

TEST_P(EveryContainer, ShowsTheFrameThatStartsAtOrBeforeEachTime) {
  const std::vector<int32_t> times = StartTimes(*movie_);
  ASSERT_EQ(times.size(), static_cast<size_t>(frames_));
  EXPECT_EQ(FrameAt(*movie_, 1), 0) << "time 1 shows the first frame";
  for (size_t i = 0; i < times.size(); ++i) {
    EXPECT_EQ(FrameAt(*movie_, times[i]), static_cast<int>(i)) << "at the start of frame " << i;
    if (i + 1 < times.size()) {
      EXPECT_EQ(FrameAt(*movie_, (times[i] + times[i + 1]) / 2), static_cast<int>(i))
          << "inside frame " << i;
      // A frame's span excludes its end: one unit before the next start still belongs to frame i,
      // while the next start itself belongs to i + 1.
      EXPECT_EQ(FrameAt(*movie_, times[i + 1] - 1), static_cast<int>(i))
          << "at the end of frame " << i;
    }
  }
  // The last frame stays on show however far past its start the time lies; only a time before 0
  // gives no picture.
  EXPECT_EQ(FrameAt(*movie_, times.back() + 1000.0), frames_ - 1) << "after the last start";
  EXPECT_EQ(FrameAt(*movie_, -1), -2) << "before the movie";

  // In any order: long jumps both ways, neighbours, the ends, then all frames shuffled.
  const int last = frames_ - 1;
  // The order mixes the cases a decoder handles differently: going back, which needs an earlier
  // point to restart from, going on to the next frame, and asking for the same frame from
  // different directions. Index 3 needs a movie of at least four frames.
  std::vector<int> order{last, 0, last / 2, last / 2 + 1, 3, last - 1, 1, last};
  std::vector<int> shuffled(times.size());
  for (size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = static_cast<int>(i);
  // The fixed seed repeats the same shuffle on each run with the same library, so a failing order
  // can be run again.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  order.insert(order.end(), shuffled.begin(), shuffled.end());
  for (const int frame : order)
    EXPECT_EQ(FrameAt(*movie_, times[static_cast<size_t>(frame)]), frame) << "in any order";
}

TEST_P(EveryContainer, GrabsASheetTheWayTheProgramDoes) {
  // The program's walk: targets trunc(count / n * (i - 1)); from time 1, step forward to each
  // target, then take the picture at the time reached.
  const int32_t count = CountVideoFrames(*movie_);
  for (const int cells : {24, 5}) {
    int32_t t = 1;
    int32_t d = 0;
    int32_t k = 0;
    for (int i = 1; i <= cells; ++i) {
      // The fraction is cut off only after multiplying. With 40 frames in 24 cells a cell advances
      // 1.67 frames, so cell 3 wants frame 3 (3.33 cut); a whole-number step of 1 would give frame
      // 2.
      const auto target = static_cast<int32_t>(static_cast<double>(count) / cells * (i - 1));
      // k is the number of the frame that t lies in. Neither is reset between cells, so the walk
      // only moves forward, and a cell whose target equals the one before takes no step.
      while (k < target) {
        ASSERT_TRUE(platform::NextInterestingVideoTimeMBS(*movie_, t, d));
        ++k;
        ASSERT_GE(t, 0) << "the movie ended early";
      }
      movie_->TimeMBS(t);
      EXPECT_EQ(movie_->TimeValue(), t);
      const std::shared_ptr<platform::Picture> picture = platform::MoviePictureFramesMBS(*movie_, t);
      ASSERT_NE(picture, nullptr) << "cell " << i;
      // The picture is read through its bitmap copy, so this also checks that the copy shows the
      // same frame.
      EXPECT_EQ(FrameOf(picture->BitmapMBS()->Image()), target) << cells << " cells, cell " << i;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Longer walks: the frames decoded ahead of the walk on other threads must be exactly the ones
// asked for.

TEST(MovieSheet, EveryCellShowsItsFrameForManyGridSizes) {
  const std::shared_ptr<Movie> movie = Open(MediaFixture("long.mp4"));
  ASSERT_NE(movie, nullptr);
  const int32_t count = CountVideoFrames(*movie);
  ASSERT_EQ(count, 120);
  // 200 cells are more than the 120 frames, so neighbours share a frame: at 0.6 frames a cell,
  // cells 1 and 2 show frame 0 and cell 3 shows frame 1. The grid of 24 comes again at the end,
  // after walks with other strides on the same movie.
  for (const int cells : {24, 7, 1, 2, 60, 119, 200, 24}) {
    int32_t t = 1;
    int32_t d = 0;
    int32_t k = 0;
    for (int i = 1; i <= cells; ++i) {
      const auto target = static_cast<int32_t>(static_cast<double>(count) / cells * (i - 1));
      while (k < target) {
        ASSERT_TRUE(platform::NextInterestingVideoTimeMBS(*movie, t, d));
        ++k;
      }
      movie->TimeMBS(t);
      // The seconds compare as whole numbers: frame 59 still falls in second 1 and frame 60 opens
      // second 2. Cell 1 sits at time 1, a fraction of a second that is cut to 0.
      EXPECT_EQ(FrameAt(*movie, t), target) << cells << " cells, cell " << i;
      // 30 frames per second: the seconds of the time shown under the cell.
      EXPECT_EQ(static_cast<int>(static_cast<double>(movie->TimeValue()) / movie->TimeScale()),
                target / 30);
    }
  }
}

TEST(MovieSheet, GuessedWalksThatChangeCourseStillGetTheirFrames) {
  const std::shared_ptr<Movie> movie = Open(MediaFixture("long.mp4"));
  ASSERT_NE(movie, nullptr);
  // StartTimes only steps and asks for no picture, so the first picture request on this movie is
  // the one for frame 0 below.
  const std::vector<int32_t> times = StartTimes(*movie);
  ASSERT_EQ(times.size(), 120u);
  // Even steps (which the layer fetches ahead), then a change of stride, a jump back and a
  // step to a frame the guess did not hold.
  for (const int frame : {0, 10, 20, 30, 40, 47, 54, 61, 5, 15, 25, 26, 27, 100, 110, 119, 0})
    EXPECT_EQ(FrameAt(*movie, times[static_cast<size_t>(frame)]), frame);
}

TEST(MovieSheet, TwoMoviesOpenAtOnceKeepTheirOwnFrames) {
  const std::shared_ptr<Movie> a = Open(MediaFixture("long.mp4"));
  const std::shared_ptr<Movie> b = Open(MediaFixture("h264.mov"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const std::vector<int32_t> ta = StartTimes(*a);
  const std::vector<int32_t> tb = StartTimes(*b);
  // The requests alternate between the movies, and from the second round on they want different
  // frames: 9 from one and 3 from the other. A frame handed to the wrong movie would show. The
  // highest are 117 of 120 and 39 of 40.
  for (int i = 0; i < 40; i += 3) {
    EXPECT_EQ(FrameAt(*a, ta[static_cast<size_t>(i) * 3]), i * 3);
    EXPECT_EQ(FrameAt(*b, tb[static_cast<size_t>(i)]), i);
  }
}

// ---------------------------------------------------------------------------------------------
// Natural size: sample aspect ratio and rotation applied; pictures come at that size, upright.

TEST(MovieGeometry, PicturesComeUprightAtTheNaturalSize) {
  struct Case {
    std::string fixture;
    int width;
    int height;
  };
  // A quarter turn swaps the sides, 64 x 48 to 48 x 64. The anamorphic movie has pixels that
  // aren't square, so its width comes out at 128 while the height stays 48.
  for (const Case& c : {Case{"marked.mov", 64, 48}, Case{"rotated.mov", 48, 64},
                        Case{"anamorphic.mkv", 128, 48}}) {
    SCOPED_TRACE(c.fixture);
    const std::shared_ptr<Movie> movie = Open(MediaFixture(c.fixture));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->BaseMovieWidth(), c.width);
    EXPECT_EQ(movie->BaseMovieHeight(), c.height);
    const std::vector<int32_t> times = StartTimes(*movie);
    // The checked access throws when the movie has fewer than four frames, where plain indexing
    // would read past the end.
    const auto picture = platform::MoviePictureFramesMBS(*movie, times.at(3));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), c.width);
    EXPECT_EQ(picture->Height(), c.height);
    EXPECT_EQ(picture->Image().format(), QImage::Format_RGB32);
    EXPECT_EQ(FrameOf(picture->Image()), 3);
  }
}

TEST(MovieGeometry, RotatedMovieShowsItsTopLeftCornerWhereTheRotationPutsIt) {
  // The stream's display matrix says 90 degrees counter-clockwise (as ffprobe reports it):
  // the frame's top-left corner ends up at the bottom left.
  const std::shared_ptr<Movie> plain = Open(MediaFixture("marked.mov"));
  const std::shared_ptr<Movie> turned = Open(MediaFixture("rotated.mov"));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(turned, nullptr);
  const QImage upright = platform::MoviePictureFramesMBS(*plain, 1)->Image();
  // Sampling two pixels in from the edge keeps clear of the border itself. The opposite corner
  // must not be marked, or a picture that is white all over would pass.
  EXPECT_TRUE(quorvel_test::IsMarker(quorvel_test::ColorOf(upright.pixel(2, 2))));
  EXPECT_FALSE(quorvel_test::IsMarker(quorvel_test::ColorOf(upright.pixel(61, 45))));
  const QImage image = platform::MoviePictureFramesMBS(*turned, 1)->Image();
  ASSERT_EQ(image.size(), QSize(48, 64));
  // A counter-clockwise quarter turn of a 64 x 48 picture takes (x, y) to (y, 63 - x), so the
  // marker pixel (2, 2) lands at (2, 61). The three other corners are ruled out below: a clockwise
  // turn would put the marker near (45, 2), and a half turn or a mirror image would not match
  // either.
  EXPECT_TRUE(quorvel_test::IsMarker(quorvel_test::ColorOf(image.pixel(2, 61))));
  EXPECT_FALSE(quorvel_test::IsMarker(quorvel_test::ColorOf(image.pixel(2, 2))));
  EXPECT_FALSE(quorvel_test::IsMarker(quorvel_test::ColorOf(image.pixel(45, 2))));
  EXPECT_FALSE(quorvel_test::IsMarker(quorvel_test::ColorOf(image.pixel(45, 61))));
}

TEST(MovieFrames, MotionJpegOfEverySizeKeepsEveryFrame) {
  // Pictures are checked at load from their first bytes; the decoder refuses a large picture cut
  // too short, which must not make it count as damaged.
  for (const char* name : {"mjpeg-1080.mov", "mjpeg-1080.avi", "mjpeg-2k.mov"}) {
    SCOPED_TRACE(name);
    quorvel_test::MovieRecipe recipe;
    recipe.fileName = name;
    recipe.frames = 4;
    // The size follows from the file name: "2k" means 2048 x 2048 and anything else 1920 x 1080. A
    // name added to the list is measured by the same rule.
    recipe.width = std::string(name).find("2k") != std::string::npos ? 2048 : 1920;
    recipe.height = recipe.width == 2048 ? 2048 : 1080;
    recipe.outputArguments = {"-c:v", "mjpeg", "-q:v", "2"};
    const std::shared_ptr<Movie> movie = Open(quorvel_test::CachedMovie(recipe));
    ASSERT_NE(movie, nullptr);
    const std::vector<int32_t> times = StartTimes(*movie);
    ASSERT_EQ(times.size(), 4u);
    // The last frame comes first, so the movie is asked to jump ahead and then back rather than to
    // play in order.
    for (const int frame : {3, 0}) {
      const auto picture = platform::MoviePictureFramesMBS(*movie, times[static_cast<size_t>(frame)]);
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(FrameOf(picture->Image()), frame);
    }
  }
}

TEST(MovieGeometry, HugeFramesComeAtTheSizeTheyAreDrawnAt) {
  // A picture of the display size (67 MB here) would take more memory than decoding the frame:
  // given the size the caller draws at, the frames come at that size, each the right frame.
  struct Case {
    std::string name;
    std::vector<std::string> remux;
    QSize display;
  };
  // The second movie gets its rotation in a separate copying pass, so the coded frames stay 4160 x
  // 4040 while the display size has its sides swapped.
  for (const Case& c : {Case{"huge.avi", {}, QSize(4160, 4040)},
                        Case{"huge-turned.mov", {"-metadata:s:v:0", "rotate=90"}, QSize(4040, 4160)}}) {
    SCOPED_TRACE(c.name);
    quorvel_test::MovieRecipe recipe;
    recipe.fileName = c.name;
    recipe.frames = 3;
    recipe.width = 4160;
    recipe.height = 4040;
    recipe.outputArguments = {"-c:v", "mjpeg", "-q:v", "4"};
    recipe.remuxArguments = c.remux;
    const std::shared_ptr<Movie> movie = Open(quorvel_test::CachedMovie(recipe));
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(QSize(movie->BaseMovieWidth(), movie->BaseMovieHeight()), c.display);
    const std::vector<int32_t> times = StartTimes(*movie);
    ASSERT_EQ(times.size(), 3u);
    // Qt fits the size into 321 x 266 and drops fractions. The height is the limit in both cases:
    // 4160 x 4040 gives 273 x 266, and the turned 4040 x 4160 gives 258 x 266. The drawn size is
    // thus measured on the picture after its rotation.
    const QSize drawn = c.display.scaled(321, 266, Qt::KeepAspectRatio);
    movie->SetDrawnSize(drawn.width(), drawn.height());
    // One call of SetDrawnSize holds for all three requests, in an order that also goes back.
    // Frame 1 comes last and is asked for again at full size below.
    for (const int frame : {0, 2, 1}) {
      const auto picture = platform::MoviePictureFramesMBS(*movie, times[static_cast<size_t>(frame)]);
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->Image().size(), drawn);
      EXPECT_EQ(FrameOf(picture->Image()), frame);
    }
    // Without it, the display size again, for the frame asked last too.
    movie->SetDrawnSize(0, 0);
    // A small picture of this frame was handed out a moment ago, so one kept from then must not be
    // returned here.
    const auto whole = platform::MoviePictureFramesMBS(*movie, times[1]);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->Image().size(), c.display);
    EXPECT_EQ(FrameOf(whole->Image()), 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Movie time.

TEST(MovieTime, UnitsPerSecondKeepEveryFrameTimeInThirtyTwoBits) {
  // lastTime is where the last frame starts, not where the movie ends. The AVI has 30 frames of 2
  // units, so its last start is 29 * 2 = 58. For the day-long MP4, 86400 * 48000 is 4,147,200,000,
  // above the 32-bit limit of 2,147,483,647, while 86400 * 600 is 51,840,000.
  struct Case {
    std::string fixture;
    int32_t scale;
    int32_t lastTime;
  };
  const std::vector<Case> cases{
      // AVI counts in frames (10 a second); the first frame must last two units so that time
      // 1 still shows it.
      {"ffv1.avi", 20, 29 * 2},
      {"scale600.mov", 600, 29 * 60},
      {"mpeg1.mpg", 90000, 39 * 3600},
      // A day at 48000 units a second does not fit 32 bits: 600 a second do.
      {"day.mp4", 600, 86400 * 600},
      {"day.mkv", 1000, 86400 * 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::shared_ptr<Movie> movie = Open(MediaFixture(c.fixture));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->TimeScale(), c.scale);
    const std::vector<int32_t> times = StartTimes(*movie);
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front(), 0);
    EXPECT_EQ(times.back(), c.lastTime);
    // The starts number the frames from 0, so the last start must show the frame numbered one less
    // than their count.
    EXPECT_EQ(FrameAt(*movie, times.back()), static_cast<int>(times.size()) - 1);
  }
}

TEST(MovieTime, StreamTimeBaseIsKeptWhenItFits) {
  const std::shared_ptr<Movie> movie = Open(MediaFixture("h264.mp4"));
  ASSERT_NE(movie, nullptr);
  const std::vector<int32_t> times = StartTimes(*movie);
  const int32_t step = times[1] - times[0];
  // Ten steps must fill one second exactly. If a frame lasts 1024 units, for example, the scale
  // has to be 10240.
  EXPECT_EQ(movie->TimeScale(), step * 10) << "10 frames a second, in the stream's own units";
  // Exact multiples leave no room for rounding, which would creep in if the times were converted
  // to another scale.
  for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], step * static_cast<int32_t>(i));
}

TEST(MovieTime, TimeZeroIsTheFirstFrameWhateverTheStreamStartsAt) {
  const std::shared_ptr<Movie> late = Open(MediaFixture("offset.mp4"));
  const std::shared_ptr<Movie> early = Open(MediaFixture("h264.mp4"));
  ASSERT_NE(late, nullptr);
  ASSERT_NE(early, nullptr);
  // Both lists must agree start for start, so the stream's own first time has to be taken off each
  // frame and not just the first.
  EXPECT_EQ(StartTimes(*late), StartTimes(*early));
  EXPECT_EQ(FrameAt(*late, 1), 0);
}

TEST(MovieTime, VariableFrameTimesFollowTheFrames) {
  const std::vector<double> seconds = quorvel_test::VariableFrameSeconds();
  for (const std::string name : {"vfr.mp4", "vfr.mkv"}) {
    SCOPED_TRACE(name);
    const std::shared_ptr<Movie> movie = Open(MediaFixture(name));
    ASSERT_NE(movie, nullptr);
    const std::vector<int32_t> times = StartTimes(*movie);
    ASSERT_EQ(times.size(), seconds.size());
    // The tolerance is a millisecond because a container that counts in milliseconds, as Matroska
    // files commonly do, rounds a start by up to half of one.
    for (size_t i = 0; i < times.size(); ++i)
      EXPECT_NEAR(static_cast<double>(times[i]) / movie->TimeScale(), seconds[i], 0.001) << i;
  }
}

TEST(MovieTime, CurrentTimeIsWhatWasSet) {
  const std::shared_ptr<Movie> movie = Open(MediaFixture("day.mp4"));
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->TimeValue(), 0);
  // This is the start of the third and last frame, number 2. Setting the time must neither round
  // it nor move it, and one unit earlier still belongs to frame 1.
  movie->TimeMBS(86400 * 600);
  EXPECT_EQ(movie->TimeValue(), 86400 * 600);
  EXPECT_EQ(static_cast<int>(static_cast<double>(movie->TimeValue()) / movie->TimeScale()), 86400);
  EXPECT_EQ(FrameAt(*movie, movie->TimeValue()), 2);
  EXPECT_EQ(FrameAt(*movie, movie->TimeValue() - 1), 1);
}

// ---------------------------------------------------------------------------------------------
// Files that are no movie, or damaged ones.

class BadFiles : public testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path file = folder_.Path() / name;
    quorvel_test::WriteBytes(file, bytes);
    return file;
  }
  std::string Bytes(const std::string& fixture) { return quorvel_test::ReadBytes(MediaFixture(fixture)); }
  // GoogleTest makes the fixture anew for each test, so two tests can each write their own
  // cut.mp4. Objects local to a test body, open movies among them, are destroyed before this
  // member.
  quorvel_test::TempFolder folder_;
};

TEST_F(BadFiles, AreNoMoviesAndDoNotOpen) {
  std::mt19937 random(11);
  std::string noise(20000, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xff);
  const std::string mp4 = Bytes("h264.mp4");  // its index comes last
  QImage picture(32, 24, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const std::filesystem::path png = folder_.Path() / "picture.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(png.string()), "PNG"));

  // The cases differ in how far a reader gets: nothing to read, bytes without structure, a movie
  // whose index was cut away with the last 40 percent, plain text under a movie's extension, a
  // sound picture file, a path that doesn't exist and a folder.
  const std::vector<std::filesystem::path> files{
      Write("empty.mov", ""),
      Write("noise.mp4", noise),
      Write("cut.mp4", mp4.substr(0, mp4.size() * 6 / 10)),
      Write("text.avi", std::string(4000, 'a')),
      png,
      folder_.Path() / "missing.mov",
      folder_.Path(),
  };
  // The test and the opening must agree, since a program may ask the first and then rely on the
  // second.
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_FALSE(IsMovie(file));
    EXPECT_EQ(Open(file), nullptr);
  }
}

TEST_F(BadFiles, SoundWithCoverArtIsNoMovie) {
  const std::filesystem::path cover = folder_.Path() / "cover.png";
  QImage art(16, 16, QImage::Format_RGB32);
  art.fill(Qt::blue);
  ASSERT_TRUE(art.save(QString::fromStdString(cover.string()), "PNG"));
  const std::filesystem::path song = folder_.Path() / "song.m4a";
  // The first input is a tone and the second the picture; both are mapped, so the file does hold a
  // video stream. Only its attached_pic mark tells that it is cover art.
  const platform::RunResult made = platform::RunProgram(
      "ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "sine=d=1", "-i",
                 cover.string(), "-map", "0", "-map", "1", "-c:a", "aac", "-c:v", "png",
                 "-disposition:v", "attached_pic", song.string()});
  // Stops here when ffmpeg fails: a song that was never written would be refused as well, and the
  // checks below would pass for the wrong reason.
  ASSERT_EQ(made.exitCode, 0) << made.output;
  EXPECT_FALSE(IsMovie(song));
  EXPECT_EQ(Open(song), nullptr);
}

// Where the video packets lie in the file (byte offset and size), as ffprobe reads them; packets
// whose place it does not know are left out.
std::vector<std::pair<size_t, size_t>> PacketPlaces(const std::filesystem::path& file) {
  const platform::RunResult probe = platform::RunProgram(
      "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pos,size",
                  "-of", "csv=p=0", file.string()});
  std::vector<std::pair<size_t, size_t>> places;
  std::istringstream lines(probe.output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos || line.find("N/A") != std::string::npos) continue;
    // ffprobe prints the fields in its own order, size before position, whatever order the request
    // names. A line "512,48" therefore becomes {48, 512}: the place first, then the length.
    places.emplace_back(std::stoul(line.substr(comma + 1)), std::stoul(line.substr(0, comma)));
  }
  return places;
}

TEST_F(BadFiles, DamagedDataNeverCrashes) {
  // The bytes of the middle frame overwritten: the movie opens, its first frame is intact, and
  // every request answers (a picture or none).
  const std::vector<std::string> fixtures{"h264.mp4", "ffv1.avi", "mpeg1.mpg", "h264.mkv"};
  size_t opened = 0;
  for (const std::string& fixture : fixtures) {
    SCOPED_TRACE(fixture);
    std::string bytes = Bytes(fixture);
    const std::vector<std::pair<size_t, size_t>> packets = PacketPlaces(MediaFixture(fixture));
    ASSERT_GT(packets.size(), 2u);
    // The places were read from the fixture and apply to this copy too, because only the bytes
    // inside the packet change and nothing moves.
    const auto [at, size] = packets[packets.size() / 2];
    // The loop below writes by index, so the packet must lie within the bytes that were read.
    ASSERT_LE(at + size, bytes.size());
    std::mt19937 random(5);
    for (size_t i = at; i < at + size; ++i) bytes[i] = static_cast<char>(random() & 0xff);
    const std::filesystem::path file = Write("damaged-" + fixture, bytes);
    EXPECT_TRUE(IsMovie(file));
    const std::shared_ptr<Movie> movie = Open(file);
    // A movie that doesn't open is passed over here so that the other fixtures still run; the
    // count after the loop reports it.
    if (!movie) continue;
    ++opened;
    const std::vector<int32_t> times = StartTimes(*movie);
    ASSERT_GT(times.size(), 0u);
    EXPECT_EQ(FrameAt(*movie, times.front()), 0);
    // The answers are dropped on purpose of the test: a damaged frame may give a neighbour, a
    // spoilt picture or none, and only returning matters. Going backwards and then forwards
    // reaches the damage from both sides.
    for (auto it = times.rbegin(); it != times.rend(); ++it) FrameAt(*movie, *it);
    for (const int32_t t : times) FrameAt(*movie, t);
  }
  EXPECT_EQ(opened, fixtures.size()) << "damage past the first frame leaves a movie";
}

TEST_F(BadFiles, AFrameThatDoesNotDecodeShowsTheOneBeforeIt) {
  // Every frame of this movie stands alone; the middle one is overwritten with noise, so the
  // decoder gives nothing for it. Asked straight away, after the frame before it and after
  // later frames, its time shows the frame before it; its neighbours stay themselves.
  const std::string fixture = "png.mov";
  std::string bytes = Bytes(fixture);
  const std::vector<std::pair<size_t, size_t>> packets = PacketPlaces(MediaFixture(fixture));
  // At least five packets put two frames before the middle one and two after it, so the indices on
  // either side exist.
  ASSERT_GT(packets.size(), 4u);
  const size_t damaged = packets.size() / 2;
  const auto [at, size] = packets[damaged];
  ASSERT_LE(at + size, bytes.size());
  std::mt19937 random(9);
  for (size_t i = at; i < at + size; ++i) bytes[i] = static_cast<char>(random() & 0xff);
  const std::shared_ptr<Movie> movie = Open(Write("damaged-" + fixture, bytes));
  ASSERT_NE(movie, nullptr);
  const std::vector<int32_t> times = StartTimes(*movie);
  // The damaged frame keeps its place in the list of starts. Equal counts also let a packet's
  // index serve as its frame number.
  ASSERT_EQ(times.size(), packets.size());
  // With the 30 frames of this movie the damaged one is 15, so before is 14 and before + 2 is 16,
  // the first intact frame after it.
  const int before = static_cast<int>(damaged) - 1;
  const int last = static_cast<int>(times.size()) - 1;
  EXPECT_EQ(FrameAt(*movie, times[damaged]), before);
  EXPECT_EQ(FrameAt(*movie, times[damaged - 1]), before);
  EXPECT_EQ(FrameAt(*movie, times[damaged]), before);
  EXPECT_EQ(FrameAt(*movie, times[damaged + 1]), before + 2);
  EXPECT_EQ(FrameAt(*movie, times.back()), last);
  EXPECT_EQ(FrameAt(*movie, times[damaged]), before);
  EXPECT_EQ(FrameAt(*movie, times[damaged + 1]), before + 2);
}

TEST_F(BadFiles, AColourMatrixCodeWithoutANameConvertsLikeAnUntaggedMovie) {
  // MPEG-2 carries the colour matrix as any 8-bit code; a code that names no matrix converts
  // with the default (BT.601) one. The movie is made tagged BT.709, then the matrix code of its
  // sequence display extension (extension 2, colour description present) is rewritten.
  const std::filesystem::path made = folder_.Path() / "tagged.mpg";
  const platform::RunResult run = platform::RunProgram(
      "ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                 "testsrc=size=64x48:rate=25:duration=0.4", "-c:v", "mpeg2video", "-q:v", "2",
                 "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                 "-f", "mpeg", made.string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string bytes = quorvel_test::ReadBytes(made);
  const auto firstFrame = [&](int matrix) -> QImage {
    std::string tagged = bytes;
    int rewritten = 0;
    // The length 4 is needed because the start code begins with zero bytes, where a plain C string
    // would end.
    for (size_t at = tagged.find(std::string("\0\0\1\xb5", 4)); at != std::string::npos;
         at = tagged.find(std::string("\0\0\1\xb5", 4), at + 4)) {
      // A match ends within the string, so at + 4 is at most its size, and there operator[] gives
      // a null character. The next line checks the length for the bytes beyond.
      const auto first = static_cast<unsigned char>(tagged[at + 4]);
      // The high four bits hold the extension number and the lowest bit says that a colour
      // description follows. A byte of 0x2B passes: 2 above, lowest bit set. The primaries are
      // then at + 5, the transfer curve at + 6 and the matrix at + 7.
      if (at + 8 >= tagged.size() || first >> 4 != 2 || (first & 1) == 0) continue;
      tagged[at + 7] = static_cast<char>(matrix);
      ++rewritten;
    }
    // An ASSERT can't stand here, as it returns without a value and this function returns a
    // picture.
    EXPECT_GT(rewritten, 0);
    const std::shared_ptr<Movie> movie =
        Open(Write("matrix" + std::to_string(matrix) + ".mpg", tagged));
    if (!movie) return {};
    const std::shared_ptr<platform::Picture> picture = platform::MoviePictureFramesMBS(*movie, 1);
    return picture ? picture->Image() : QImage();
  };
  const QImage bt601 = firstFrame(6);
  // Failures come back as null images, and two of those compare equal. Without this check the
  // comparisons below could pass with no picture at all.
  ASSERT_FALSE(bt601.isNull());
  EXPECT_NE(firstFrame(1), bt601) << "BT.709 converts differently, so the code reaches the frames";
  EXPECT_EQ(firstFrame(65), bt601);
  EXPECT_EQ(firstFrame(255), bt601);
}

TEST_F(BadFiles, ACutMovieKeepsTheFramesItStillHas) {
  // The index comes first (fast start), so the cut file opens; frames whose data is gone are
  // not counted.
  const std::string bytes = Bytes("faststart.mp4");
  // The index at the front survives the cut and still lists all frames, so the movie layer has to
  // find out for itself which ones have lost their data.
  const std::filesystem::path file = Write("cut.mp4", bytes.substr(0, bytes.size() * 9 / 10));
  const std::shared_ptr<Movie> movie = Open(file);
  ASSERT_NE(movie, nullptr);
  const int32_t count = CountVideoFrames(*movie);
  // The bounds are wide because how many frames the last tenth holds depends on how the encoder
  // spread the bytes.
  EXPECT_GT(count, 10);
  EXPECT_LT(count, 40);
  const std::vector<int32_t> times = StartTimes(*movie);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(FrameAt(*movie, times[static_cast<size_t>(i)]), i);
  // A start that is still listed must give a picture, so the count and the pictures agree about
  // what is left.
  for (const int32_t t : times) EXPECT_NE(FrameAt(*movie, t), -2);
}

// ---------------------------------------------------------------------------------------------

TEST(MovieFiles, PhysicalLengthIsTheFileSize) {
  const std::filesystem::path& file = MediaFixture("h264.mov");
  EXPECT_EQ(platform::PhysicalFileTotalLengthMBS(FolderItem(file)),
            static_cast<int64_t>(std::filesystem::file_size(file)));
  quorvel_test::TempFolder folder;
  // A missing file has length 0 and raises no exception.
  EXPECT_EQ(platform::PhysicalFileTotalLengthMBS(FolderItem(folder.Path() / "missing")), 0);
}

TEST(MoviePictures, EachPictureIsTheCallersOwn) {
  const std::shared_ptr<Movie> movie = Open(MediaFixture("png.mov"));
  ASSERT_NE(movie, nullptr);
  const std::vector<int32_t> times = StartTimes(*movie);
  const std::shared_ptr<platform::Picture> first = platform::MoviePictureFramesMBS(*movie, times[4]);
  ASSERT_NE(first, nullptr);
  // The copy is taken before the original is painted black. It must keep frame 4, and so must
  // whatever the movie holds for that time.
  const std::shared_ptr<platform::Picture> copy = first->BitmapMBS();
  first->Image().fill(Qt::black);
  EXPECT_EQ(FrameOf(copy->Image()), 4);
  EXPECT_EQ(FrameAt(*movie, times[4]), 4) << "the same frame again, after its picture changed";
}

TEST(MoviePictures, PicturesOutliveTheirMovie) {
  // Declared outside the inner block, so it is still held when the movie is destroyed at the
  // block's end.
  std::shared_ptr<platform::Picture> picture;
  {
    const std::shared_ptr<Movie> movie = Open(MediaFixture("long.mp4"));
    ASSERT_NE(movie, nullptr);
    const std::vector<int32_t> times = StartTimes(*movie);
    // Frames 0, 20, 40, 60 and 80 make an even stride, which the layer fetches ahead, so the
    // picture of frame 100 may be one that was decoded before it was asked for.
    for (int i = 0; i < 5; ++i) FrameAt(*movie, times[static_cast<size_t>(i) * 20]);
    picture = platform::MoviePictureFramesMBS(*movie, times[100]);
  }
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(FrameOf(picture->Image()), 100);
}

}  // namespace
