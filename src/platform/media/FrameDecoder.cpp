#include "platform/media/FrameDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/Picture.h"
#include "platform/media/NonReferenceFrames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace platform::media {

namespace {

// Seeks that may land after the wanted frame before decoding starts from the beginning.
constexpr int kSeekRetries = 2;
// Packets read in search of a first frame before a movie counts as undecodable.
constexpr int kFirstFramePackets = 1000;

int RotationOf(const int32_t* matrix) {
  if (!matrix) return 0;
  const double counterClockwise = av_display_rotation_get(matrix);
  if (std::isnan(counterClockwise)) return 0;
  const long quarter = std::lround(-counterClockwise / 90.0);
  return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}

}  // namespace

Geometry GeometryOf(AVFormatContext& format, AVStream& stream, AVFrame& frame) {
  Geometry geometry;
  geometry.width = frame.width;
  geometry.height = frame.height;
  const AVRational sar = av_guess_sample_aspect_ratio(&format, &stream, &frame);
  if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) {
    const double scaled = std::round(frame.width * static_cast<double>(sar.num) / sar.den);
    geometry.width =
        static_cast<int>(std::clamp(scaled, 1.0, static_cast<double>(kMaxPictureSide) + 1));
  }
  // Every frame becomes a picture, so the picture limits hold for the display size.
  if (geometry.width <= 0 || geometry.height <= 0 || geometry.width > kMaxPictureSide ||
      geometry.height > kMaxPictureSide || int64_t{geometry.width} * geometry.height > kMaxPicturePixels)
    Fail("size the pictures: " + std::to_string(geometry.width) + " x " +
         std::to_string(geometry.height) + " is no picture size");

  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (matrix && size >= 9 * sizeof(int32_t)) {
    int32_t values[9];
    std::memcpy(values, matrix, sizeof values);
    geometry.rotation = RotationOf(values);
  } else if (const AVFrameSideData* side = av_frame_get_side_data(&frame, AV_FRAME_DATA_DISPLAYMATRIX);
             side && side->size >= 9 * sizeof(int32_t)) {
    int32_t values[9];
    std::memcpy(values, side->data, sizeof values);
    geometry.rotation = RotationOf(values);
  }
  return geometry;
}

FrameDecoder::FrameDecoder(Demuxer demuxer, std::filesystem::path file, int threads)
    : file_(std::move(file)), threads_(threads), demuxer_(std::move(demuxer)) {
  decoder_ = OpenDecoder(*demuxer_.stream, threads_, &framePool_);
  packet_ = AllocPacket();
}

FrameDecoder::FrameDecoder(const std::filesystem::path& file,
                           std::shared_ptr<const FrameTable> table, int threads)
    : FrameDecoder(OpenDemuxer(file), file, threads) {
  SetTable(std::move(table));
}

FrameDecoder::~FrameDecoder() = default;

void FrameDecoder::SetTable(std::shared_ptr<const FrameTable> table) {
  table_ = std::move(table);
  run_.valid = false;
  mayDropFrames_ =
      !table_->countFromStart && DropsNonReferenceFrames(*demuxer_.stream->codecpar);
}

void FrameDecoder::UseThreads(int threads) {
  if (threads == threads_) return;
  CodecContextPtr fresh = OpenDecoder(*demuxer_.stream, threads, &framePool_);
  ForgetRun();
  decoder_ = std::move(fresh);
  threads_ = threads;
}

FramePtr FrameDecoder::DecodeFirstPacketAlone() {
  run_.valid = false;  // afterwards, frames are found by seeking
  firstPacket_ = AllocPacket();
  if (ReadVideoPacket(demuxer_, *firstPacket_) < 0) {
    firstPacket_.reset();
    return nullptr;
  }
  const AVPacket& packet = *firstPacket_;
  if (!(packet.flags & AV_PKT_FLAG_KEY) || (packet.flags & AV_PKT_FLAG_DISCARD)) return nullptr;
  AVCodecContext& decoder = *decoder_;
  FramePtr picture;
  int pictures = 0;
  if (avcodec_send_packet(&decoder, &packet) >= 0 && avcodec_send_packet(&decoder, nullptr) >= 0) {
    for (FramePtr frame = AllocFrame(); avcodec_receive_frame(&decoder, frame.get()) >= 0;
         frame = AllocFrame()) {
      ++pictures;
      picture = std::move(frame);
    }
  }
  avcodec_flush_buffers(&decoder);
  // A packet that holds one field of a frame, or several pictures, proves nothing.
  if (pictures != 1 || picture->interlaced_frame) return nullptr;
  return picture;
}

