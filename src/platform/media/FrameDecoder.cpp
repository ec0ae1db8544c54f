#include "platform/media/FrameDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/Picture.h"
#include "platform/media/FrameFinder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace platform::media {

namespace {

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

DecodingStream OpenDecodingStream(Demuxer demuxer, int threads) {
  DecodingStream stream;
  stream.demuxer = std::move(demuxer);
  stream.pool = std::make_unique<FramePool>();
  stream.decoder = OpenDecoder(*stream.demuxer.stream, threads, stream.pool.get());
  stream.threads = threads;
  return stream;
}

FrameDecoder::FrameDecoder(DecodingStream stream, std::shared_ptr<const FrameTable> table)
    : table_(std::move(table)), stream_(std::move(stream)) {
  // The stream's decoder was opened before the table told its reorder depth.
  if (stream_.decoder->has_b_frames < table_->reorderDepth &&
      stream_.demuxer.stream->codecpar->codec_id == AV_CODEC_ID_H264)
    stream_.decoder = OpenDecoder(*stream_.demuxer.stream, stream_.threads, stream_.pool.get(),
                                  table_->reorderDepth);
  finder_ = table_->countFromStart ? CountedFinder(stream_, *table_) : TimedFinder(stream_, *table_);
}

FrameDecoder::~FrameDecoder() = default;

void FrameDecoder::UseThreads(int threads) {
  if (threads == stream_.threads) return;
  // A container that does not state the pictures' format leaves the threads to be fitted to
  // the largest pictures there are; the decoder has found the format once it has decoded.
  AVCodecParameters& stated = *stream_.demuxer.stream->codecpar;
  if (stated.format < 0 && stream_.decoder->pix_fmt != AV_PIX_FMT_NONE &&
      stream_.decoder->width == stated.width && stream_.decoder->height == stated.height)
    stated.format = stream_.decoder->pix_fmt;
  CodecContextPtr fresh =
      OpenDecoder(*stream_.demuxer.stream, threads, stream_.pool.get(), table_->reorderDepth);
  finder_->Forget();
  stream_.decoder = std::move(fresh);
  stream_.threads = threads;
}

FramePtr FrameDecoder::DecodeFrame(size_t index, const std::atomic<bool>* cancel) {
  if (index >= table_->starts.size()) return nullptr;
  return finder_->Find(index, cancel);
}

bool FrameDecoder::GoesOnTo(size_t index) const {
  return index < table_->starts.size() && finder_->GoesOnTo(index);
}

void FrameDecoder::Release() {
  finder_->Forget();
  // A flush hands the decoder's pictures back to the pool, which keeps them for reuse;
  // dropping the pool frees those at once and the rest when their last holder lets go.
  avcodec_flush_buffers(stream_.decoder.get());
  stream_.pool->pool.reset();
  stream_.pool->size = 0;
}

int FrameFinder::ReadPacket(AVPacket& packet) {
  const int rc = ReadVideoPacket(stream_.demuxer, packet);
  if (rc >= 0 && !table_.shifts.empty()) table_.MoveTimes(packet.pos, packet.pts, packet.dts);
  return rc;
}

void FrameFinder::Flush() {
  avcodec_flush_buffers(stream_.decoder.get());
  loop_.Reset();
}

}  // namespace platform::media
