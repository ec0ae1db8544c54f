// Reaching a frame in a table that knows every frame's time: seek to the key frame at or before
// it and decode forward, or go on from where decoding stands when that is exact.

#include <algorithm>

#include "platform/media/FrameFinder.h"
#include "platform/media/NonReferenceFrames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::media {

namespace {

// Seeks that may land after the wanted frame before decoding starts from the beginning.
constexpr int kSeekRetries = 2;

class Timed final : public FrameFinder, private PacketFeed {
 public:
  Timed(DecodingStream& stream, const FrameTable& table)
      : FrameFinder(stream, table),
        mayDropFrames_(DropsNonReferenceFrames(*stream.demuxer.stream->codecpar)) {}

  FramePtr Find(size_t index, const std::atomic<bool>* cancel) override {
    return Frame(index, cancel, false);
  }

  bool GoesOnTo(size_t index) const override {
    const int64_t target = table_.starts[index];
    return CanContinue(table_.KeyAtOrBefore(target), target);
  }

  void Forget() override {
    loop_.Reset();
    run_ = Run{};
  }

 private:
  // Where decoding stands since the last seek. Key indices refer to table_.keys; -1 is unknown.
  struct Run {
    bool valid = false;
    bool fromStart = false;
    bool waitingForKey = true;
    ptrdiff_t key = -1;  // where decoding started
    ptrdiff_t lastFedKey = -1;
    int64_t lastOutput = kNoTimestamp;
    // Frames that start before this and that nothing refers to were passed over undecoded.
    int64_t skippedBelow = kNoTimestamp;
    size_t outputs = 0;
  };

  // A new run from the key (-1: from the start of the file).
  void Seek(ptrdiff_t key) {
    run_ = Run{};
    Flush();
    const bool sought = key >= 0 && SeekTo(table_.keys[static_cast<size_t>(key)]);
    if (!sought) Rewind(stream_.demuxer);
    run_.valid = true;
    run_.fromStart = !sought;
  }

  bool SeekTo(const FrameTable::Key& at) {
    AVFormatContext& format = *stream_.demuxer.format;
    // Times that break name no single place in the file: such a stream is sought by bytes.
    if (!table_.shifts.empty()) return av_seek_frame(&format, -1, at.pos, AVSEEK_FLAG_BYTE) >= 0;
    return av_seek_frame(&format, stream_.demuxer.streamIndex, at.seekTs, AVSEEK_FLAG_BACKWARD) >= 0;
  }

  bool CanContinue(ptrdiff_t key, int64_t target) const {
    // Going on is exact only when the wanted frame has not come out yet, its key frame has been
    // fed, and it was not among the frames passed over (a cancelled request for a later frame
    // may have passed over frames before its own target).
    return run_.valid && !run_.waitingForKey && !loop_.Ended() && run_.key >= 0 &&
           key >= run_.key && run_.lastFedKey >= key &&
           (run_.lastOutput == kNoTimestamp || run_.lastOutput < target) &&
           (run_.skippedBelow == kNoTimestamp || target >= run_.skippedBelow);
  }

  Read Next(AVPacket& packet) override {
    for (;;) {
      if (ReadPacket(packet) < 0) return Read::End;
      const bool key = (packet.flags & AV_PKT_FLAG_KEY) != 0;
      if (!run_.waitingForKey) {
        if (key) run_.lastFedKey = table_.FindKey(packet.pts, packet.dts);
        return Read::Packet;
      }
      // After a seek, decoding starts at a key frame; what comes before it cannot be decoded.
      if (key || table_.keys.empty() || run_.fromStart) {
        run_.waitingForKey = false;
        run_.key = key ? table_.FindKey(packet.pts, packet.dts) : -1;
        run_.lastFedKey = run_.key;
        return Read::Packet;
      }
      av_packet_unref(&packet);
    }
  }

  // Frames that start before the wanted one and that no other frame refers to are never
  // needed; the wanted frame itself and all after it are decoded in full.
  bool MaySkip(const AVPacket& packet) override {
    return mayDropFrames_ && packet.pts != AV_NOPTS_VALUE && packet.pts < target_;
  }

  void Sent(bool skipped) override {
    if (skipped) run_.skippedBelow = std::max(run_.skippedBelow, target_);
  }

  // holdPassed: frames passed on the way are held for the fallback instead of being decoded
  // again when it is needed.
  FramePtr Frame(size_t index, const std::atomic<bool>* cancel, bool holdPassed) {
    target_ = table_.starts[index];
    ptrdiff_t key = table_.KeyAtOrBefore(target_);
    // Going on, the frame that came out last is the one before the wanted frame, should that
    // one not decode.
    const bool goesOn = CanContinue(key, target_);
    const int64_t shownBefore = goesOn ? run_.lastOutput : kNoTimestamp;
    if (!goesOn) Seek(key);

    FramePtr before;  // the latest frame that starts before the target
    // That frame's index when it was let go (else -1): holding it would keep a picture buffer
    // from the decoder, which then takes a new one (at 8K, 50 MB).
    ptrdiff_t beforeIndex = -1;
    FramePtr after;  // the first frame that starts after it
    int retries = 0;
    for (;;) {
      FramePtr frame = NextFrame(*this, cancel);
      if (!frame) break;
      const int64_t ts = frame->best_effort_timestamp;
      const bool first = run_.outputs++ == 0;
      if (ts != AV_NOPTS_VALUE)
        run_.lastOutput = run_.lastOutput == kNoTimestamp ? ts : std::max(run_.lastOutput, ts);
      if (first && ts != AV_NOPTS_VALUE && ts > target_ && !run_.fromStart) {
        // The seek landed past the wanted frame: start again from an earlier key frame.
        const ptrdiff_t earlier = std::min(key, run_.key >= 0 ? run_.key : key) - 1;
        key = ++retries > kSeekRetries || earlier < 0 ? -1 : earlier;
        Seek(key);
        before.reset();
        beforeIndex = -1;
        continue;
      }
      if (ts == target_) return frame;
      if (ts == AV_NOPTS_VALUE || ts < target_) {
        const ptrdiff_t passed = holdPassed || ts == AV_NOPTS_VALUE ? -1 : table_.IndexOf(ts);
        if (passed >= 0) {
          before.reset();
        } else {
          before = std::move(frame);
        }
        beforeIndex = passed;
        continue;
      }
      after = std::move(frame);  // the first past the target: the wanted one did not decode
      break;
    }
    if (Cancelled(cancel)) return nullptr;
    if (!before && beforeIndex < 0 && shownBefore != kNoTimestamp && shownBefore < target_)
      beforeIndex = table_.IndexOf(shownBefore);
    if (beforeIndex >= 0) {
      // Rare: the wanted frame did not decode. The frame let go is decoded again, this time
      // holding what passes by, so that a second failure ends there.
      after.reset();
      return Frame(static_cast<size_t>(beforeIndex), cancel, true);
    }
    return before ? std::move(before) : std::move(after);
  }

  const bool mayDropFrames_;
  Run run_;
  int64_t target_ = kNoTimestamp;  // of the frame being sought
};

}  // namespace

std::unique_ptr<FrameFinder> TimedFinder(DecodingStream& stream, const FrameTable& table) {
  return std::make_unique<Timed>(stream, table);
}

}  // namespace platform::media
