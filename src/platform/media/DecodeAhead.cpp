/*
 * Decodes one frame on another thread, to be collected by Take if the index matches, else
 * cancelled and dropped.
 */
#include "platform/media/DecodeAhead.h"

#include <exception>

namespace platform::media {

void DecodeAhead::Start(size_t index) {
  // The earlier decode must end before cancel_ is cleared, or it would run on beside the new one.
  Stop();
  index_ = index;
  cancel_ = false;
  frame_ = std::async(std::launch::async, [this, index] { return decoder_.DecodeFrame(index, &cancel_); });
}

FramePtr DecodeAhead::Take(size_t index) {
  if (!frame_.valid()) return nullptr;
  if (index != index_) {
    Stop();
    return nullptr;
  }
  try {
    return frame_.get();
  } catch (const std::exception&) {
    return nullptr;  // the caller decodes it again and sees the failure itself
  }
}

void DecodeAhead::Stop() {
  if (!frame_.valid()) return;
  cancel_ = true;
  try {
    // Waits for the thread and leaves frame_ invalid, so a repeated Stop returns at once.
    frame_.get();
  } catch (const std::exception&) {
  }
}

}  // namespace platform::media
