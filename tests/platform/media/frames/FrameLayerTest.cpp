// The frame layer against FFmpeg's plain decode of whole movies: every frame the layer hands
// out must be the frame that decode presents at that place, whichever way it is asked for.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ReferenceFrames.h"
#include "platform/core/FolderItem.h"
#include "platform/graphics/Picture.h"
#include "platform/media/FrameDecoder.h"
#include "platform/media/FrameSource.h"
#include "platform/media/FrameTable.h"
#include "platform/media/Movie.h"
#include "platform/media/Prefetcher.h"

namespace {

using frametest::Reference;
using frametest::ReferenceMovie;
namespace media = platform::media;

bool Soak() {
  const char* soak = std::getenv("QUORVEL_FRAME_SOAK");
  return soak && *soak && std::string(soak) != "0";
}

// Collects mismatches so that one failure lists every wrong frame of a pass.
struct Mismatches {
  std::vector<std::string> lines;
  void Check(const ReferenceMovie& movie, const QImage& picture, int index, const std::string& path) {
    if (std::string wrong = movie.Mismatch(picture, index, path); !wrong.empty())
      lines.push_back(std::move(wrong));
  }
  std::string Text() const {
    std::string text;
    for (size_t i = 0; i < lines.size() && i < 20; ++i) text += lines[i] + "\n";
    if (lines.size() > 20) text += "... and " + std::to_string(lines.size() - 20) + " more\n";
    return text;
  }
};

QImage ImageOf(const std::shared_ptr<platform::Picture>& picture) {
  return picture ? picture->Image() : QImage();
}

std::shared_ptr<platform::Movie> Open(const ReferenceMovie& reference) {
  return platform::OpenEditableMovie(platform::FolderItem(reference.file));
}

// The start times of every frame, stepping as the program counts frames.
std::vector<int32_t> FrameTimes(platform::Movie& movie) {
  std::vector<int32_t> times;
  int32_t t = 0;
  int32_t d = 0;
  while (platform::NextInterestingVideoTimeMBS(movie, t, d) && t >= 0) {
    times.push_back(t);
    t = t + 1;  // from a later time, the next frame
  }
  return times;
}

// A decoder with its table and display geometry, as the movie sets them up.
struct Layer {
  std::shared_ptr<const media::FrameTable> table;
  media::Geometry geometry;
  std::unique_ptr<media::FrameDecoder> decoder;
  media::FrameConverter converter;

  explicit Layer(const std::filesystem::path& file) {
    media::FrameSource source = media::OpenFrameSource(file);
    table = source.table;
    geometry = source.geometry;
    decoder = std::move(source.decoder);
  }

