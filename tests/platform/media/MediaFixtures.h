#pragma once

// Movies for the movie-layer tests, made by the ffmpeg command at test time. Every frame is one
// flat colour that names its frame number; some carry a white block in their top-left corner
// so that a test sees which way up a picture is.

#include <filesystem>
#include <string>
#include <vector>

#include <QImage>

namespace mediatest {

// Colours for frames 0 to kMaxFrames - 1: five levels per channel, 56 apart, so they survive
// lossy codecs and the YUV round trip.
inline constexpr int kMaxFrames = 125;
QRgb FrameColor(int frame);
// The frame whose colour the pixel has, -1 when it is none of them.
int FrameOfColor(QRgb pixel);
// The frame shown in the picture, read at its centre.
int FrameOf(const QImage& picture);
// Whether the top-left marker block shows at the picture's corner (x and y in pixels from it).
bool IsMarker(QRgb pixel);

struct Recipe {
  std::string name;  // the file name; its extension picks the container
  int frames = 40;
  int rate = 10;
  int width = 64;
  int height = 48;
  bool marker = false;
  std::vector<std::string> output;  // ffmpeg arguments after the raw input
  std::vector<std::string> remux;   // when set, a second pass copies the streams with these
};

// The movie of this name (see MediaFixtures.cpp for the list), made once per process in a
// temporary folder that is removed at exit. Throws std::runtime_error when ffmpeg fails.
const std::filesystem::path& Fixture(const std::string& name);
const Recipe& RecipeOf(const std::string& name);

// Start times in seconds of every frame of the variable-rate fixtures.
std::vector<double> VariableFrameSeconds();

// A fresh temporary folder for a test's own files; removed with its contents.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& file, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& file);

}  // namespace mediatest