int FrameDecoder::ReadPacket(AVPacket& packet) {
  const int rc = ReadVideoPacket(demuxer_, packet);
  if (rc >= 0 && table_ && !table_->shifts.empty())
    table_->MoveTimes(packet.pos, packet.pts, packet.dts);
  return rc;
}

int FrameDecoder::ReadFromStart(AVPacket& packet) {
  if (!firstPacket_) return ReadPacket(packet);
  av_packet_move_ref(&packet, firstPacket_.get());
  firstPacket_.reset();
  return 0;
}

FramePtr FrameDecoder::DecodeFirstFrame() {
  // Decoded in the plain way, without draining early: a trimmed movie's first packets decode
  // to frames that are not shown, and the first frame out is the first one shown.
  run_.valid = false;  // afterwards, frames are found by seeking
  AVCodecContext& decoder = *decoder_;
  AVPacket& packet = *packet_;
  FramePtr frame = AllocFrame();
  bool ended = false;
  int errors = 0;
  for (int packets = 0; packets <= kFirstFramePackets;) {
    const int received = avcodec_receive_frame(&decoder, frame.get());
    if (received >= 0) return frame;
    if (received == AVERROR_EOF) return nullptr;
    if (received != AVERROR(EAGAIN)) {
      if (++errors > kMaxDecodeErrors) return nullptr;
      continue;
    }
    if (ended) return nullptr;
    if (ReadFromStart(packet) < 0) {
      ended = true;
      avcodec_send_packet(&decoder, nullptr);
      continue;
    }
    ++packets;
    avcodec_send_packet(&decoder, &packet);  // a damaged packet is passed over
    av_packet_unref(&packet);
  }
  return nullptr;
}

void FrameDecoder::ForgetRun() {
  if (run_.packetPending) av_packet_unref(packet_.get());
  firstPacket_.reset();
  run_ = Run{};
}

void FrameDecoder::StartRun(bool fromStart) {
  ForgetRun();
  run_.valid = true;
  run_.fromStart = fromStart;
}

void FrameDecoder::Seek(ptrdiff_t key) {
  if (key < 0) return SeekToStart();
  run_.valid = false;
  avcodec_flush_buffers(decoder_.get());
  const FrameTable::Key& at = table_->keys[static_cast<size_t>(key)];
  // Times that break name no single place in the file: such a stream is sought by bytes.
  const int rc = table_->shifts.empty()
                     ? av_seek_frame(demuxer_.format.get(), demuxer_.streamIndex, at.seekTs,
                                     AVSEEK_FLAG_BACKWARD)
                     : av_seek_frame(demuxer_.format.get(), -1, at.pos, AVSEEK_FLAG_BYTE);
  if (rc < 0) return SeekToStart();
  StartRun(false);
}

void FrameDecoder::SeekToStart() {
  avcodec_flush_buffers(decoder_.get());
  ForgetRun();
  Rewind(demuxer_, file_);
  StartRun(true);
}

bool FrameDecoder::CanContinue(ptrdiff_t key, int64_t target) const {
  // Going on is exact only when the wanted frame has not come out yet, its key frame has been
  // fed, and it was not among the frames passed over (a cancelled request for a later frame
  // may have passed over frames before its own target).
  return run_.valid && !run_.waitingForKey && !run_.demuxerEnded && !run_.decoderDrained &&
         run_.key >= 0 && key >= run_.key && run_.lastFedKey >= key &&
         (run_.lastOutput == kNoTimestamp || run_.lastOutput < target) &&
         (run_.skippedBelow == kNoTimestamp || target >= run_.skippedBelow);
}

