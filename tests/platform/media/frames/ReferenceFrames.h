#pragma once

// The movies of the frame-layer comparison and FFmpeg's plain decode of each (made by
// make_movies.py into the fixture cache), and how a picture is matched against those frames.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>

namespace frametest {

struct ReferenceMovie {
  std::string name;
  std::filesystem::path file;
  int width = 0;   // display size
  int height = 0;
  int frames = 0;
  std::vector<uint8_t> pixels;  // every frame, BGRA, in presentation order

  const uint8_t* Frame(int index) const;
  // Pixels of the picture that differ clearly from the frame (any channel by more than a
  // lossy conversion's rounding can explain). The picture must have the display size.
  int64_t DifferingPixels(const QImage& picture, int index) const;
  bool Matches(const QImage& picture, int index) const;
  // The frame the picture shows, -1 when it resembles none.
  int FrameShown(const QImage& picture) const;
  // Empty when the picture is frame `index`; otherwise what a test failure says.
  std::string Mismatch(const QImage& picture, int index, const std::string& path) const;
};

// The folder of the movies: QUORVEL_FRAME_MOVIES in the environment (the soak run), else the
// fixture cache's set, made on first use.
std::filesystem::path MovieFolder();
// The names listed in the folder's movies.txt, in its order.
std::vector<std::string> MovieNames();
// Reads a movie's reference frames; throws std::runtime_error when they are missing.
const ReferenceMovie& Reference(const std::string& name);

}  // namespace frametest
