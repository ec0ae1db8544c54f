#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "platform/media/DecodeLoop.h"
#include "platform/media/FrameDecoder.h"
#include "platform/media/FrameTable.h"

namespace platform::media {

// A way of reaching the frames of a table on a FrameDecoder's stream. Each keeps where its
// decoding stands since it last sought, so that it can go on from there.
class FrameFinder {
 public:
  FrameFinder(DecodingStream& stream, const FrameTable& table) : stream_(stream), table_(table) {}
  virtual ~FrameFinder() = default;
  FrameFinder(const FrameFinder&) = delete;
  FrameFinder& operator=(const FrameFinder&) = delete;

  // FrameDecoder::DecodeFrame and GoesOnTo, for an index within the table.
  virtual FramePtr Find(size_t index, const std::atomic<bool>* cancel) = 0;
  virtual bool GoesOnTo(size_t index) const = 0;
  // Forgets where decoding stands (the decoder may have been flushed or replaced); the next
  // Find seeks.
  virtual void Forget() = 0;

 protected:
  // The demuxer's next packet, its times in the table's terms.
  int ReadPacket(AVPacket& packet);
  // Empties the decoder for a new run.
  void Flush();
  FramePtr NextFrame(PacketFeed& feed, const std::atomic<bool>* cancel) {
    return loop_.Next(*stream_.decoder, feed, cancel);
  }

  DecodingStream& stream_;
  const FrameTable& table_;
  DecodeLoop loop_;
};

// For tables that know every frame's time, and for those that know frames only by their order
// (countFromStart).
std::unique_ptr<FrameFinder> TimedFinder(DecodingStream& stream, const FrameTable& table);
std::unique_ptr<FrameFinder> CountedFinder(DecodingStream& stream, const FrameTable& table);

}  // namespace platform::media