FramePtr FrameDecoder::NextFrame(int64_t target, const std::atomic<bool>* cancel) {
  FramePtr frame = AllocFrame();
  AVCodecContext& decoder = *decoder_;
  AVPacket& packet = *packet_;
  int errors = 0;
  for (;;) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return nullptr;
    const int received = avcodec_receive_frame(&decoder, frame.get());
    if (received >= 0) return frame;
    if (received == AVERROR_EOF) {
      run_.decoderDrained = true;
      return nullptr;
    }
    // Any other error is a damaged frame the decoder gave up on; go on with the next one.
    if (received != AVERROR(EAGAIN) && ++errors > kMaxDecodeErrors) return nullptr;
    if (run_.demuxerEnded) {
      if (received == AVERROR(EAGAIN)) return nullptr;
      continue;
    }

    if (!run_.packetPending) {
      if (ReadPacket(packet) < 0) {
        run_.demuxerEnded = true;
        avcodec_send_packet(&decoder, nullptr);
        continue;
      }
      const bool key = (packet.flags & AV_PKT_FLAG_KEY) != 0;
      if (run_.waitingForKey) {
        // After a seek, decoding starts at a key frame; what comes before it cannot be decoded.
        const bool passOver =
            run_.countedKey >= 0
                ? !key || packet.pos < table_->countedKeys[static_cast<size_t>(run_.countedKey)].pos
                : !key && !table_->keys.empty() && !run_.fromStart;
        if (passOver) {
          av_packet_unref(&packet);
          continue;
        }
        run_.waitingForKey = false;
        run_.key = key ? table_->FindKey(packet.pts, packet.dts) : -1;
        run_.lastFedKey = run_.key;
      } else if (key) {
        run_.lastFedKey = table_->FindKey(packet.pts, packet.dts);
      }
      run_.packetPending = true;
    }
    // Frames that start before the wanted one and that no other frame refers to are never
    // needed; the wanted frame itself and all after it are decoded in full.
    const bool skip = mayDropFrames_ && packet.pts != AV_NOPTS_VALUE && target != kNoTimestamp &&
                      packet.pts < target;
    decoder.skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    const int sent = avcodec_send_packet(&decoder, &packet);
    if (sent == AVERROR(EAGAIN)) continue;  // receive first
    if (skip) run_.skippedBelow = std::max(run_.skippedBelow, target);
    run_.packetPending = false;  // sent, or damaged and passed over
    av_packet_unref(&packet);
  }
}

bool FrameDecoder::SeekToCountedKey(size_t countedKey) {
  run_.valid = false;
  avcodec_flush_buffers(decoder_.get());
  if (av_seek_frame(demuxer_.format.get(), -1, table_->countedKeys[countedKey].readFrom,
                    AVSEEK_FLAG_BYTE) < 0)
    return false;
  StartRun(false);
  run_.countedKey = static_cast<ptrdiff_t>(countedKey);
  return true;
}

ptrdiff_t FrameDecoder::CountedKeyAtOrBefore(size_t index) const {
  const std::vector<FrameTable::CountedKey>& keys = table_->countedKeys;
  const auto after = std::upper_bound(keys.begin(), keys.end(), index,
                                      [](size_t i, const FrameTable::CountedKey& k) { return i < k.frame; });
  return (after - keys.begin()) - 1;
}

bool FrameDecoder::CountedRunGoesOn(size_t index, ptrdiff_t key) const {
  // Going on is as good as seeking to the key when the run already stands at or after it.
  return run_.valid && run_.counting && !run_.demuxerEnded && !run_.decoderDrained &&
         run_.nextIndex <= index &&
         (key < 0 || table_->countedKeys[static_cast<size_t>(key)].frame <= run_.nextIndex);
}

FramePtr FrameDecoder::CountedFrame(size_t index, const std::atomic<bool>* cancel) {
  const ptrdiff_t key = CountedKeyAtOrBefore(index);
  if (!CountedRunGoesOn(index, key) && (key < 0 || !SeekToCountedKey(static_cast<size_t>(key))))
    SeekToStart();
  if (run_.fromStart) run_.counting = true;

  FramePtr before;
  for (;;) {
    FramePtr frame = NextFrame(kNoTimestamp, cancel);
    if (!frame) {
      const bool cancelled = cancel && cancel->load(std::memory_order_relaxed);
      if (run_.counting || cancelled) break;
      SeekToStart();  // the key frame never came out
      run_.counting = true;
      continue;
    }
    if (!run_.counting) {
      // Frames before the key frame's own (closed groups of pictures lead with some) do not
      // count; the key frame is known by its time. Should it not come out, count from the start.
      const FrameTable::CountedKey& start = table_->countedKeys[static_cast<size_t>(run_.countedKey)];
      if (frame->pts != start.pts) {
        if (frame->pts == AV_NOPTS_VALUE || frame->pts < start.pts) continue;
        SeekToStart();
        run_.counting = true;
        before.reset();
        continue;
      }
      run_.counting = true;
      run_.nextIndex = start.frame;
    }
    if (run_.nextIndex++ == index) return frame;
    before = std::move(frame);
  }
  if (cancel && cancel->load(std::memory_order_relaxed)) return nullptr;
  return before;
}

