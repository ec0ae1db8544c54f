#pragma once

#include <atomic>

#include "platform/media/Ffmpeg.h"

namespace platform::media {

// Where a decode loop's packets come from.
class PacketFeed {
 public:
  enum class Read { Packet, End, GiveUp };
  // Fills packet with the next packet to send. End: the stream has ended, and the decoder
  // hands out what it still holds. GiveUp: decoding stops at once.
  virtual Read Next(AVPacket& packet) = 0;
  // Whether the decoder may leave out the packet's pictures that no other picture refers to;
  // asked at each try to send it.
  virtual bool MaySkip(const AVPacket&) { return false; }
  // The decoder took the packet (or passed it over as damaged); skipped: as MaySkip said.
  virtual void Sent(bool /*skipped*/) {}

 protected:
  ~PacketFeed() = default;
};

// Feeds a decoder the packets of a feed and hands out its frames in order: a frame is only
// taken once every frame fed before it has had its turn, and the decoder is drained only at the
// end of the stream. Damaged packets and frames are passed over.
class DecodeLoop {
 public:
  DecodeLoop();

  // The next frame. None at the end of the stream, when cancel is set, when the feed gives up,
  // or after more than kMaxDecodeErrors damaged frames in a row.
  FramePtr Next(AVCodecContext& decoder, PacketFeed& feed,
                const std::atomic<bool>* cancel = nullptr);

  // Starts over on a decoder that has been flushed: the packet waiting to be sent and the end of
  // the stream are forgotten.
  void Reset();

  // Whether the feed has ended or the decoder has handed out its last frame: going on can give
  // nothing new.
  bool Ended() const { return inputEnded_ || drained_; }

 private:
  PacketPtr packet_;
  bool pending_ = false;  // packet_ was read but the decoder has not taken it yet
  bool inputEnded_ = false;
  bool drained_ = false;
};

bool Cancelled(const std::atomic<bool>* cancel);

}  // namespace platform::media
