#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include <QImage>

#include "platform/media/Ffmpeg.h"
#include "platform/media/FrameConverter.h"
#include "platform/media/FrameTable.h"
#include "platform/media/LargeBuffers.h"

namespace platform::media {

class FrameFinder;

// Display geometry of the stream, taken from its first decoded frame. Throws MediaError for a
// size no picture can have.
Geometry GeometryOf(AVFormatContext& format, AVStream& stream, AVFrame& frame);

// A demuxer and a decoder open on its stream: what opening a movie probes and a FrameDecoder
// then decodes from. Declared so that the decoder goes before the pool its frames come from
// (the pool has a fixed place: the decoder keeps its address) and the demuxer it reads.
struct DecodingStream {
  Demuxer demuxer;
  std::unique_ptr<FramePool> pool;
  CodecContextPtr decoder;
  int threads = 1;
};

// threads: decoder threads, 0 lets FFmpeg choose.
DecodingStream OpenDecodingStream(Demuxer demuxer, int threads);

// Decodes the exact frames of a table from one stream. Where the table knows every frame's
// time it seeks to the key frame at or before the wanted frame and decodes forward; where it
// knows frames only by their order it counts them. Either way it goes on from where it stands
// when the next wanted frame lies ahead of what it has decoded so far. Every frame comes out the
// ordinary way: the decoder is never drained before the end of the stream, so a frame is only
// taken once every frame fed before it has had its turn. One thread at a time.
class FrameDecoder {
 public:
  // The stream may stand anywhere: the first DecodeFrame seeks.
  FrameDecoder(DecodingStream stream, std::shared_ptr<const FrameTable> table);
  ~FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // Decodes with that many threads from now on (0 lets FFmpeg choose within the memory the
  // decoder may hold); the next DecodeFrame seeks.
  void UseThreads(int threads);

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

  AVFormatContext& Format() { return *stream_.demuxer.format; }
  AVStream& Stream() { return *stream_.demuxer.stream; }

 private:
  std::shared_ptr<const FrameTable> table_;
  DecodingStream stream_;
  // The way frames are reached, on stream_ and table_: goes first.
  std::unique_ptr<FrameFinder> finder_;
};

}  // namespace platform::media
