/*
 * Worker threads turn jobs into converted pictures while the caller goes on. Predict sorts the
 * expected frames into kept jobs and a waiting queue, Refill turns waiting frames into jobs, Work
 * claims and decodes them, and Take removes a finished one, which frees its slot. One mutex guards
 * the lists and the job states, and one condition variable serves both idle workers and a waiting
 * Take.
 */
#include "platform/media/Prefetcher.h"

#include <algorithm>
#include <exception>

#include "platform/media/FrameConverter.h"
#include "platform/media/HevcParameterSets.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace platform::media {

Prefetcher::Prefetcher(std::filesystem::path file, std::shared_ptr<const FrameTable> table,
                       Geometry geometry, size_t workers, size_t capacity)
    : file_(std::move(file)),
      table_(std::move(table)),
      geometry_(geometry),
      capacity_(std::max<size_t>(capacity, 1)) {
  workers_.reserve(workers);
  for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

Prefetcher::~Prefetcher() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so that no worker can test it, miss the notification and then sleep
    // through the join.
    stopping_ = true;
    for (const auto& job : jobs_) job->cancel = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// A worker busy with the job holds its own reference, so the job outlives its removal here and its
// result is simply discarded.
void Prefetcher::Drop(std::vector<std::shared_ptr<Job>>::iterator job) {
  (*job)->cancel = true;
  jobs_.erase(job);
}

// Jobs count against the capacity in every state, finished ones included. With capacity 3 and
// frames 5, 6, 7, 8 waiting, 8 becomes a job only after another leaves the list.
void Prefetcher::Refill() {
  while (jobs_.size() < capacity_ && !upcoming_.empty()) {
    auto job = std::make_shared<Job>();
    job->frame = upcoming_.front();
    upcoming_.pop_front();
    jobs_.push_back(std::move(job));
  }
}

void Prefetcher::Predict(const std::vector<size_t>& frames) {
  {
    std::lock_guard lock(mutex_);
    expected_.clear();
    // Keeps the list strictly ascending for the binary search below: 4, 6, 5, 9 becomes 4, 6, 9 in
    // a table of ten frames.
    for (const size_t frame : frames)
      if (frame < table_->starts.size() && (expected_.empty() || frame > expected_.back()))
        expected_.push_back(frame);
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      if (std::binary_search(expected_.begin(), expected_.end(), (*it)->frame)) {
        ++it;
      } else {
        (*it)->cancel = true;
        it = jobs_.erase(it);
      }
    }
    upcoming_.clear();
    for (const size_t frame : expected_) {
      // A failed job counts too, so its frame is not tried again while the job stays listed.
      const bool queued = std::any_of(jobs_.begin(), jobs_.end(),
                                      [&](const auto& job) { return job->frame == frame; });
      if (!queued) upcoming_.push_back(frame);
    }
    Refill();
  }
  changed_.notify_all();
}

std::optional<QImage> Prefetcher::Take(size_t frame) {
  std::unique_lock lock(mutex_);
  while (!jobs_.empty() && jobs_.front()->frame < frame) Drop(jobs_.begin());
  while (!upcoming_.empty() && upcoming_.front() < frame) upcoming_.pop_front();
  const auto it = std::find_if(jobs_.begin(), jobs_.end(),
                               [&](const auto& job) { return job->frame == frame; });
  if (it == jobs_.end()) {
    Refill();
    lock.unlock();
    changed_.notify_all();
    return std::nullopt;
  }
  // The wait releases the lock, so this reference, not the iterator, holds on to the job.
  const std::shared_ptr<Job> job = *it;
  changed_.wait(lock, [&] {
    return stopping_ || job->state == Job::State::Done || job->state == Job::State::Failed;
  });
  std::optional<QImage> image;
  if (job->state == Job::State::Done) image = std::move(job->image);
  const auto still = std::find(jobs_.begin(), jobs_.end(), job);
  if (still != jobs_.end()) jobs_.erase(still);
  Refill();
  lock.unlock();
  changed_.notify_all();
  return image;
}

void Prefetcher::Work() {
  std::unique_ptr<FrameDecoder> decoder;
  FrameConverter converter;
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      const auto queued = [&] {
        return std::find_if(jobs_.begin(), jobs_.end(),
                            [](const auto& j) { return j->state == Job::State::Queued; });
      };
      changed_.wait(lock, [&] { return stopping_ || queued() != jobs_.end(); });
      if (stopping_) return;
      job = *queued();
      job->state = Job::State::Running;
    }
    QImage image;
    bool made = false;
    try {
      if (!decoder) {
        Demuxer demuxer = OpenDemuxer(file_);
        // One decoding thread each, as the workers already keep the processors busy; but
        // pictures coded in wavefronts decode on slice threads, which hold no pictures of
        // their own, and the workers share the processors between them.
        int threads = 1;
        // Jobs come only from Predict, after construction, so the worker count is final here. 16
        // processors and 4 workers give 4 threads, if DecoderThreads allows as many.
        if (HevcCodedInWavefronts(*demuxer.stream->codecpar))
          threads = std::clamp(Processors() / static_cast<int>(workers_.size()), 1,
                               DecoderThreads(*demuxer.stream));
        decoder = std::make_unique<FrameDecoder>(OpenDecodingStream(std::move(demuxer), threads), table_);
      }
      FramePtr frame = decoder->DecodeFrame(job->frame, &job->cancel);
      if (frame) {
        image = converter.Convert(std::move(frame), geometry_);
        made = true;
      }
    } catch (const std::exception&) {
      decoder.reset();  // start afresh with the next job
    }
    {
      std::lock_guard lock(mutex_);
      job->state = made ? Job::State::Done : Job::State::Failed;
      job->image = std::move(image);
    }
    // Waking just one thread might reach an idle worker instead of Take.
    changed_.notify_all();
  }
}

}  // namespace platform::media