  QImage Picture(size_t index) {
    media::FramePtr frame = decoder->DecodeFrame(index);
    return frame ? converter.Convert(std::move(frame), geometry) : QImage();
  }
};

class FrameLayerTest : public testing::TestWithParam<std::string> {
 protected:
  const ReferenceMovie& Movie() { return Reference(GetParam()); }
};

TEST_P(FrameLayerTest, OpensWithItsShownFramesAtItsDisplaySize) {
  const ReferenceMovie& reference = Movie();
  auto movie = Open(reference);
  ASSERT_TRUE(movie) << reference.name << " does not open";
  EXPECT_EQ(movie->BaseMovieWidth(), reference.width) << reference.name;
  EXPECT_EQ(movie->BaseMovieHeight(), reference.height) << reference.name;
  EXPECT_EQ(static_cast<int>(FrameTimes(*movie).size()), reference.frames) << reference.name;
  // Time 1 shows the first frame shown, whatever the file holds before it.
  Mismatches wrong;
  wrong.Check(reference, ImageOf(platform::MoviePictureFramesMBS(*movie, 1)), 0, "time 1");
  EXPECT_TRUE(wrong.lines.empty()) << wrong.Text();
}

TEST_P(FrameLayerTest, EveryFrameInForwardOrder) {
  const ReferenceMovie& reference = Movie();
  auto movie = Open(reference);
  ASSERT_TRUE(movie) << reference.name << " does not open";
  const std::vector<int32_t> times = FrameTimes(*movie);
  ASSERT_EQ(static_cast<int>(times.size()), reference.frames) << reference.name;
  Mismatches wrong;
  for (size_t i = 0; i < times.size(); ++i)
    wrong.Check(reference, ImageOf(platform::MoviePictureFramesMBS(*movie, times[i])),
                static_cast<int>(i), "forward, at its start time");
  // Halfway through a frame still shows that frame.
  for (size_t i = 0; i + 1 < times.size(); i += 7) {
    if (times[i + 1] - times[i] < 2) continue;
    wrong.Check(reference,
                ImageOf(platform::MoviePictureFramesMBS(*movie, times[i] + (times[i + 1] - times[i]) / 2)),
                static_cast<int>(i), "forward, within the frame");
  }
  EXPECT_TRUE(wrong.lines.empty()) << wrong.Text();
}

// The sheet's own walk: one step at a time from time 1, a picture at each cell's target.
TEST_P(FrameLayerTest, SheetsOfSeveralGridSizes) {
  const ReferenceMovie& reference = Movie();
  std::vector<int> grids;
  if (Soak()) {
    for (int n = 2; n <= 60; ++n) grids.push_back(n);
  } else {
    grids = {24, 59};
  }
  // More cells than frames: neighbouring cells share frames, and a sheet asks for them again.
  grids.push_back(reference.frames + reference.frames / 3 + 5);
  Mismatches wrong;
  for (const int n : grids) {
    auto movie = Open(reference);
    ASSERT_TRUE(movie) << reference.name << " does not open";
    const double count = static_cast<double>(FrameTimes(*movie).size());
    int32_t t = 1;
    int32_t d = 0;
    int32_t k = 0;
    for (int i = 1; i <= n; ++i) {
      const auto target = i == 1 ? 0 : static_cast<int32_t>(count / n * (i - 1));
      while (k < target) {
        ASSERT_TRUE(platform::NextInterestingVideoTimeMBS(*movie, t, d));
        ++k;
        ASSERT_GE(t, 0) << reference.name << ": the movie ended early in a grid of " << n;
      }
      wrong.Check(reference, ImageOf(platform::MoviePictureFramesMBS(*movie, t)), k,
                  "cell " + std::to_string(i) + " of a sheet of " + std::to_string(n));
    }
  }
  EXPECT_TRUE(wrong.lines.empty()) << wrong.Text();
}

TEST_P(FrameLayerTest, EveryFrameInRandomOrder) {
  const ReferenceMovie& reference = Movie();
  Layer layer(reference.file);
  ASSERT_EQ(static_cast<int>(layer.table->starts.size()), reference.frames) << reference.name;
  std::vector<size_t> order(layer.table->starts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 random(20261217);
  std::shuffle(order.begin(), order.end(), random);
  const size_t sample = Soak() ? order.size() : std::min<size_t>(order.size(), 120);
  Mismatches wrong;
  for (size_t n = 0; n < sample; ++n)
    wrong.Check(reference, layer.Picture(order[n]), static_cast<int>(order[n]), "random order");
  EXPECT_TRUE(wrong.lines.empty()) << wrong.Text();
}

// A decoder on threads of its own (frame threads, or slice threads for HEVC coded in
// wavefronts) hands out the same frames, going on from frame to frame.
TEST_P(FrameLayerTest, EveryFrameOnSeveralThreads) {
  const ReferenceMovie& reference = Movie();
  Layer layer(reference.file);
  ASSERT_EQ(static_cast<int>(layer.table->starts.size()), reference.frames) << reference.name;
  layer.decoder->UseThreads(3);
  Mismatches wrong;
  for (size_t i = 0; i < layer.table->starts.size(); ++i)
    wrong.Check(reference, layer.Picture(i), static_cast<int>(i), "forward on three threads");
  EXPECT_TRUE(wrong.lines.empty()) << wrong.Text();
}

// Several workers at once, with requests withdrawn while they are being decoded and followed
// by requests for earlier frames, which the same workers then take up.
TEST_P(FrameLayerTest, ReadAheadWithCancellations) {
  const ReferenceMovie& reference = Movie();
  Layer layer(reference.file);
  const size_t count = layer.table->starts.size();
  ASSERT_EQ(static_cast<int>(count), reference.frames) << reference.name;
  media::Prefetcher prefetcher(reference.file, layer.table, layer.geometry, 4, 5);
  std::mt19937 random(7);
  const auto someFrames = [&](size_t from, size_t how_many) {
    std::vector<size_t> frames;
    for (size_t i = 0; i < how_many; ++i)
      frames.push_back(from + std::uniform_int_distribution<size_t>(0, count - 1 - std::min(from, count - 1))(random));
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
  };
  Mismatches wrong;
  const int rounds = Soak() ? 200 : 30;
  for (int round = 0; round < rounds; ++round) {
    // Late frames first, then, at once or a moment later, earlier ones instead.
    prefetcher.Predict(someFrames(count / 2, 5));
    if (round % 3 == 1) std::this_thread::yield();
    const std::vector<size_t> wanted = someFrames(0, 6);
    prefetcher.Predict(wanted);
    for (const size_t frame : wanted) {
      std::optional<QImage> picture = prefetcher.Take(frame);
      // A frame the workers gave up on is made by the caller; one they made must be right.
      if (picture) wrong.Check(reference, *picture, static_cast<int>(frame), "read-ahead");
    }
    // Whatever the workers left behind, the calling thread's own decoder stays exact.
    const size_t frame = someFrames(0, 1).front();
    wrong.Check(reference, layer.Picture(frame), static_cast<int>(frame), "after read-ahead");
  }
  EXPECT_TRUE(wrong.lines.empty()) << wrong.Text();
}

std::vector<std::string> Names() {
  std::vector<std::string> names = frametest::MovieNames();
  if (names.empty()) names.push_back("missing");  // fails in the test, not at discovery
  return names;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Movies, FrameLayerTest, testing::ValuesIn(Names()), TestName);

// The comparison covers the kinds of movie that break frame layers.
TEST(FrameLayerMovies, CoverTheKindsThatMatter) {
  const std::vector<std::string> names = frametest::MovieNames();
  for (const char* kind : {"h264-closed.mp4", "h264-open-pyramid.mp4", "h264-unstated-reorder.mkv",
                           "trim.mp4", "trim.mov", "trim-gap.mov", "hevc-open.mp4", "mpeg2-midgop.ts",
                           "mpeg2-open.mpg", "mpeg2-keytimes.vob", "vp9.webm", "vfr.mp4", "one.mp4",
                           "two.mov", "three.mkv", "cover-first.mp4", "cover-first.mkv",
                           "joined-h264.ts", "joined-mpeg2.ts", "joined-hevc.ts", "mjpeg-damaged.avi",
                           "h264-426x240.mp4", "h264-444-odd.mp4", "ffv1-odd.mkv",
                           "h264-bframes.avi", "h264-bframes-flat.avi", "h264-unstated-reorder.avi",
                           "mpeg4-bframes.avi", "h264-no-bframes.avi"})
    EXPECT_NE(std::find(names.begin(), names.end(), kind), names.end()) << kind << " is not made";
  // Each movie's neighbouring frames differ clearly, so that a frame one off is seen.
  for (const std::string& name : names) {
    const ReferenceMovie& movie = Reference(name);
    for (int i = 0; i + 1 < movie.frames; ++i) {
      QImage next(movie.Frame(i + 1), movie.width, movie.height, movie.width * 4, QImage::Format_RGB32);
      EXPECT_FALSE(movie.Matches(next, i)) << name << ": frames " << i << " and " << i + 1 << " look alike";
    }
  }
}

}  // namespace
