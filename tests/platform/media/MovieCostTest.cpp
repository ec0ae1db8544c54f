// What opening a movie costs: a file whose container index is huge is indexed once per movie.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/FolderItem.h"
#include "platform/graphics/Picture.h"
#include "platform/media/Ffmpeg.h"
#include "platform/media/Movie.h"
#include "support/FramePictures.h"
#include "support/MovieFixtures.h"
#include "support/TempFolder.h"
#include "window/FrameCount.h"

namespace {

using quorvel_test::FrameOf;

uint32_t Be32(const std::string& data, size_t at) {
  return (uint32_t{static_cast<uint8_t>(data[at])} << 24) |
         (uint32_t{static_cast<uint8_t>(data[at + 1])} << 16) |
         (uint32_t{static_cast<uint8_t>(data[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(data[at + 3])};
}

void PutBe32(std::string& data, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) data[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

// The box of that kind among the boxes from begin to end: {offset, size}. Throws when none is.
std::pair<size_t, size_t> FindBox(const std::string& data, size_t begin, size_t end, const char* kind) {
  for (size_t at = begin; at + 8 <= end;) {
    const size_t size = Be32(data, at);
    if (size < 8 || at + size > end) break;
    if (data.compare(at + 4, 4, kind) == 0) return {at, size};
    at += size;
  }
  throw std::runtime_error(std::string("no ") + kind + " box");
}

// Copies an MP4 whose movie box comes after its media data, with its one track's single edit
// repeated `edits` times: the movie plays through again and again, and FFmpeg's index of the
// file holds one entry per sample shown.
void RepeatTheEdit(const std::filesystem::path& from, const std::filesystem::path& to, uint32_t edits) {
  std::string data = quorvel_test::ReadBytes(from);
  const auto moov = FindBox(data, 0, data.size(), "moov");
  if (FindBox(data, 0, data.size(), "mdat").first > moov.first)
    throw std::runtime_error("the movie box comes first");
  const auto trak = FindBox(data, moov.first + 8, moov.first + moov.second, "trak");
  const auto edts = FindBox(data, trak.first + 8, trak.first + trak.second, "edts");
  const auto elst = FindBox(data, edts.first + 8, edts.first + edts.second, "elst");
  if (data[elst.first + 8] != 0 || Be32(data, elst.first + 12) != 1)
    throw std::runtime_error("not one edit of version 0");
  const std::string edit = data.substr(elst.first + 16, 12);
  std::string entries;
  entries.reserve(size_t{edits} * edit.size());
  for (uint32_t i = 0; i < edits; ++i) entries += edit;
  const size_t grown = entries.size() - edit.size();
  PutBe32(data, elst.first + 12, edits);
  data.replace(elst.first + 16, edit.size(), entries);
  for (const auto& box : {moov, trak, edts, elst})
    PutBe32(data, box.first, static_cast<uint32_t>(box.second + grown));
  quorvel_test::WriteBytes(to, data);
}


// 55,000 plays of 40 frames: an index of 2.2 million entries, over 100 MB in each demuxer.
TEST(MovieCost, AnEditListOfMillionsOfFramesIsIndexedOncePerMovie) {
  constexpr uint32_t kPlays = 55000;
  const std::filesystem::path source = quorvel_test::MediaFixture("h264.mp4");
  const int frames = quorvel_test::MediaRecipe("h264.mp4").frames;
  quorvel_test::TempFolder folder;
  const std::filesystem::path file = folder / "replayed.mp4";
  RepeatTheEdit(source, file, kPlays);

  const size_t opened = platform::media::DemuxersOpened();
  // As the program opens a movie: tested first, then opened.
  ASSERT_TRUE(platform::IsMovieFileMBS(platform::FolderItem(file)));
  std::shared_ptr<platform::Movie> movie = platform::OpenEditableMovie(platform::FolderItem(file));
  ASSERT_TRUE(movie);
  const int32_t count = CountVideoFrames(*movie);
  EXPECT_EQ(count, static_cast<int32_t>(kPlays) * frames);
  // The sheet's walk: every cell shows its frame of the play it falls in.
  constexpr int kCells = 24;
  int32_t t = 1;
  int32_t d = 0;
  int32_t k = 0;
  for (int i = 1; i <= kCells; ++i) {
    const auto target = i == 1 ? 0 : static_cast<int32_t>(static_cast<double>(count) / kCells * (i - 1));
    while (k < target) {
      ASSERT_TRUE(platform::NextInterestingVideoTimeMBS(*movie, t, d));
      ++k;
      ASSERT_GE(t, 0);
    }
    const std::shared_ptr<platform::Picture> picture = platform::MoviePictureFramesMBS(*movie, t);
    ASSERT_NE(picture, nullptr) << "cell " << i;
    EXPECT_EQ(FrameOf(picture->Image()), target % frames) << "cell " << i;
  }
  EXPECT_EQ(platform::media::DemuxersOpened() - opened, 1u)
      << "the file's index was built more than once";
}

TEST(MovieCost, AMovieTestedThenOpenedIsIndexedOnceAndOnlyWhileItIsTheSameFile) {
  quorvel_test::TempFolder folder;
  const std::filesystem::path file = folder / "clip.mov";
  std::filesystem::copy_file(quorvel_test::MediaFixture("png.mov"), file);
  const int frames = quorvel_test::MediaRecipe("png.mov").frames;
  const platform::FolderItem item(file);

  size_t before = platform::media::DemuxersOpened();
  ASSERT_TRUE(platform::OpenEditableMovie(item));
  const size_t openedAlone = platform::media::DemuxersOpened() - before;

  before = platform::media::DemuxersOpened();
  ASSERT_TRUE(platform::IsMovieFileMBS(item));
  std::shared_ptr<platform::Movie> movie = platform::OpenEditableMovie(item);
  ASSERT_TRUE(movie);
  EXPECT_EQ(platform::media::DemuxersOpened() - before, openedAlone)
      << "testing the file built its index once more";
  EXPECT_EQ(CountVideoFrames(*movie), frames);
  movie.reset();

  // Another movie put in its place between the test and the opening is the one opened.
  ASSERT_TRUE(platform::IsMovieFileMBS(item));
  const std::filesystem::path other = folder / "other.mp4";
  std::filesystem::copy_file(quorvel_test::MediaFixture("faststart.mp4"), other);
  std::filesystem::rename(other, file);
  movie = platform::OpenEditableMovie(item);
  ASSERT_TRUE(movie);
  EXPECT_EQ(CountVideoFrames(*movie), quorvel_test::MediaRecipe("faststart.mp4").frames);
  movie.reset();

  // A test of one file does not open another.
  const std::filesystem::path second = folder / "second.mov";
  std::filesystem::copy_file(quorvel_test::MediaFixture("png.mov"), second);
  ASSERT_TRUE(platform::IsMovieFileMBS(platform::FolderItem(second)));
  movie = platform::OpenEditableMovie(item);
  ASSERT_TRUE(movie);
  EXPECT_EQ(CountVideoFrames(*movie), quorvel_test::MediaRecipe("faststart.mp4").frames);
}

}  // namespace
