#include "platform/media/Movie.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/graphics/Picture.h"
#include "platform/media/DecodeAhead.h"
#include "platform/media/Ffmpeg.h"
#include "platform/media/FrameConverter.h"
#include "platform/media/FrameDecoder.h"
#include "platform/media/FrameSource.h"
#include "platform/media/FrameTable.h"
#include "platform/media/LargeBuffers.h"
#include "platform/media/MovieClock.h"
#include "platform/media/Prefetcher.h"
#include "platform/media/StridePredictor.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace platform {

using media::FramePtr;

namespace {

constexpr size_t kMaxReadAheadWorkers = 5;
// The memory the read-ahead may take in all, and the decoded pictures one decoder holds at
// most (H.264's largest picture buffer at the sizes that come near the limit, plus the one
// being decoded).
constexpr int64_t kReadAheadBytes = int64_t{320} << 20;
constexpr int64_t kDecodedFramesPerWorker = 8;
// A decoded picture this large is let go of whenever it is not known to be needed again, and a
// display picture this large is made at the drawn size when that is smaller.
constexpr int64_t kHugeFrameBytes = int64_t{64} << 20;

// Which file a path names, and whether it has changed since.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified = 0;  // nanoseconds
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                      int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

// The demuxer that found a file to be a movie, kept for the opening that follows: the test
// and the opening would otherwise build the container's index twice, which for a long movie
// is most of what opening costs. Only the last one is kept, and only for the same, unchanged
// file.
struct KeptDemuxer {
  std::filesystem::path file;
  FileIdentity identity;
  media::Demuxer demuxer;
};

std::mutex gKeptMutex;
std::optional<KeptDemuxer> gKept;

// identity: the file's before the demuxer opened it, so that a change while it opened shows.
void KeepDemuxer(const std::filesystem::path& file, std::optional<FileIdentity> identity,
                 std::optional<media::Demuxer> demuxer) {
  std::optional<KeptDemuxer> old;
  std::lock_guard lock(gKeptMutex);
  old.swap(gKept);
  if (identity && demuxer) gKept = KeptDemuxer{file, *identity, std::move(*demuxer)};
}

std::optional<media::Demuxer> TakeKeptDemuxer(const std::filesystem::path& file) {
  std::optional<KeptDemuxer> kept;
  {
    std::lock_guard lock(gKeptMutex);
    kept.swap(gKept);
  }
  if (!kept || kept->file != file || IdentityOf(file) != kept->identity) return std::nullopt;
  return std::move(kept->demuxer);
}

}  // namespace

struct Movie::Impl {
  std::filesystem::path file;
  std::shared_ptr<const media::FrameTable> table;
  media::MovieClock clock;
  media::Geometry geometry;
  media::StridePredictor predictor;
  int64_t frameBytes = 0;  // of one decoded picture
  int64_t indexBytes = 0;  // of the index each demuxer of the file builds
  int32_t time = 0;
  QSize drawn;  // the size the caller draws pictures at, when known

  // The picture made last, by movie-frame number (an index into clock.times).
  ptrdiff_t shownFrame = -1;
  QImage shownImage;
  // The first frame, decoded while opening, until it is asked for.
  FramePtr firstFrame;
  // The calling thread's decoder uses threads of its own (once it walks without read-ahead).
  bool threaded = false;
  media::FrameConverter converter;  // the calling thread's, beside its decoder's work ahead

  // Declared last: the workers stop before the rest goes.
  std::unique_ptr<media::FrameDecoder> decoder;
  std::unique_ptr<media::DecodeAhead> ahead;  // on decoder, while it walks
  std::unique_ptr<media::Prefetcher> prefetcher;

  Impl(std::filesystem::path path, std::shared_ptr<const media::FrameTable> frames,
       media::MovieClock movieClock)
      : file(std::move(path)),
        table(std::move(frames)),
        clock(std::move(movieClock)),
        predictor(clock.times.size()) {}

  QImage MakePicture(size_t frame);
  QSize PictureSize() const;
  size_t ReadAheadWorkers() const;
  bool CellsInGroupsOfTheirOwn(const std::vector<size_t>& frames) const;
  void Expect(const std::vector<size_t>& frames);
};

