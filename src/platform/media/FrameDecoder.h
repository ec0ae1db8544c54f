#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include <QImage>

#include "platform/media/Ffmpeg.h"
#include "platform/media/FrameConverter.h"
#include "platform/media/FrameTable.h"
#include "platform/media/LargeBuffers.h"

namespace platform::media {

// Display geometry of the stream, taken from its first decoded frame. Throws MediaError for a
// size no picture can have.
Geometry GeometryOf(AVFormatContext& format, AVStream& stream, AVFrame& frame);

// Decodes the exact frames of one stream. It seeks to the key frame at or before the wanted
// frame and decodes forward, and goes on from where it stands when the next wanted frame lies
// ahead in what it has decoded so far. Every frame comes out the ordinary way: the decoder is
// never drained before the end of the stream, so a frame is only taken once every frame fed
// before it has had its turn. One thread at a time.
class FrameDecoder {
 public:
  // A decoder on a demuxer that has just opened the file; it needs a table (SetTable) before
  // DecodeFrame. threads: decoder threads, 0 lets FFmpeg choose.
  FrameDecoder(Demuxer demuxer, std::filesystem::path file, int threads);
  // Opens its own demuxer on the file.
  FrameDecoder(const std::filesystem::path& file, std::shared_ptr<const FrameTable> table,
               int threads);
  ~FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  void SetTable(std::shared_ptr<const FrameTable> table);

  // Decodes with that many threads from now on (0 lets FFmpeg choose within the memory the
  // decoder may hold); the next DecodeFrame seeks.
  void UseThreads(int threads);

  // The frame of the file's first packet decoded by itself, when that packet is a key frame the
  // container keeps and it decodes to one whole progressive picture; none otherwise. It is the
  // first frame shown when it starts first in the frame table: nothing decoded after it can
  // come out before it, and a key frame needs nothing before it. Call on a decoder that has
  // just opened; DecodeFirstFrame still starts from the first packet afterwards.
  FramePtr DecodeFirstPacketAlone();

  // The first frame shown from the start of the file, found without the frame table by a
  // plain decode. None when no frame decodes. Call on a decoder that has just opened.
  FramePtr DecodeFirstFrame();

  // The decoded frame that starts at table.starts[index]; when that frame cannot be decoded,
  // the nearest decodable one before it. None when nothing decodes. cancel, when set, stops
  // the work early (the result is then none); the decoder stays usable.
  FramePtr DecodeFrame(size_t index, const std::atomic<bool>* cancel = nullptr);

  // True when DecodeFrame(index) would go on from where decoding stands instead of seeking.
  bool GoesOnTo(size_t index) const;

  // Lets go of the pictures the decoder holds for decoding on (reference and delayed
  // pictures) and of the spare buffers they came from; the next DecodeFrame seeks. Frames
  // already handed out stay valid.
  void Release();

  // The display picture of a decoded frame: FrameConverter::Convert.
  QImage Convert(FramePtr frame, const Geometry& geometry, QSize size = {});

  AVFormatContext& Format() { return *demuxer_.format; }
  AVStream& Stream() { return *demuxer_.stream; }

 private:
  // Where decoding stands since the last seek. Key indices refer to table_->keys; -1 is unknown.
  struct Run {
    bool valid = false;
    bool waitingForKey = true;
    bool demuxerEnded = false;
    bool decoderDrained = false;
    bool fromStart = false;
    bool packetPending = false;  // packet_ was read but the decoder has not taken it yet
    ptrdiff_t key = -1;
    ptrdiff_t lastFedKey = -1;
    int64_t lastOutput = kNoTimestamp;
    // Frames that start before this and that nothing refers to were passed over undecoded.
    int64_t skippedBelow = kNoTimestamp;
    size_t outputs = 0;
    // Counting runs: the key packet decoding starts at (-1: the start of the file), and
    // whether the frame the next output is (nextIndex) is known yet.
    ptrdiff_t countedKey = -1;
    bool counting = false;
    size_t nextIndex = 0;
  };

  // The demuxer's next packet, its times in the table's terms.
  int ReadPacket(AVPacket& packet);
  // The next packet from the start of the file: the one DecodeFirstPacketAlone read, then
  // the demuxer's.
  int ReadFromStart(AVPacket& packet);
  void Seek(ptrdiff_t key);
  void SeekToStart();
  // Counting runs: to the counted key's packet, by its byte position. False when that fails.
  bool SeekToCountedKey(size_t countedKey);
  // Forgets where decoding stands: the run, the packet read for it and the first packet kept.
  void ForgetRun();
  void StartRun(bool fromStart);
  bool CanContinue(ptrdiff_t key, int64_t target) const;
  // Counting runs: the counted key at or before the frame (-1: none), and whether the run
  // goes on to the frame from where it stands.
  ptrdiff_t CountedKeyAtOrBefore(size_t index) const;
  bool CountedRunGoesOn(size_t index, ptrdiff_t key) const;
  // For tables that know frames only by their order: decodes from the start, counting.
  FramePtr CountedFrame(size_t index, const std::atomic<bool>* cancel);
  // For tables that know every frame's time. holdPassed: frames passed on the way are held
  // for the fallback instead of being decoded again when it is needed.
  FramePtr TimedFrame(size_t index, const std::atomic<bool>* cancel, bool holdPassed);
  // The next decoded frame, or none at the end of the stream.
  FramePtr NextFrame(int64_t target, const std::atomic<bool>* cancel);

  std::filesystem::path file_;
  std::shared_ptr<const FrameTable> table_;
  int threads_;
  bool mayDropFrames_ = false;
  // Declared so that the decoder and scaler go before the demuxer whose stream they read,
  // and before the pool their frames come from.
  FramePool framePool_;
  Demuxer demuxer_;
  CodecContextPtr decoder_;
  FrameConverter converter_;
  PacketPtr packet_;
  PacketPtr firstPacket_;  // read by DecodeFirstPacketAlone, until a plain decode takes it
  Run run_;
};

}  // namespace platform::media