FramePtr FrameDecoder::DecodeFrame(size_t index, const std::atomic<bool>* cancel) {
  if (!table_ || index >= table_->starts.size()) return nullptr;
  if (table_->countFromStart) return CountedFrame(index, cancel);
  return TimedFrame(index, cancel, false);
}

FramePtr FrameDecoder::TimedFrame(size_t index, const std::atomic<bool>* cancel, bool holdPassed) {
  const int64_t target = table_->starts[index];
  ptrdiff_t key = table_->KeyAtOrBefore(target);
  // Going on, the frame that came out last is the one before the wanted frame, should that
  // one not decode.
  const bool goesOn = CanContinue(key, target);
  const int64_t shownBefore = goesOn ? run_.lastOutput : kNoTimestamp;
  if (!goesOn) Seek(key);

  FramePtr before;  // the latest frame that starts before the target
  // That frame's index when it was let go (else -1): holding it would keep a picture buffer
  // from the decoder, which then takes a new one (at 8K, 50 MB).
  ptrdiff_t beforeIndex = -1;
  FramePtr after;   // the first frame that starts after it
  int retries = 0;
  int beyond = 0;
  for (;;) {
    FramePtr frame = NextFrame(target, cancel);
    if (!frame) break;
    const int64_t ts = frame->best_effort_timestamp;
    const bool first = run_.outputs++ == 0;
    if (ts != AV_NOPTS_VALUE)
      run_.lastOutput = run_.lastOutput == kNoTimestamp ? ts : std::max(run_.lastOutput, ts);
    if (first && ts != AV_NOPTS_VALUE && ts > target && !run_.fromStart) {
      // The seek landed past the wanted frame: start again from an earlier key frame.
      const ptrdiff_t earlier = std::min(key, run_.key >= 0 ? run_.key : key) - 1;
      if (++retries > kSeekRetries || earlier < 0) {
        SeekToStart();
      } else {
        key = earlier;
        Seek(key);
      }
      before.reset();
      beforeIndex = -1;
      after.reset();
      beyond = 0;
      continue;
    }
    if (ts == target) return frame;
    if (ts == AV_NOPTS_VALUE || ts < target) {
      const ptrdiff_t passed = holdPassed || ts == AV_NOPTS_VALUE ? -1 : table_->IndexOf(ts);
      if (passed >= 0) {
        before.reset();
      } else {
        before = std::move(frame);
      }
      beforeIndex = passed;
      continue;
    }
    // Past the target. A decoder whose reordering depth grows mid-stream can still hand out
    // an earlier frame, so look a little further before settling.
    if (!after) after = std::move(frame);
    if (++beyond > decoder_->has_b_frames + 2) break;
  }
  if (cancel && cancel->load(std::memory_order_relaxed)) return nullptr;
  if (!before && beforeIndex < 0 && shownBefore != kNoTimestamp && shownBefore < target)
    beforeIndex = table_->IndexOf(shownBefore);
  if (beforeIndex >= 0) {
    // Rare: the wanted frame did not decode. The frame let go is decoded again, this time
    // holding what passes by, so that a second failure ends there.
    after.reset();
    return TimedFrame(static_cast<size_t>(beforeIndex), cancel, true);
  }
  return before ? std::move(before) : std::move(after);
}

bool FrameDecoder::GoesOnTo(size_t index) const {
  if (!table_ || index >= table_->starts.size()) return false;
  if (table_->countFromStart) return CountedRunGoesOn(index, CountedKeyAtOrBefore(index));
  const int64_t target = table_->starts[index];
  return CanContinue(table_->KeyAtOrBefore(target), target);
}

void FrameDecoder::Release() {
  ForgetRun();
  // A flush hands the decoder's pictures back to the pool, which keeps them for reuse;
  // dropping the pool frees those at once and the rest when their last holder lets go.
  avcodec_flush_buffers(decoder_.get());
  framePool_.pool.reset();
  framePool_.size = 0;
}

QImage FrameDecoder::Convert(FramePtr frame, const Geometry& geometry, QSize size) {
  return converter_.Convert(std::move(frame), geometry, size);
}

}  // namespace platform::media