size_t Movie::Impl::ReadAheadWorkers() const {
  const auto processors = static_cast<size_t>(media::Processors());
  // The calling thread decodes too; the workers use the other processors.
  const size_t idle = processors > 3 ? std::min<size_t>(processors - 2, kMaxReadAheadWorkers) : 1;
  // Each worker holds a decoder with its reference pictures and the picture it made, and one
  // more picture waits in the queue: huge frames leave room for fewer workers, or none.
  const int64_t pictureBytes = int64_t{geometry.width} * geometry.height * 4;
  const int64_t perWorker = frameBytes * kDecodedFramesPerWorker + pictureBytes * 2;
  int64_t fit = kReadAheadBytes / std::max<int64_t>(perWorker, 1);
  // Each worker's demuxer builds the container's index again.
  if (indexBytes > 0) fit = std::min(fit, media::kSpareIndexBytes / indexBytes);
  return static_cast<size_t>(std::clamp<int64_t>(fit, 0, static_cast<int64_t>(idle)));
}

bool Movie::Impl::CellsInGroupsOfTheirOwn(const std::vector<size_t>& frames) const {
  // Read-ahead workers each decode from a key frame of their own; where several expected
  // frames share a group of pictures, they would decode the same frames several times over,
  // and one decoder walking forward with threads of its own does less work.
  if (frames.size() < 2) return true;
  const double gap = static_cast<double>(frames.back() - frames.front()) /
                     static_cast<double>(frames.size() - 1);
  const size_t keys = table->countFromStart ? table->countedKeys.size() : table->keys.size();
  const double group = static_cast<double>(table->starts.size()) /
                       static_cast<double>(std::max<size_t>(keys, 1));
  return gap >= group;
}

void Movie::Impl::Expect(const std::vector<size_t>& frames) {
  std::vector<size_t> tableFrames;
  tableFrames.reserve(frames.size());
  for (const size_t f : frames) tableFrames.push_back(clock.FrameIndex(f));
  // Frames known only by counting from the start cannot be fetched ahead independently.
  if ((table->countFromStart && table->countedKeys.empty()) || (!prefetcher && tableFrames.empty()))
    return;
  if (!prefetcher) {
    // The workers make pictures at the display size only.
    const bool displaySize = PictureSize() == QSize(geometry.DisplayWidth(), geometry.DisplayHeight());
    if (threaded || !displaySize || !CellsInGroupsOfTheirOwn(frames)) return;
    const size_t workers = ReadAheadWorkers();
    if (workers == 0) return;
    prefetcher = std::make_unique<media::Prefetcher>(file, table, geometry, workers, workers + 1);
  }
  prefetcher->Predict(tableFrames);
}

QSize Movie::Impl::PictureSize() const {
  const QSize display(geometry.DisplayWidth(), geometry.DisplayHeight());
  const int64_t displayBytes = int64_t{display.width()} * display.height() * 4;
  if (displayBytes < kHugeFrameBytes || drawn.isEmpty() ||
      int64_t{drawn.width()} * drawn.height() >= int64_t{display.width()} * display.height())
    return display;
  return drawn;
}

QImage Movie::Impl::MakePicture(size_t frame) {
  const std::vector<size_t> next = predictor.Observe(frame);
  if (static_cast<ptrdiff_t>(frame) == shownFrame) {
    Expect(next);
    return shownImage;
  }
  const size_t index = clock.FrameIndex(frame);
  // Take the frame before stating the new expectations, which no longer hold it.
  std::optional<QImage> ready = prefetcher ? prefetcher->Take(index) : std::nullopt;
  Expect(next);

  // The picture shown last is let go first: at 8K each one is over 100 MB.
  shownFrame = -1;
  shownImage = QImage();
  QImage image;
  if (ready && !(index == 0 && firstFrame)) {
    image = std::move(*ready);
  } else {
    const bool decodes = !(index == 0 && firstFrame);
    FramePtr decoded;
    if (decodes) {
      decoded = ahead ? ahead->Take(index) : nullptr;
      if (!decoded) {
        if (!prefetcher && !threaded) {
          decoder->UseThreads(0);
          threaded = true;
        }
        decoded = decoder->DecodeFrame(index);
      }
    } else {
      decoded = std::move(firstFrame);
    }
    if (!decoded) return {};
    // Walking on, the next expected frame is decoded while this one is converted and drawn,
    // unless a decoded picture is huge: then only one is held at a time.
    const auto following = std::find_if(next.begin(), next.end(), [&](size_t f) { return f > frame; });
    if (threaded && following != next.end() && frameBytes < kHugeFrameBytes) {
      if (!ahead) ahead = std::make_unique<media::DecodeAhead>(*decoder);
      ahead->Start(clock.FrameIndex(*following));
    } else {
      // A decoder that will seek for the next frame anyway needs none of the pictures it
      // holds: they go before the display picture is made, so that the two are never held at
      // once. Without a guess (a sheet with more cells than frames steps less than a frame at
      // a time) the next frame most likely lies ahead: going on from here saves decoding again
      // from the key frame, unless the pictures held are huge.
      const bool goesOn = next.empty() ? frameBytes < kHugeFrameBytes
                                       : decoder->GoesOnTo(clock.FrameIndex(next.front()));
      if (!goesOn) decoder->Release();
    }
    image = converter.Convert(std::move(decoded), geometry, PictureSize());
  }
  firstFrame.reset();
  shownFrame = static_cast<ptrdiff_t>(frame);
  shownImage = image;
  return image;
}

