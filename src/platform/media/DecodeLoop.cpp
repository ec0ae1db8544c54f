/*
 * Pulls one frame at a time out of a decoder, asking for output before each send so that a full
 * decoder is emptied first. A packet the decoder refuses stays in packet_ across passes and calls.
 */
#include "platform/media/DecodeLoop.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace platform::media {

bool Cancelled(const std::atomic<bool>* cancel) {
  return cancel && cancel->load(std::memory_order_relaxed);
}

DecodeLoop::DecodeLoop() : packet_(AllocPacket()) {}

void DecodeLoop::Reset() {
  if (pending_) av_packet_unref(packet_.get());
  pending_ = false;
  inputEnded_ = false;
  drained_ = false;
}

FramePtr DecodeLoop::Next(AVCodecContext& decoder, PacketFeed& feed,
                          const std::atomic<bool>* cancel) {
  FramePtr frame = AllocFrame();
  AVPacket& packet = *packet_;
  // Counts within one call, so each returned frame starts it afresh; with a limit of 64, the 65th
  // error ends the call.
  int errors = 0;
  for (;;) {
    if (Cancelled(cancel)) return nullptr;
    const int received = avcodec_receive_frame(&decoder, frame.get());
    if (received >= 0) return frame;
    if (received == AVERROR_EOF) {
      drained_ = true;
      return nullptr;
    }
    // Any other error is a damaged frame the decoder gave up on; go on with the next one.
    if (received != AVERROR(EAGAIN) && ++errors > kMaxDecodeErrors) return nullptr;
    if (inputEnded_) {
      // With no input left to send, retrying on EAGAIN would loop forever.
      if (received == AVERROR(EAGAIN)) return nullptr;
      continue;
    }

    if (!pending_) {
      const PacketFeed::Read read = feed.Next(packet);
      if (read == PacketFeed::Read::GiveUp) return nullptr;
      if (read == PacketFeed::Read::End) {
        inputEnded_ = true;
        // A null packet switches the decoder to draining; later passes only receive, until
        // AVERROR_EOF.
        avcodec_send_packet(&decoder, nullptr);
        continue;
      }
      pending_ = true;
    }
    const bool skip = feed.MaySkip(packet);
    // Set on both outcomes, so one packet's skip does not carry over to the next.
    decoder.skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    const int sent = avcodec_send_packet(&decoder, &packet);
    if (sent == AVERROR(EAGAIN)) continue;  // receive first
    pending_ = false;  // sent, or damaged and passed over
    av_packet_unref(&packet);
    feed.Sent(skip);
  }
}

}  // namespace platform::media
