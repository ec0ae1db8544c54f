// Loads a movie and grabs the cells of a contact sheet the way the program does: counts the
// frames with one NextInterestingVideoTimeMBS call per frame, then walks forward from time 1
// to each cell's target and takes the frame shown there. Each picture is let go once it is made
// (the window keeps cell-size copies; bench_window_sheet measures those), so that the peak is
// the movie layer's own. Prints timings and peak memory.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FolderItem.h"
#include "platform/graphics/Picture.h"
#include "platform/media/Movie.h"
#include "window/FrameCount.h"

#include "PeakMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_sheet MOVIE [CELLS]\n");
    return 2;
  }
  const int cells = argc > 2 ? std::atoi(argv[2]) : 24;
  const platform::FolderItem file(std::filesystem::absolute(argv[1]));

  const auto start = Clock::now();
  std::shared_ptr<platform::Movie> movie = platform::OpenEditableMovie(file);
  if (!movie) {
    std::fprintf(stderr, "the movie does not open\n");
    return 1;
  }
  const int32_t count = CountVideoFrames(*movie);
  const auto loaded = Clock::now();
  // The frame size of the program's default sheet (4 x 6 on 1536 x 2048, borders 150 at the
  // top and 50 elsewhere, gaps 50), where the window draws every frame.
  const double scale = std::max(movie->BaseMovieWidth() / 321.5, movie->BaseMovieHeight() / (1598.0 / 6));
  movie->SetDrawnSize(static_cast<int32_t>(movie->BaseMovieWidth() / scale),
                      static_cast<int32_t>(movie->BaseMovieHeight() / scale));

  std::vector<int32_t> targets(static_cast<size_t>(cells) + 2, 0);
  for (int i = 2; i <= cells; ++i)
    targets[static_cast<size_t>(i)] = static_cast<int32_t>(static_cast<double>(count) / cells * (i - 1));
  std::vector<double> times;
  std::vector<int32_t> frames;  // the frame number of each cell
  int32_t t = 1;
  int32_t d = 0;
  int32_t k = 0;
  for (int i = 1; i <= cells; ++i) {
    while (k < targets[static_cast<size_t>(i)]) {
      if (!platform::NextInterestingVideoTimeMBS(*movie, t, d) || (++k, t < 0)) {
        std::fprintf(stderr, "stepping failed at cell %d\n", i);
        return 1;
      }
    }
    movie->TimeMBS(t);
    std::shared_ptr<platform::Picture> picture = platform::MoviePictureFramesMBS(*movie, t);
    if (!picture) {
      std::fprintf(stderr, "no picture for cell %d\n", i);
      return 1;
    }
    times.push_back(static_cast<double>(movie->TimeValue()) / movie->TimeScale());
    frames.push_back(k);
  }
  const auto done = Clock::now();

  std::printf("frames %d\nsize %dx%d\ntime_scale %d\n", count, movie->BaseMovieWidth(),
              movie->BaseMovieHeight(), movie->TimeScale());
  std::printf("load_seconds %.6f\nsheet_seconds %.6f\npeak_kb %ld\ncell_times", Seconds(start, loaded),
              Seconds(loaded, done), PeakResidentKiB());
  for (const double s : times) std::printf(" %.6f", s);
  std::printf("\ncell_frames");
  for (const int32_t f : frames) std::printf(" %d", f);
  std::printf("\n");
  return 0;
}
