/*
 * Makes small test movies in which every frame has a colour of its own, so that a test can tell
 * from a pixel which frame it was shown. A recipe gives the frames, size and ffmpeg arguments; its
 * digest names the file in a cache folder, and the movie is made only when that file is not there.
 * Making one goes from raw RGB frames through an encoder run to an optional second run that copies
 * the stream. Sets of movies are cached in the same way, as folders that a Python script fills.
 * New movies and sets are made under a draft name and then renamed, so several threads and
 * processes can share the cache.
 */
#include "support/MovieFixtures.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/core/Runner.h"
#include "support/TempFolder.h"

namespace quorvel_test {

namespace {

// The values one channel can take. The digest describes them in a fixed text, so a change here
// needs a change there too, or cached movies in the old colours would still be used.
constexpr int kLevels[5] = {16, 72, 128, 184, 240};
// Just under half of 56, so the ranges of two levels cannot meet: 16 reaches up to 43 and 72 down
// to 45.
constexpr int kTolerance = 27;  // per channel; the levels stand 56 apart

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void RunFfmpeg(const std::vector<std::string>& arguments) {
  const platform::RunResult result = platform::RunProgram(
      "ffmpeg", Join({"-nostdin", "-y", "-hide_banner", "-loglevel", "error"}, arguments));
  // A program that could not be started has no exit code to go by, so both conditions are needed.
  if (!result.started || result.exitCode != 0) {
    throw std::runtime_error("ffmpeg failed: " + result.output);
  }
}

// FNV-1a over texts, each closed by a separator.
class Hash {
 public:
  void Add(const std::string& text) {
    // The separator keeps the borders between texts in the hash: "ab", "c" and "a", "bc" give
    // different results.
    for (const char c : text + '\x1f') {
      // Without the cast a byte above 127 could be negative where char is signed, and would then
      // change the upper bits of the hash as well.
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 1099511628211ull;
    }
  }
  std::string Hex() const {
    // Sixteen hex digits, padded with zeros, and the closing null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  uint64_t hash_ = 14695981039346656037ull;
};

// A digest of every field of the recipe and of the colour code: the movie's name in the cache.
std::string Digest(const MovieRecipe& recipe) {
  Hash hash;
  const auto add = [&hash](const std::string& text) { hash.Add(text); };
  // Stands for what the recipe does not hold: the colour levels and the marker's size. Changing
  // this text gives every movie a new name, so all of them are made afresh.
  add("colours 5 levels from 16 by 56; marker 16x12");
  add(recipe.fileName);
  for (const int n : {recipe.frames, recipe.width, recipe.height, recipe.rate, int{recipe.marker}}) {
    add(std::to_string(n));
  }
  for (const std::string& argument : recipe.outputArguments) add(argument);
  // Marks where the second list begins, so the same argument gives another digest when it moves
  // from the encoder run to the copying run.
  add("remux");
  for (const std::string& argument : recipe.remuxArguments) add(argument);
  return hash.Hex();
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The environment variable comes first when it is set and not empty; otherwise the interpreter
// named at build time is used.
std::string Python() {
  const char* named = std::getenv("QUORVEL_PYTHON");
  return named != nullptr && *named != '\0' ? named : QUORVEL_FIXTURE_PYTHON;
}

// A name for a draft in the cache that no other maker, in this process or another, uses.
std::string DraftName(const std::string& name) {
  // The counter tells threads of one process apart, the process id tells processes apart. The name
  // goes last so that the draft keeps its extension.
  static std::atomic<int> drafts{0};
  return "making-" + std::to_string(::getpid()) + "-" + std::to_string(drafts++) + "-" + name;
}

// The choice is made once, at the first call, and stays for the life of the process; later changes
// to the variable have no effect. Without a cache named, the movies go into a temporary folder, so
// each process makes its own.
std::filesystem::path CacheFolder() {
  static const std::filesystem::path folder = [] {
    const char* named = std::getenv("QUORVEL_FIXTURE_CACHE");
    if (named != nullptr && *named != '\0') {
      std::filesystem::create_directories(named);
      return std::filesystem::path(named);
    }
    static TempFolder own;  // removed when the process ends
    return own.Path();
  }();
  return folder;
}

// Sets what differs between the fixtures; the size and the marker keep the defaults of
// MovieRecipe.
MovieRecipe Recipe(std::string fileName, std::vector<std::string> outputArguments, int frames,
                   int rate = 10, std::vector<std::string> remuxArguments = {}) {
  MovieRecipe recipe;
  recipe.fileName = std::move(fileName);
  recipe.frames = frames;
  recipe.rate = rate;
  recipe.outputArguments = std::move(outputArguments);
  recipe.remuxArguments = std::move(remuxArguments);
  return recipe;
}

// The time of frame N in the variable movie is N plus the whole part of N * N / 40, in tenths of a
// second: frame 10 is at 12 tenths, or 1.2 s. VariableFrameTenths repeats this formula, so the two
// must change together.
const std::map<Fixture, MovieRecipe>& WindowRecipes() {
  static const std::vector<std::string> h264{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "2",
                                             "-g", "12", "-crf", "12"};
  static const std::map<Fixture, MovieRecipe> recipes{
      {Fixture::Ffv1Avi, Recipe("ffv1.avi", {"-c:v", "ffv1"}, 40)},
      {Fixture::PngMov, Recipe("png.mov", {"-c:v", "png"}, 40)},
      {Fixture::QtrleMov, Recipe("qtrle.mov", {"-c:v", "qtrle"}, 40)},
      {Fixture::H264Mov, Recipe("h264.mov", h264, 40)},
      {Fixture::H264Mp4, Recipe("h264.mp4", h264, 40)},
      {Fixture::Mpeg1Mpg,
       Recipe("mpeg1.mpg", {"-c:v", "mpeg1video", "-q:v", "2", "-bf", "2", "-g", "12"}, 40, 25)},
      {Fixture::StartAt7Mp4, Recipe("start7.mp4", Join(h264, {"-output_ts_offset", "7"}), 40)},
      {Fixture::Scale600Mov,
       Recipe("scale600.mov", {"-c:v", "png", "-video_track_timescale", "600"}, 40)},
      {Fixture::VariableMov,
       Recipe("variable.mov", {"-vf", "setpts='(N+floor(N*N/40))*0.1/TB'", "-fps_mode",
                               "passthrough", "-c:v", "png"}, 40)},
      {Fixture::RotatedMov,
       Recipe("rotated.mov", {"-c:v", "png"}, 40, 10, {"-metadata:s:v:0", "rotate=90"})},
      {Fixture::AnamorphicMp4, Recipe("anamorphic.mp4", Join({"-vf", "setsar=2"}, h264), 40)},
  };
  return recipes;
}

const std::map<std::string, MovieRecipe>& MediaRecipes() {
  static const std::map<std::string, MovieRecipe> recipes = [] {
    const std::vector<std::string> h264{"-c:v", "libx264", "-preset", "veryfast", "-qp", "6",
                                        "-g", "12", "-keyint_min", "12", "-sc_threshold", "0",
                                        "-bf", "2", "-x264-params", "b-adapt=0", "-pix_fmt",
                                        "yuv420p"};
    // Key frames that are no clean start (open groups of pictures), as broadcast recordings have.
    const std::vector<std::string> openGop{"-c:v", "libx264", "-preset", "veryfast", "-qp", "6",
                                           "-g", "12", "-keyint_min", "12", "-sc_threshold", "0",
                                           "-bf", "3", "-x264-params", "b-adapt=0:open-gop=1",
                                           "-pix_fmt", "yuv420p"};
    // Frame 8 is shown at (8 + 8) / 10 = 1.6 s. VariableFrameSeconds works out the same times for
    // the tests.
    const std::vector<std::string> variable{"-vf", "setpts='(N+floor(N*N/8))/(10*TB)'",
                                            "-fps_mode", "passthrough"};
    // Frames half a day apart: MP4 cannot hold a single sample longer than 2^31 units.
    const std::vector<std::string> halfDaysApart{"-vf", "setpts='N*43200/TB'", "-fps_mode",
                                                 "passthrough", "-c:v", "mjpeg", "-q:v", "2"};
    std::map<std::string, MovieRecipe> all;
    // The file name is the key, and emplace keeps the first entry of a name, so a second recipe
    // with the same name would be dropped without a word.
    const auto add = [&all](MovieRecipe recipe) { all.emplace(recipe.fileName, std::move(recipe)); };
    add(Recipe("ffv1.avi", {"-c:v", "ffv1"}, 30));
    add(Recipe("png.mov", {"-c:v", "png"}, 30));
    add(Recipe("qtrle.mov", {"-c:v", "qtrle"}, 30));
    add(Recipe("h264.mp4", h264, 40));
    add(Recipe("h264.mov", h264, 40));
    add(Recipe("h264.mkv", h264, 40));
    add(Recipe("h264.ts", h264, 40));
    add(Recipe("opengop.mp4", openGop, 60));
    add(Recipe("opengop.ts", openGop, 60));
    add(Recipe("raw.h264", h264, 40));  // an elementary stream: no container times at all
    add(Recipe("mpeg1.mpg", {"-c:v", "mpeg1video", "-q:v", "2", "-bf", "2", "-g", "12"}, 40, 25));
    add(Recipe("offset.mp4", Join(h264, {"-output_ts_offset", "5"}), 40));
    add(Recipe("faststart.mp4", Join(h264, {"-movflags", "+faststart"}), 40));
    add(Recipe("vfr.mp4", Join(variable, h264), 30));
    add(Recipe("vfr.mkv", Join(variable, h264), 30));
    add(Recipe("long.mp4", h264, 120, 30));
    add(Recipe("scale600.mov", {"-c:v", "png", "-video_track_timescale", "600"}, 30));
    // At 48000 units a second, half a day is 43200 * 48000 = 2,073,600,000 units, just below 2^31
    // = 2,147,483,648. A finer time scale would put each frame past what the comment above allows.
    add(Recipe("day.mp4", Join(halfDaysApart, {"-video_track_timescale", "48000"}), 3));
    add(Recipe("day.mkv", halfDaysApart, 3));
    add(Recipe("anamorphic.mkv", {"-vf", "setsar=2", "-c:v", "ffv1"}, 10));
    MovieRecipe marked = Recipe("marked.mov", {"-c:v", "png"}, 10);
    marked.marker = true;
    add(marked);
    // Copied from the marked movie, so it has the white corner as well, by which a turned picture
    // can be told from an upright one.
    MovieRecipe rotated = marked;
    rotated.fileName = "rotated.mov";
    rotated.remuxArguments = {"-metadata:s:v:0", "rotate=90"};
    add(rotated);
    return all;
  }();
  return recipes;
}

}  // namespace

// Takes the frame number as three digits to base 5, lowest in red. Frame 37 is 2 + 5 * 2 + 25 * 1,
// so its colour is (128, 128, 72).
platform::Color FrameColor(int frame) {
  // Adding the count before the second remainder brings negative numbers into range: -1 gives the
  // last colour.
  const int k = ((frame % kFrameColorCount) + kFrameColorCount) % kFrameColorCount;
  return platform::RGB(kLevels[k % 5], kLevels[(k / 5) % 5], kLevels[(k / 25) % 5]);
}

// Turns FrameColor round, with room for what a lossy encoder does to the colours. (130, 120, 70)
// gives the digits 2, 2 and 1 and so frame 37. A channel near no level, such as 100, which is 28
// from both 72 and 128, gives -1.
int FrameOfColor(platform::Color color) {
  const int channels[3] = {color.red, color.green, color.blue};
  int digits[3] = {-1, -1, -1};
  for (int c = 0; c < 3; ++c) {
    for (int level = 0; level < 5; ++level) {
      if (std::abs(channels[c] - kLevels[level]) <= kTolerance) digits[c] = level;
    }
    if (digits[c] < 0) return -1;
  }
  return digits[0] + 5 * digits[1] + 25 * digits[2];
}

// The bound lies above the highest level, 240, so the brightest frame colour is not taken for the
// marker. Test for the marker first where both may occur: white is within the tolerance of 240,
// and FrameOfColor would give it a frame number.
bool IsMarker(platform::Color color) { return color.red > 248 && color.green > 248 && color.blue > 248; }

void MakeMovie(const MovieRecipe& recipe, const std::filesystem::path& path) {
  // Past that count the colours repeat, and two frames of one movie could no longer be told apart.
  if (recipe.frames > kFrameColorCount) throw std::invalid_argument("too many frames to tell apart");
  const std::filesystem::path raw = path.string() + ".rgb";
  {
    // The block closes the stream, so that all the frames are on disk when ffmpeg opens the file.
    std::ofstream out(raw, std::ios::binary);
    // One buffer serves all frames, as each turn writes every pixel anew. Rows follow each other
    // without padding, three bytes a pixel, as rgb24 expects.
    std::string frame(static_cast<size_t>(recipe.width) * recipe.height * 3, '\0');
    for (int k = 0; k < recipe.frames; ++k) {
      const platform::Color color = FrameColor(k);
      for (int y = 0; y < recipe.height; ++y) {
        for (int x = 0; x < recipe.width; ++x) {
          const bool white = recipe.marker && x < kMarkerWidth && y < kMarkerHeight;
          char* pixel = &frame[(static_cast<size_t>(y) * recipe.width + x) * 3];
          pixel[0] = static_cast<char>(white ? 255 : color.red);
          pixel[1] = static_cast<char>(white ? 255 : color.green);
          pixel[2] = static_cast<char>(white ? 255 : color.blue);
        }
      }
      out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    }
    if (!out) throw std::runtime_error("cannot write " + raw.string());
  }
  const std::string size = std::to_string(recipe.width) + "x" + std::to_string(recipe.height);
  // With a second run to come, the encoder writes to a neighbouring file, since ffmpeg cannot read
  // and write the same one. The prefix goes in front to keep the extension, from which ffmpeg
  // picks the container.
  const std::filesystem::path encoded =
      recipe.remuxArguments.empty() ? path
                                    : path.parent_path() / ("encoded-" + path.filename().string());
  // Raw video has no header, so the pixel format, size and rate must be given before the input;
  // given after it, they would apply to the output.
  RunFfmpeg(Join({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-r",
                  std::to_string(recipe.rate), "-i", raw.string()},
                 Join(recipe.outputArguments, {encoded.string()})));
  std::filesystem::remove(raw);
  if (!recipe.remuxArguments.empty()) {
    // The stream is copied, not encoded again, so this run changes the container's data and leaves
    // the pictures as they are.
    RunFfmpeg(Join({"-i", encoded.string(), "-c", "copy"},
                   Join(recipe.remuxArguments, {path.string()})));
    std::filesystem::remove(encoded);
  }
}

std::filesystem::path CachedMovie(const MovieRecipe& recipe) {
  const std::filesystem::path folder = CacheFolder();
  const std::string digest = Digest(recipe);
  const std::filesystem::path path = folder / (digest + "-" + recipe.fileName);
  if (std::filesystem::exists(path)) return path;
  // Made under a name of its own (the extension kept for ffmpeg), then renamed: a reader never
  // sees half a movie, and two makers of the same recipe leave the same file.
  const std::filesystem::path draft = folder / DraftName(digest + "-" + recipe.fileName);
  try {
    MakeMovie(recipe, draft);
  } catch (...) {
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed removal cannot take the place of
    // the error that is passed on below.
    std::filesystem::remove(draft, ignored);
    throw;
  }
  std::filesystem::rename(draft, path);
  return path;
}

const MovieRecipe& RecipeOf(Fixture fixture) { return WindowRecipes().at(fixture); }

std::filesystem::path FixturePath(Fixture fixture) { return CachedMovie(RecipeOf(fixture)); }

// The copy bears the recipe's plain file name unless another is given, without the digest of the
// cached one. A test can change or delete it and leave the shared movie alone; a file of that name
// in the folder is overwritten.
std::filesystem::path CopyFixture(Fixture fixture, const std::filesystem::path& folder,
                                  const std::string& name) {
  const std::filesystem::path source = FixturePath(fixture);
  const std::filesystem::path target =
      folder / (name.empty() ? RecipeOf(fixture).fileName : name);
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

std::vector<int> VariableFrameTenths() {
  std::vector<int> tenths;
  const int frames = RecipeOf(Fixture::VariableMov).frames;
  // Integer division drops the fraction, as floor does in the recipe's filter, so the times agree
  // exactly.
  for (int n = 0; n < frames; ++n) tenths.push_back(n + n * n / 40);
  return tenths;
}

const MovieRecipe& MediaRecipe(const std::string& name) { return MediaRecipes().at(name); }

std::filesystem::path MediaFixture(const std::string& name) { return CachedMovie(MediaRecipe(name)); }

std::vector<double> VariableFrameSeconds() {
  std::vector<double> seconds;
  for (int n = 0; n < MediaRecipe("vfr.mp4").frames; ++n) seconds.push_back((n + n * n / 8) / 10.0);
  return seconds;
}

std::filesystem::path CachedMovieSet(const MovieSetRecipe& recipe) {
  Hash hash;
  // The script's text is part of the digest, so an edited script leads to a new folder, while the
  // set made by the old one stays where it was.
  hash.Add(ReadWhole(recipe.script));
  for (const std::string& argument : recipe.arguments) hash.Add(argument);
  const std::filesystem::path folder = CacheFolder();
  const std::filesystem::path path = folder / (hash.Hex() + "-" + recipe.name);
  if (std::filesystem::is_directory(path)) return path;
  // As for a single movie: a draft folder, renamed whole. A folder cannot be renamed over a full
  // one, so when another maker finished first, its folder stays and the draft goes.
  const std::filesystem::path draft = folder / DraftName(hash.Hex() + "-" + recipe.name);
  // The script gets the folder to fill as its first argument, before those of the recipe.
  std::vector<std::string> arguments{recipe.script.string(), draft.string()};
  arguments.insert(arguments.end(), recipe.arguments.begin(), recipe.arguments.end());
  const platform::RunResult result = platform::RunProgram(Python(), arguments);
  std::error_code ignored;
  if (!result.started || result.exitCode != 0) {
    std::filesystem::remove_all(draft, ignored);
    throw std::runtime_error("making the movies of " + recipe.name + " failed: " + result.output);
  }
  std::error_code renamed;
  std::filesystem::rename(draft, path, renamed);
  // A failed rename counts as an error only if the finished folder is not there either; if it is,
  // another maker was faster and its result is returned.
  if (renamed) {
    std::filesystem::remove_all(draft, ignored);
    if (!std::filesystem::is_directory(path)) {
      throw std::runtime_error("cannot keep the movies of " + recipe.name + ": " + renamed.message());
    }
  }
  return path;
}

MovieSetRecipe FrameComparisonSet(bool soak) {
  MovieSetRecipe recipe;
  recipe.name = soak ? "frame-soak-movies" : "frame-movies";
  recipe.script = std::filesystem::path(QUORVEL_FIXTURE_SOURCE_DIR) / "tests" / "platform" /
                  "media" / "frames" / "make_movies.py";
  if (soak) recipe.arguments.push_back("--soak");
  return recipe;
}

MovieSetRecipe DetailedMovieSet() {
  MovieSetRecipe recipe;
  recipe.name = "detailed-movies";
  recipe.script = std::filesystem::path(QUORVEL_FIXTURE_SOURCE_DIR) / "tests" / "window" /
                  "make_detailed_movies.py";
  return recipe;
}

// Some file names are in both tables. png.mov has 40 frames in one and 30 in the other, so the
// digests keep the two apart. The recipes for mpeg1.mpg are equal and share one cached file, which
// two threads may make at once because their drafts have different names.
std::vector<MovieRecipe> AllRecipes() {
  std::vector<MovieRecipe> all;
  for (const auto& [fixture, recipe] : WindowRecipes()) all.push_back(recipe);
  for (const auto& [name, recipe] : MediaRecipes()) all.push_back(recipe);
  return all;
}

}  // namespace quorvel_test
