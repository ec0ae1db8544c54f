#pragma once

#include <atomic>
#include <cstddef>
#include <future>

#include "platform/media/Ffmpeg.h"
#include "platform/media/FrameDecoder.h"

namespace platform::media {

// Decodes the frame expected next on a thread of its own while the caller converts and draws
// the one it has: a walk through a movie then decodes without pausing for the pictures. One
// frame ahead, on the caller's decoder, which belongs to this thread between Start and the
// Take or Stop that follows.
class DecodeAhead {
 public:
  explicit DecodeAhead(FrameDecoder& decoder) : decoder_(decoder) {}
  ~DecodeAhead() { Stop(); }
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // Starts decoding the frame (an index into the decoder's table).
  void Start(size_t index);

  // The frame decoded ahead when it is the wanted one; none when it is another (that work is
  // given up), when none was started or when it failed. Waits for the work to end.
  FramePtr Take(size_t index);

  // Gives up the work, if any, and waits for it to end.
  void Stop();

 private:
  FrameDecoder& decoder_;
  std::future<FramePtr> frame_;
  size_t index_ = 0;
  std::atomic<bool> cancel_{false};
};

}  // namespace platform::media
