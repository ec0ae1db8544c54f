/*
 * Makes test movies with ffmpeg whose frames can be told apart by colour, even after lossy coding.
 * Fixture looks up a recipe by name, has its frames written as raw RGB and encoded, and keeps the
 * path for later calls. FrameColor and FrameOfColor are two directions of one code and share the
 * level table, so they must change together.
 */
#include "MediaFixtures.h"

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>

#include "platform/core/Runner.h"

namespace mediatest {

namespace {

constexpr int kLevels[5] = {16, 72, 128, 184, 240};
// Levels lie 56 apart, so 27 to each side leaves no overlap: 43 still reads as 16, 45 as 72, and
// 44 as neither.
constexpr int kTolerance = 27;
constexpr int kMarkerWidth = 16;
constexpr int kMarkerHeight = 12;

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void RunFfmpeg(const std::vector<std::string>& arguments) {
  const platform::RunResult result = platform::RunProgram(
      "ffmpeg", Join({"-nostdin", "-y", "-hide_banner", "-loglevel", "error"}, arguments));
  if (!result.started || result.exitCode != 0)
    throw std::runtime_error("ffmpeg failed: " + result.output);
}

// Key frames at fixed places and fixed runs of B-frames make the structure predictable: in 40
// frames the key frames are 0, 12, 24 and 36. The low quantizer keeps colours close to the
// originals.
const std::vector<std::string> kH264{"-c:v", "libx264", "-preset", "veryfast", "-qp", "6",
                                     "-g", "12", "-keyint_min", "12", "-sc_threshold", "0",
                                     "-bf", "2", "-x264-params", "b-adapt=0", "-pix_fmt", "yuv420p"};
// Key frames that are no clean start (open groups of pictures), as broadcast recordings have.
const std::vector<std::string> kOpenGop{"-c:v", "libx264", "-preset", "veryfast", "-qp", "6",
                                        "-g", "12", "-keyint_min", "12", "-sc_threshold", "0",
                                        "-bf", "3", "-x264-params", "b-adapt=0:open-gop=1",
                                        "-pix_fmt", "yuv420p"};
// Spaces the frames unevenly: frames 2, 3, 4 and 5 start at 0.2, 0.4, 0.6 and 0.8 seconds.
// VariableFrameSeconds repeats this formula and must change with it.
const std::vector<std::string> kVariable{"-vf", "setpts='(N+floor(N*N/8))/(10*TB)'", "-fps_mode",
                                         "passthrough"};
// Frames half a day apart: MP4 cannot hold a single sample longer than 2^31 units.
const std::vector<std::string> kHalfDaysApart{"-vf", "setpts='N*43200/TB'", "-fps_mode",
                                              "passthrough", "-c:v", "mjpeg", "-q:v", "2"};

Recipe Make(std::string name, std::vector<std::string> output, int frames = 40, int rate = 10) {
  Recipe recipe;
  recipe.name = std::move(name);
  recipe.output = std::move(output);
  recipe.frames = frames;
  recipe.rate = rate;
  return recipe;
}

std::map<std::string, Recipe> AllRecipes() {
  std::map<std::string, Recipe> recipes;
  // emplace keeps the first recipe of a name, so a later one with the same name would be dropped
  // silently.
  const auto add = [&](Recipe recipe) { recipes.emplace(recipe.name, std::move(recipe)); };
  add(Make("ffv1.avi", {"-c:v", "ffv1"}, 30));
  add(Make("png.mov", {"-c:v", "png"}, 30));
  add(Make("qtrle.mov", {"-c:v", "qtrle"}, 30));
  add(Make("h264.mp4", kH264));
  add(Make("h264.mov", kH264));
  add(Make("h264.mkv", kH264));
  add(Make("h264.ts", kH264));
  add(Make("opengop.mp4", kOpenGop, 60));
  add(Make("opengop.ts", kOpenGop, 60));
  add(Make("raw.h264", kH264));  // an elementary stream: no container times at all
  // MPEG-1 allows only a fixed set of frame rates, and 10 is not among them, hence 25.
  add(Make("mpeg1.mpg", {"-c:v", "mpeg1video", "-q:v", "2", "-bf", "2", "-g", "12"}, 40, 25));
  add(Make("offset.mp4", Join(kH264, {"-output_ts_offset", "5"})));
  add(Make("faststart.mp4", Join(kH264, {"-movflags", "+faststart"})));
  add(Make("vfr.mp4", Join(kVariable, kH264), 30));
  add(Make("vfr.mkv", Join(kVariable, kH264), 30));
  add(Make("long.mp4", kH264, 120, 30));
  add(Make("scale600.mov", {"-c:v", "png", "-video_track_timescale", "600"}, 30));
  // At 48000 units a second, half a day is 43200 * 48000 = 2,073,600,000 units, just under 2^31 =
  // 2,147,483,648.
  add(Make("day.mp4", Join(kHalfDaysApart, {"-video_track_timescale", "48000"}), 3));
  add(Make("day.mkv", kHalfDaysApart, 3));
  add(Make("anamorphic.mkv", {"-vf", "setsar=2", "-c:v", "ffv1"}, 10));
  Recipe marked = Make("marked.mov", {"-c:v", "png"}, 10);
  marked.marker = true;
  add(marked);
  Recipe rotated = marked;
  rotated.name = "rotated.mov";
  // Set in a second pass that copies the stream, so the coded pixels stay the same as in
  // marked.mov.
  rotated.remux = {"-metadata:s:v:0", "rotate=90"};
  add(rotated);
  return recipes;
}

const std::map<std::string, Recipe>& Recipes() {
  static const std::map<std::string, Recipe> recipes = AllRecipes();
  return recipes;
}

void MakeMovie(const Recipe& recipe, const std::filesystem::path& path) {
  // FrameColor wraps round after kMaxFrames, so later frames would repeat earlier colours.
  if (recipe.frames > kMaxFrames) throw std::invalid_argument("too many frames to tell apart");
  const std::filesystem::path raw = path.string() + ".rgb";
  {
    std::ofstream out(raw, std::ios::binary);
    for (int k = 0; k < recipe.frames; ++k) {
      const QRgb color = FrameColor(k);
      for (int y = 0; y < recipe.height; ++y) {
        for (int x = 0; x < recipe.width; ++x) {
          const bool white = recipe.marker && x < kMarkerWidth && y < kMarkerHeight;
          const char pixel[3] = {static_cast<char>(white ? 255 : qRed(color)),
                                 static_cast<char>(white ? 255 : qGreen(color)),
                                 static_cast<char>(white ? 255 : qBlue(color))};
          out.write(pixel, 3);
        }
      }
    }
    if (!out) throw std::runtime_error("cannot write " + raw.string());
  }
  const std::string size = std::to_string(recipe.width) + "x" + std::to_string(recipe.height);
  // The prefix goes in front of the name to keep the extension, from which ffmpeg picks the
  // container.
  const std::filesystem::path first =
      recipe.remux.empty() ? path : path.parent_path() / ("pass1-" + path.filename().string());
  RunFfmpeg(Join({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-r",
                  std::to_string(recipe.rate), "-i", raw.string()},
                 Join(recipe.output, {first.string()})));
  std::filesystem::remove(raw);
  if (!recipe.remux.empty()) {
    RunFfmpeg(Join({"-i", first.string(), "-c", "copy"}, Join(recipe.remux, {path.string()})));
    std::filesystem::remove(first);
  }
}

}  // namespace

// Writes the frame number in base 5, with the lowest digit in red: 37 is 2 + 2 * 5 + 1 * 25,
// giving levels 128, 128 and 72. The double remainder brings negative numbers into range.
QRgb FrameColor(int frame) {
  const int k = ((frame % kMaxFrames) + kMaxFrames) % kMaxFrames;
  return qRgb(kLevels[k % 5], kLevels[(k / 5) % 5], kLevels[(k / 25) % 5]);
}

// Reads the base-5 digits back: (130, 125, 75) gives 2, 2 and 1, so 37. A single channel near no
// level makes the result -1.
int FrameOfColor(QRgb pixel) {
  const int channels[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
  int digits[3] = {-1, -1, -1};
  for (int c = 0; c < 3; ++c) {
    for (int level = 0; level < 5; ++level)
      if (std::abs(channels[c] - kLevels[level]) <= kTolerance) digits[c] = level;
    if (digits[c] < 0) return -1;
  }
  return digits[0] + 5 * digits[1] + 25 * digits[2];
}

// Samples the centre, away from the white corner marker, which would read as frame 124.
int FrameOf(const QImage& picture) {
  if (picture.isNull()) return -1;
  return FrameOfColor(picture.pixel(picture.width() / 2, picture.height() / 2));
}

// The highest frame level is 240, so the threshold tells the marker's 255 from a bright frame.
bool IsMarker(QRgb pixel) { return qRed(pixel) > 248 && qGreen(pixel) > 248 && qBlue(pixel) > 248; }

const Recipe& RecipeOf(const std::string& name) { return Recipes().at(name); }

// A path is stored only once its movie is made, so the next call retries after a failure. Returned
// references outlast later insertions, because std::map does not move its nodes.
const std::filesystem::path& Fixture(const std::string& name) {
  static TempFolder folder;
  static std::map<std::string, std::filesystem::path> made;
  auto it = made.find(name);
  if (it == made.end()) {
    const std::filesystem::path path = folder.Path() / name;
    MakeMovie(RecipeOf(name), path);
    it = made.emplace(name, path).first;
  }
  return it->second;
}

std::vector<double> VariableFrameSeconds() {
  std::vector<double> seconds;
  for (int n = 0; n < RecipeOf("vfr.mp4").frames; ++n) seconds.push_back((n + n * n / 8) / 10.0);
  return seconds;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-media-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload does not throw when removal fails, as an exception leaving a
  // destructor would end the program.
  std::filesystem::remove_all(path_, ignored);
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace mediatest
