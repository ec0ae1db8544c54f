// libFuzzer target for the movie layer: any bytes are saved as a file and taken the way the
// window takes a movie: tested as a movie file, opened, its frames counted by stepping from
// time to time, then a few evenly spaced cells grabbed and kept at a small cell size. Built
// and run by tests/fuzz/run; the seed movies and their recipe are in tests/fuzz/movies.

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/FolderItem.h"
#include "platform/graphics/Picture.h"
#include "platform/media/Movie.h"
#include "FuzzFiles.h"

namespace {

constexpr int32_t kCells = 5;
// The size each cell keeps its frame at: a sheet of many small cells.
constexpr int32_t kCellWidth = 48;
constexpr int32_t kCellHeight = 36;

using quorvel_fuzz::Put;
using quorvel_fuzz::WorkFolder;

// A broken promise of the layer: reported as a crash, with the reason.
void Broken(const char* what) {
  std::fprintf(stderr, "movie layer: %s\n", what);
  std::abort();
}

// The window's frame count: steps from just after the first frame's start to the end.
int32_t CountFrames(platform::Movie& movie) {
  int32_t t = 0;
  int32_t d = 0;
  int32_t n = 0;
  if (!platform::NextInterestingVideoTimeMBS(movie, t, d)) return 0;
  if (t < std::numeric_limits<int32_t>::max()) t = t + 1;
  while (t > 0) {
    const int32_t before = t;
    n = n + 1;
    if (!platform::NextInterestingVideoTimeMBS(movie, t, d)) return n;
    if (t >= 0 && t <= before) Broken("the next frame's time does not lie ahead");
    if (t >= 0 && d <= 0) Broken("a frame without duration");
  }
  return n;
}

// The cell size a sheet draws a frame of this size at: the whole frame within the cell.
void FitCell(int32_t width, int32_t height, int32_t& w, int32_t& h) {
  const double scale = std::min(static_cast<double>(kCellWidth) / width,
                                static_cast<double>(kCellHeight) / height);
  w = std::max(1, static_cast<int32_t>(width * scale));
  h = std::max(1, static_cast<int32_t>(height * scale));
}

// The window's walk over the cells: forward only, each cell at the frame its share of the
// count names, its picture kept at the cell's size.
void GrabCells(platform::Movie& movie, int32_t frames) {
  std::vector<int32_t> target(kCells + 1, 0);
  for (int32_t i = 2; i <= kCells; ++i)
    target[static_cast<size_t>(i)] =
        static_cast<int32_t>(static_cast<double>(frames) / kCells * (i - 1));

  int32_t t = 1;
  int32_t d = 0;
  int32_t k = 0;
  for (int32_t i = 1; i <= kCells; ++i) {
    while (k < target[static_cast<size_t>(i)]) {
      if (!platform::NextInterestingVideoTimeMBS(movie, t, d)) return;
      k = k + 1;
      if (t < 0) Broken("fewer frames to step over than were counted");
    }
    movie.TimeMBS(t);
    const std::shared_ptr<platform::Picture> picture =
        platform::MoviePictureFramesMBS(movie, static_cast<double>(t));
    if (!picture) return;
    if (picture->Width() != movie.BaseMovieWidth() || picture->Height() != movie.BaseMovieHeight())
      Broken("a frame picture not at the movie's size");
    int32_t w = 0;
    int32_t h = 0;
    FitCell(picture->Width(), picture->Height(), w, h);
    if (!picture->BitmapMBS(w, h)) Broken("a frame picture that cannot be kept at a cell's size");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path path = WorkFolder() / "movie";
  Put(path, data, size);
  const platform::FolderItem file(path);
  if (!platform::IsMovieFileMBS(file)) return 0;
  const std::shared_ptr<platform::Movie> movie = platform::OpenEditableMovie(file);
  if (!movie) return 0;
  if (movie->BaseMovieWidth() <= 0 || movie->BaseMovieHeight() <= 0)
    Broken("an open movie without a size");
  if (movie->TimeScale() <= 0) Broken("an open movie without a time scale");
  if (platform::PhysicalFileTotalLengthMBS(file) != static_cast<int64_t>(size))
    Broken("the file's length is not its size");
  const int32_t frames = CountFrames(*movie);
  if (frames <= 0) Broken("an open movie without frames");
  GrabCells(*movie, frames);
  return 0;
}
