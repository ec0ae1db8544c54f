#include "support/MovieFixtures.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/core/Runner.h"

namespace quorvel_test {

namespace {

constexpr int kLevels[4] = {0, 85, 170, 255};
constexpr int kTolerance = 30;  // per channel; the levels stand 85 apart

// The folder the shared fixtures are made in, removed when the process ends.
class FixtureFolder {
 public:
  FixtureFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-fixtures-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
  }
  ~FixtureFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FixtureFolder(const FixtureFolder&) = delete;
  FixtureFolder& operator=(const FixtureFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void RunFfmpeg(const std::vector<std::string>& arguments) {
  const platform::RunResult result =
      platform::RunProgram("ffmpeg", Join({"-y", "-hide_banner", "-loglevel", "error"}, arguments));
  if (!result.started || result.exitCode != 0) {
    throw std::runtime_error("ffmpeg failed: " + result.output);
  }
}

}  // namespace

platform::Color FrameColor(int frame) {
  const int k = ((frame % kFrameColorCount) + kFrameColorCount) % kFrameColorCount;
  return platform::RGB(kLevels[k % 4], kLevels[(k / 4) % 4], kLevels[(k / 16) % 4]);
}

int FrameOfColor(platform::Color color) {
  int found[3] = {-1, -1, -1};
  const int channels[3] = {color.red, color.green, color.blue};
  for (int c = 0; c < 3; ++c) {
    for (int level = 0; level < 4; ++level) {
      if (std::abs(channels[c] - kLevels[level]) <= kTolerance) found[c] = level;
    }
    if (found[c] < 0) return -1;
  }
  return found[0] + 4 * found[1] + 16 * found[2];
}

void MakeMovie(const MovieRecipe& recipe, const std::filesystem::path& path) {
  if (recipe.frames > kFrameColorCount) throw std::invalid_argument("too many frames to tell apart");
  const std::filesystem::path raw = path.string() + ".rgb";
  {
    std::ofstream out(raw, std::ios::binary);
    for (int k = 0; k < recipe.frames; ++k) {
      const platform::Color color = FrameColor(k);
      const char pixel[3] = {static_cast<char>(color.red), static_cast<char>(color.green),
                             static_cast<char>(color.blue)};
      for (int i = 0; i < recipe.width * recipe.height; ++i) out.write(pixel, 3);
    }
    if (!out) throw std::runtime_error("cannot write " + raw.string());
  }
  const std::string size = std::to_string(recipe.width) + "x" + std::to_string(recipe.height);
  const std::filesystem::path encoded =
      recipe.remuxArguments.empty() ? path
                                    : path.parent_path() / ("encoded-" + path.filename().string());
  RunFfmpeg(Join({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-r",
                  std::to_string(recipe.rate), "-i", raw.string()},
                 Join(recipe.outputArguments, {encoded.string()})));
  std::filesystem::remove(raw);
  if (!recipe.remuxArguments.empty()) {
    RunFfmpeg(Join({"-i", encoded.string(), "-c", "copy"},
                   Join(recipe.remuxArguments, {path.string()})));
    std::filesystem::remove(encoded);
  }
}

namespace {

MovieRecipe Recipe(std::string fileName, std::vector<std::string> outputArguments, int rate = 10,
                   std::vector<std::string> remuxArguments = {}) {
  MovieRecipe recipe;
  recipe.fileName = std::move(fileName);
  recipe.rate = rate;
  recipe.outputArguments = std::move(outputArguments);
  recipe.remuxArguments = std::move(remuxArguments);
  return recipe;
}

}  // namespace

const MovieRecipe& RecipeOf(Fixture fixture) {
  static const std::vector<std::string> h264{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "2",
                                             "-g", "12", "-crf", "12"};
  static const std::map<Fixture, MovieRecipe> recipes{
      {Fixture::Ffv1Avi, Recipe("ffv1.avi", {"-c:v", "ffv1"})},
      {Fixture::PngMov, Recipe("png.mov", {"-c:v", "png"})},
      {Fixture::QtrleMov, Recipe("qtrle.mov", {"-c:v", "qtrle"})},
      {Fixture::H264Mov, Recipe("h264.mov", h264)},
      {Fixture::H264Mp4, Recipe("h264.mp4", h264)},
      {Fixture::Mpeg1Mpg,
       Recipe("mpeg1.mpg", {"-c:v", "mpeg1video", "-q:v", "2", "-bf", "2", "-g", "12"}, 25)},
      {Fixture::StartAt7Mp4, Recipe("start7.mp4", Join(h264, {"-output_ts_offset", "7"}))},
      {Fixture::Scale600Mov, Recipe("scale600.mov", {"-c:v", "png", "-video_track_timescale", "600"})},
      {Fixture::VariableMov,
       Recipe("variable.mov", {"-vf", "setpts='(N+floor(N*N/40))*0.1/TB'", "-fps_mode",
                               "passthrough", "-c:v", "png"})},
      {Fixture::RotatedMov, Recipe("rotated.mov", {"-c:v", "png"}, 10, {"-metadata:s:v:0", "rotate=90"})},
      {Fixture::AnamorphicMp4, Recipe("anamorphic.mp4", Join({"-vf", "setsar=2"}, h264))},
  };
  return recipes.at(fixture);
}

const std::filesystem::path& FixturePath(Fixture fixture) {
  static FixtureFolder folder;
  static std::map<Fixture, std::filesystem::path> made;
  auto it = made.find(fixture);
  if (it == made.end()) {
    const MovieRecipe& recipe = RecipeOf(fixture);
    const std::filesystem::path path = folder.Path() / recipe.fileName;
    MakeMovie(recipe, path);
    it = made.emplace(fixture, path).first;
  }
  return it->second;
}

std::filesystem::path CopyFixture(Fixture fixture, const std::filesystem::path& folder,
                                  const std::string& name) {
  const std::filesystem::path& source = FixturePath(fixture);
  const std::filesystem::path target = folder / (name.empty() ? source.filename().string() : name);
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

std::vector<int> VariableFrameTenths() {
  std::vector<int> tenths;
  const int frames = RecipeOf(Fixture::VariableMov).frames;
  for (int n = 0; n < frames; ++n) tenths.push_back(n + n * n / 40);
  return tenths;
}

}  // namespace quorvel_test