Movie::Movie(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Movie::~Movie() {
  impl_.reset();
  media::FreeSpareBuffers();  // what the movie's pictures and decoders kept for reuse
}

int32_t Movie::BaseMovieWidth() const { return impl_->geometry.DisplayWidth(); }
int32_t Movie::BaseMovieHeight() const { return impl_->geometry.DisplayHeight(); }
int32_t Movie::TimeScale() const { return impl_->clock.scale; }
int32_t Movie::TimeValue() const { return impl_->time; }
void Movie::TimeMBS(int32_t time) { impl_->time = time; }

void Movie::SetDrawnSize(int32_t width, int32_t height) {
  const QSize drawn = width > 0 && height > 0 ? QSize(width, height) : QSize();
  if (drawn == impl_->drawn) return;
  impl_->drawn = drawn;
  // The picture kept may have been made at the former size.
  impl_->shownFrame = -1;
  impl_->shownImage = QImage();
}

int32_t Movie::FrameCount() const {
  return static_cast<int32_t>(
      std::min<size_t>(impl_->clock.times.size(), std::numeric_limits<int32_t>::max()));
}

bool IsMovieFileMBS(const FolderItem& file) {
  const std::optional<FileIdentity> identity = IdentityOf(file.Path());
  std::optional<media::Demuxer> demuxer;
  try {
    demuxer = media::OpenDemuxer(file.Path());
  } catch (const std::exception&) {
  }
  const bool movie = demuxer.has_value();
  KeepDemuxer(file.Path(), identity, std::move(demuxer));
  return movie;
}

std::shared_ptr<Movie> OpenEditableMovie(const FolderItem& file) {
  try {
    const std::filesystem::path path = file.Path();
    media::FrameSource source = media::OpenFrameSource(path, TakeKeptDemuxer(path));
    const media::FrameTable& table = *source.table;
    media::MovieClock clock =
        media::ChooseMovieClock(table.starts, table.lastDuration, table.timeBase);
    auto impl = std::make_unique<Movie::Impl>(path, source.table, std::move(clock));
    impl->geometry = source.geometry;
    impl->frameBytes = media::DecodedFrameBytes(source.decoder->Stream());
    impl->indexBytes = source.indexBytes;
    if (table.countFromStart || source.first->best_effort_timestamp == table.starts[0])
      impl->firstFrame = std::move(source.first);
    impl->decoder = std::move(source.decoder);
    return std::shared_ptr<Movie>(new Movie(std::move(impl)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool NextInterestingVideoTimeMBS(Movie& movie, int32_t& time, int32_t& duration) {
  const std::vector<int32_t>& times = movie.impl_->clock.times;
  if (times.empty()) return false;
  // From time 0 (or before) the first frame itself; from later times the next frame.
  const auto it = time <= 0 ? times.begin() : std::upper_bound(times.begin(), times.end(), time);
  if (it == times.end()) {
    time = -1;
    duration = 0;
    return true;
  }
  time = *it;
  duration = it + 1 != times.end() ? it[1] - it[0] : movie.impl_->clock.lastDuration;
  return true;
}

std::shared_ptr<Picture> MoviePictureFramesMBS(Movie& movie, double time) {
  if (!std::isfinite(time) || time < 0) return nullptr;
  const std::vector<int32_t>& times = movie.impl_->clock.times;
  const auto it = std::upper_bound(times.begin(), times.end(), time,
                                   [](double t, int32_t start) { return t < start; });
  if (it == times.begin()) return nullptr;
  try {
    QImage image = movie.impl_->MakePicture(static_cast<size_t>(it - times.begin() - 1));
    if (image.isNull()) return nullptr;
    return std::make_shared<Picture>(std::move(image));
  } catch (const std::exception&) {
    return nullptr;
  }
}

int64_t PhysicalFileTotalLengthMBS(const FolderItem& file) { return file.Length(); }

}  // namespace platform
