#pragma once

// Small movies made with the ffmpeg command. Every frame is one flat colour that names its frame
// number, so a test reads the frame back from any pixel of it; a marked movie also carries a
// white block in its top-left corner, so that a test sees which way up a picture is.
//
// Each movie is made once per build: files are kept in the folder that QUORVEL_FIXTURE_CACHE
// names (the build sets it for every test and fills it before the tests run), under a name
// that holds a digest of the recipe, so a changed recipe makes a new movie. Without the
// variable they are made once per process in a temporary folder.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Color.h"

namespace quorvel_test {

// The colour of frame k (0 to kFrameColorCount - 1): five levels per channel, 56 apart, far
// enough to survive lossy codecs and the YUV round trip.
inline constexpr int kFrameColorCount = 125;
platform::Color FrameColor(int frame);
// The frame whose colour is nearest, or -1 when no frame colour lies within the tolerance.
int FrameOfColor(platform::Color color);
// Whether a pixel is the marker's white.
bool IsMarker(platform::Color color);
inline constexpr int kMarkerWidth = 16;
inline constexpr int kMarkerHeight = 12;

// How to make one movie: `frames` flat frames of width x height at `rate` frames per second,
// encoded with the output arguments; then, when remuxArguments is not empty, copied once more
// through ffmpeg with those arguments (for metadata that an encoding pass drops, such as the
// rotation).
struct MovieRecipe {
  std::string fileName;  // its extension picks the container
  int frames = 40;
  int width = 64;
  int height = 48;
  int rate = 10;
  bool marker = false;
  std::vector<std::string> outputArguments;
  std::vector<std::string> remuxArguments;
};

// Makes the movie at path; throws std::runtime_error with ffmpeg's output when it fails.
void MakeMovie(const MovieRecipe& recipe, const std::filesystem::path& path);
// The movie of the recipe, made on first use (see above). Safe to call from several processes
// at once: a movie appears in the cache whole or not at all.
std::filesystem::path CachedMovie(const MovieRecipe& recipe);

// The movies of the program's window tests: 40 frames of 64 x 48 at 10 per second unless said.
enum class Fixture {
  Ffv1Avi,       // lossless, .avi
  PngMov,        // lossless, .mov
  QtrleMov,      // lossless, .mov
  H264Mov,       // B-frames, GOP of 12
  H264Mp4,       // B-frames, GOP of 12
  Mpeg1Mpg,      // 25 per second (MPEG-1 has no 10), B-frames, starts at 0.54 s
  StartAt7Mp4,   // H.264 whose stream starts at 7 s
  Scale600Mov,   // lossless, time scale 600
  VariableMov,   // lossless, irregular frame times
  RotatedMov,    // lossless, shown turned by 90 degrees: 48 x 64
  AnamorphicMp4  // H.264 with pixels twice as wide as high: shown 128 x 48
};
const MovieRecipe& RecipeOf(Fixture fixture);
std::filesystem::path FixturePath(Fixture fixture);
// A copy of the fixture in folder under name (the fixture's own file name when empty).
std::filesystem::path CopyFixture(Fixture fixture, const std::filesystem::path& folder,
                                  const std::string& name = "");
// The start time of each frame of the variable-rate fixture, in tenths of a second.
std::vector<int> VariableFrameTenths();

// The movies of the movie-layer tests, by file name (see MovieFixtures.cpp for the list).
const MovieRecipe& MediaRecipe(const std::string& name);
std::filesystem::path MediaFixture(const std::string& name);
// Start times in seconds of every frame of the variable-rate media fixtures ("vfr.*").
std::vector<double> VariableFrameSeconds();

// Every recipe of both sets, for the step that makes them before the tests run.
std::vector<MovieRecipe> AllRecipes();

// A set of movies that a Python script makes into a folder, with whatever it writes beside them
// (the frame comparison's reference frames), called as: script FOLDER arguments... The set is
// kept in the same cache under a digest of the script's text and its arguments.
struct MovieSetRecipe {
  std::string name;  // the folder's name in the cache, after the digest
  std::filesystem::path script;
  std::vector<std::string> arguments;
};
// The folder of the set, made on first use; safe from several processes at once like
// CachedMovie. Throws std::runtime_error with the script's output when it fails.
std::filesystem::path CachedMovieSet(const MovieSetRecipe& recipe);
// The frame layer's comparison movies and FFmpeg's plain decode of each
// (tests/platform/media/frames/make_movies.py); the soak set adds longer movies.
MovieSetRecipe FrameComparisonSet(bool soak = false);
// The kept-frames test's movies of a moving test card (tests/window/make_detailed_movies.py).
MovieSetRecipe DetailedMovieSet();

}  // namespace quorvel_test
