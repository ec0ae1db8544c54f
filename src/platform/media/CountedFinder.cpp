// Reaching a frame in a table that knows frames only by their order: count them from the start
// of the file, or from a counted key frame found by its byte position.

#include <algorithm>
#include <vector>

#include "platform/media/FrameFinder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::media {

namespace {

class Counted final : public FrameFinder, private PacketFeed {
 public:
  using FrameFinder::FrameFinder;

  FramePtr Find(size_t index, const std::atomic<bool>* cancel) override {
    const ptrdiff_t key = KeyAtOrBefore(index);
    if (!GoesOn(index, key) && (key < 0 || !SeekTo(static_cast<size_t>(key)))) SeekToStart();

    FramePtr before;
    for (;;) {
      FramePtr frame = NextFrame(*this, cancel);
      if (!frame) {
        if (run_.counting || Cancelled(cancel)) break;
        SeekToStart();  // the key frame never came out
        continue;
      }
      if (!run_.counting) {
        // Frames before the key frame's own (closed groups of pictures lead with some) do not
        // count; the key frame is known by its time. Should it not come out, count from the
        // start.
        const FrameTable::CountedKey& start = table_.countedKeys[static_cast<size_t>(run_.key)];
        if (frame->pts != start.pts) {
          if (frame->pts == AV_NOPTS_VALUE || frame->pts < start.pts) continue;
          SeekToStart();
          before.reset();
          continue;
        }
        run_.counting = true;
        run_.nextIndex = start.frame;
      }
      if (run_.nextIndex++ == index) return frame;
      before = std::move(frame);
    }
    if (Cancelled(cancel)) return nullptr;
    return before;
  }

  bool GoesOnTo(size_t index) const override { return GoesOn(index, KeyAtOrBefore(index)); }

  void Forget() override {
    loop_.Reset();
    run_ = Run{};
  }

 private:
  // Where decoding stands since the last seek.
  struct Run {
    bool valid = false;
    ptrdiff_t key = -1;  // the counted key decoding started at; -1: the start of the file
    bool waitingForKey = true;
    // Whether the frame the next output is (nextIndex) is known yet.
    bool counting = false;
    size_t nextIndex = 0;
  };

  // The counted key at or before the frame, -1 when none is.
  ptrdiff_t KeyAtOrBefore(size_t index) const {
    const std::vector<FrameTable::CountedKey>& keys = table_.countedKeys;
    const auto after =
        std::upper_bound(keys.begin(), keys.end(), index,
                         [](size_t i, const FrameTable::CountedKey& k) { return i < k.frame; });
    return (after - keys.begin()) - 1;
  }

  bool GoesOn(size_t index, ptrdiff_t key) const {
    // Going on is as good as seeking to the key when the run already stands at or after it.
    return run_.valid && run_.counting && !loop_.Ended() && run_.nextIndex <= index &&
           (key < 0 || table_.countedKeys[static_cast<size_t>(key)].frame <= run_.nextIndex);
  }

  // To the key's packet, by its byte position. False when that fails.
  bool SeekTo(size_t key) {
    run_ = Run{};
    Flush();
    if (av_seek_frame(stream_.demuxer.format.get(), -1, table_.countedKeys[key].readFrom,
                      AVSEEK_FLAG_BYTE) < 0)
      return false;
    run_.valid = true;
    run_.key = static_cast<ptrdiff_t>(key);
    return true;
  }

  void SeekToStart() {
    run_ = Run{};
    Flush();
    Rewind(stream_.demuxer);
    run_.valid = true;
    run_.counting = true;
  }

  Read Next(AVPacket& packet) override {
    for (;;) {
      if (ReadPacket(packet) < 0) return Read::End;
      // Reading starts before the key packet, so that the parser delivers it whole; what comes
      // before it is not decoded.
      if (!run_.waitingForKey || run_.key < 0) return Read::Packet;
      if ((packet.flags & AV_PKT_FLAG_KEY) &&
          packet.pos >= table_.countedKeys[static_cast<size_t>(run_.key)].pos) {
        run_.waitingForKey = false;
        return Read::Packet;
      }
      av_packet_unref(&packet);
    }
  }

  Run run_;
};

}  // namespace

std::unique_ptr<FrameFinder> CountedFinder(DecodingStream& stream, const FrameTable& table) {
  return std::make_unique<Counted>(stream, table);
}

}  // namespace platform::media
