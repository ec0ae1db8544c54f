#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QImage>

#include "platform/media/FrameDecoder.h"
#include "platform/media/FrameTable.h"

namespace platform::media {

// Decodes predicted frames ahead of time on worker threads, each with its own demuxer and
// decoder. The caller stays single-threaded: it states what it expects to ask for next and
// takes a picture only for the very frame it asks for.
class Prefetcher {
 public:
  // capacity: pictures queued, in work or ready at once (bounds the memory held).
  Prefetcher(std::filesystem::path file, std::shared_ptr<const FrameTable> table, Geometry geometry,
             size_t workers, size_t capacity);
  ~Prefetcher();
  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // The frames (table indices, ascending) expected next. Work for frames no longer expected
  // is dropped; work already done for frames still expected is kept.
  void Predict(const std::vector<size_t>& frames);

  // The picture of the frame when it was expected: waits for its decoding to finish. Nothing
  // when it was not expected or could not be made. Expected frames before it are dropped.
  std::optional<QImage> Take(size_t frame);

 private:
  struct Job {
    size_t frame = 0;
    enum class State { Queued, Running, Done, Failed } state = State::Queued;
    QImage image;
    std::atomic<bool> cancel{false};
  };

  void Work();
  void Refill();  // with mutex_ held
  void Drop(std::vector<std::shared_ptr<Job>>::iterator job);  // with mutex_ held

  const std::filesystem::path file_;
  const std::shared_ptr<const FrameTable> table_;
  const Geometry geometry_;
  const size_t capacity_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<size_t> expected_;                // all frames expected, ascending
  std::deque<size_t> upcoming_;                 // expected frames that are no job yet
  std::vector<std::shared_ptr<Job>> jobs_;      // ascending by frame
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace platform::media
