/*
 * Measures pictures against raw reference frames, pixel by pixel, and words the difference for a
 * test failure. Reference() takes a movie's size and frame count from movies.txt and its pixels
 * from the .bgra file beside it, then keeps the result in a map behind a mutex. The pixel count of
 * DifferingPixels is the base: Matches sets a limit on it, FrameShown searches all frames for the
 * lowest one, and Mismatch turns both answers into text.
 */
#include "ReferenceFrames.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "support/MovieFixtures.h"

namespace frametest {

namespace {

// A channel differing by more than this is no rounding of the colour conversion or scaling.
constexpr int kChannelTolerance = 40;
// A picture shows a frame when at most this share of its pixels differ clearly (in thousandths).
constexpr int64_t kMatchPerMille = 10;

}  // namespace

const uint8_t* ReferenceMovie::Frame(int index) const {
  // The factors are widened to size_t before they are multiplied, as the offset into a long movie
  // can exceed an int. The index is not checked, so it must lie in 0 to frames - 1.
  return pixels.data() + static_cast<size_t>(index) * static_cast<size_t>(width) * height * 4;
}

int64_t ReferenceMovie::DifferingPixels(const QImage& picture, int index) const {
  // A picture of another size counts as wholly different, which keeps the loops below inside both
  // buffers and makes Matches say no.
  if (picture.width() != width || picture.height() != height) return int64_t{width} * height;
  // On a little-endian machine RGB32 lies in memory as blue, green, red, filler, the byte order of
  // the reference frames; the fourth byte is left out of the comparison.
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const uint8_t* frame = Frame(index);
  int64_t differing = 0;
  for (int y = 0; y < height; ++y) {
    const auto* line = image.constScanLine(y);
    const uint8_t* want = frame + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width * 4; x += 4) {
      for (int c = 0; c < 3; ++c) {
        if (std::abs(int{line[x + c]} - int{want[x + c]}) > kChannelTolerance) {
          ++differing;
          // A pixel counts once, however many of its channels are off.
          break;
        }
      }
    }
  }
  return differing;
}

bool ReferenceMovie::Matches(const QImage& picture, int index) const {
  // Whole numbers avoid rounding: of 320 x 240 = 76800 pixels 768 may differ (768000 on both
  // sides), 769 may not.
  return DifferingPixels(picture, index) * 1000 <= int64_t{width} * height * kMatchPerMille;
}

int ReferenceMovie::FrameShown(const QImage& picture) const {
  int best = -1;
  int64_t bestDiffering = INT64_MAX;
  for (int i = 0; i < frames; ++i) {
    const int64_t differing = DifferingPixels(picture, i);
    // The strict comparison keeps the earliest of equally close frames, as in a still scene.
    if (differing < bestDiffering) {
      best = i;
      bestDiffering = differing;
    }
  }
  // The closest frame may still be far off, so it has to pass the limit too.
  return best >= 0 && Matches(picture, best) ? best : -1;
}

std::string ReferenceMovie::Mismatch(const QImage& picture, int index, const std::string& path) const {
  // A null picture measures 0 x 0 and would otherwise be reported as one of the wrong size.
  if (picture.isNull()) return name + ", frame " + std::to_string(index) + " (" + path + "): no picture";
  if (picture.width() != width || picture.height() != height) {
    return name + ", frame " + std::to_string(index) + " (" + path + "): a picture of " +
           std::to_string(picture.width()) + " x " + std::to_string(picture.height()) +
           " instead of " + std::to_string(width) + " x " + std::to_string(height);
  }
  if (Matches(picture, index)) return {};
  const int shown = FrameShown(picture);
  return name + ", frame " + std::to_string(index) + " (" + path + "): " +
         (shown >= 0 ? "frame " + std::to_string(shown) + " came instead"
                     : "a picture like no frame of the movie came instead");
}

std::filesystem::path MovieFolder() {
  if (const char* folder = std::getenv("QUORVEL_FRAME_MOVIES"); folder && *folder) return folder;
  // The set is asked for once per process, while the environment variable is read at each call.
  static const std::filesystem::path cached =
      quorvel_test::CachedMovieSet(quorvel_test::FrameComparisonSet());
  return cached;
}

std::vector<std::string> MovieNames() {
  std::ifstream listing(MovieFolder() / "movies.txt");
  std::vector<std::string> names;
  for (std::string line; std::getline(listing, line);) {
    std::istringstream fields(line);
    std::string name;
    if (fields >> name) names.push_back(name);
  }
  return names;
}

const ReferenceMovie& Reference(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<ReferenceMovie>> loaded;
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(name); it != loaded.end()) return *it->second;

  auto movie = std::make_unique<ReferenceMovie>();
  std::ifstream listing(MovieFolder() / "movies.txt");
  for (std::string line; std::getline(listing, line);) {
    std::istringstream fields(line);
    std::string listed;
    if (fields >> listed && listed == name) fields >> movie->width >> movie->height >> movie->frames;
  }
  // A name that is not listed leaves the count at 0 and ends here.
  if (movie->frames <= 0) throw std::runtime_error("no reference frames for " + name);
  movie->name = name;
  movie->file = MovieFolder() / name;
  std::ifstream frames(MovieFolder() / (name + ".bgra"), std::ios::binary);
  movie->pixels.resize(static_cast<size_t>(movie->frames) * movie->width * movie->height * 4);
  frames.read(reinterpret_cast<char*>(movie->pixels.data()),
              static_cast<std::streamsize>(movie->pixels.size()));
  // A read that ends early sets the fail state. The movie enters the map only after this check, so
  // a failed load is tried afresh at the next call.
  if (!frames) throw std::runtime_error("the reference frames of " + name + " are cut short");
  return *loaded.emplace(name, std::move(movie)).first->second;
}

}  // namespace frametest
