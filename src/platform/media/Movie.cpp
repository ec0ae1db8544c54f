#include "platform/media/Movie.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <future>
#include <limits>
#include <system_error>
#include <thread>

#include "platform/graphics/Picture.h"
#include "platform/media/Ffmpeg.h"
#include "platform/media/FrameDecoder.h"
#include "platform/media/FrameTable.h"
#include "platform/media/MovieClock.h"
#include "platform/media/Prefetcher.h"
#include "platform/media/StridePredictor.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace platform {

using media::FramePtr;

struct Movie::Impl {
  std::filesystem::path file;
  std::shared_ptr<const media::FrameTable> table;
  media::MovieClock clock;
  media::Geometry geometry;
  media::StridePredictor predictor;
  int32_t time = 0;

  // The picture made last, by movie-frame number (an index into clock.times).
  ptrdiff_t shownFrame = -1;
  QImage shownImage;
  // The first frame, decoded while opening, until it is asked for.
  FramePtr firstFrame;

  // Declared last: the workers stop before the rest goes.
  std::unique_ptr<media::FrameDecoder> decoder;
  std::unique_ptr<media::Prefetcher> prefetcher;

  Impl(std::filesystem::path path, std::shared_ptr<const media::FrameTable> frames,
       media::MovieClock movieClock)
      : file(std::move(path)),
        table(std::move(frames)),
        clock(std::move(movieClock)),
        predictor(clock.times.size()) {}

  QImage MakePicture(size_t frame);
  void Expect(const std::vector<size_t>& frames);
};

void Movie::Impl::Expect(const std::vector<size_t>& frames) {
  std::vector<size_t> tableFrames;
  tableFrames.reserve(frames.size());
  for (const size_t f : frames) tableFrames.push_back(clock.FrameIndex(f));
  // Frames known only by counting from the start cannot be fetched ahead independently.
  if (table->countFromStart || (!prefetcher && tableFrames.empty())) return;
  if (!prefetcher) {
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    // The calling thread decodes too; the workers use the other processors. Their number
    // also bounds the memory: each holds a decoder, and every worker a finished picture.
    const size_t workers = processors > 3 ? std::min<size_t>(processors - 2, 5) : 1;
    prefetcher = std::make_unique<media::Prefetcher>(file, table, geometry, workers, workers + 1);
  }
  prefetcher->Predict(tableFrames);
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

  QImage image;
  if (index == 0 && firstFrame) {
    image = decoder->Convert(*firstFrame, geometry);
  } else if (ready) {
    image = std::move(*ready);
  } else {
    const bool nextElsewhere =
        !next.empty() && table->KeyAtOrBefore(table->starts[clock.FrameIndex(next.front())]) !=
                             table->KeyAtOrBefore(table->starts[index]);
    FramePtr decoded = decoder->DecodeFrame(index, nullptr, nextElsewhere);
    if (!decoded) return {};
    image = decoder->Convert(*decoded, geometry);
  }
  firstFrame.reset();
  shownFrame = static_cast<ptrdiff_t>(frame);
  shownImage = image;
  return image;
}

Movie::Movie(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Movie::~Movie() = default;

int32_t Movie::BaseMovieWidth() const { return impl_->geometry.DisplayWidth(); }
int32_t Movie::BaseMovieHeight() const { return impl_->geometry.DisplayHeight(); }
int32_t Movie::TimeScale() const { return impl_->clock.scale; }
int32_t Movie::TimeValue() const { return impl_->time; }
void Movie::TimeMBS(int32_t time) { impl_->time = time; }

int32_t Movie::FrameCount() const {
  return static_cast<int32_t>(
      std::min<size_t>(impl_->clock.times.size(), std::numeric_limits<int32_t>::max()));
}

bool IsMovieFileMBS(const FolderItem& file) {
  try {
    media::OpenDemuxer(file.Path());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::shared_ptr<Movie> OpenEditableMovie(const FolderItem& file) {
  try {
    const std::filesystem::path path = file.Path();
    // The frame table is read through a demuxer of its own on another thread while this one
    // opens the decoder and decodes the first frame: a movie is only a movie when a frame
    // decodes, and that frame gives the picture size.
    std::future<media::FrameTable> reading = std::async(std::launch::async, [path] {
      media::Demuxer demuxer = media::OpenDemuxer(path);
      return media::BuildFrameTable(demuxer, path);
    });
    // One decoding thread: opening and the first frame are quickest so, and the workers take
    // the long decoding runs of a sheet.
    auto decoder = std::make_unique<media::FrameDecoder>(media::OpenDemuxer(path), path, 1);
    FramePtr first = decoder->DecodeFirstFrame();
    auto table = std::make_shared<const media::FrameTable>(reading.get());
    if (!first) return nullptr;
    decoder->SetTable(table);

    media::MovieClock clock =
        media::ChooseMovieClock(table->starts, table->lastDuration, table->timeBase);
    auto impl = std::make_unique<Movie::Impl>(path, table, std::move(clock));
    impl->geometry = media::GeometryOf(decoder->Format(), decoder->Stream(), *first);
    if (table->countFromStart || first->best_effort_timestamp == table->starts[0])
      impl->firstFrame = std::move(first);
    impl->decoder = std::move(decoder);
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

int64_t PhysicalFileTotalLengthMBS(const FolderItem& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file.Path(), error);
  return error ? 0 : static_cast<int64_t>(size);
}

}  // namespace platform
