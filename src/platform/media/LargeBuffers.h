#pragma once

// Memory for pictures and decoded frames. Fresh multi-megabyte buffers cost a page fault per
// 4 KiB page when first written, which adds up to tens of milliseconds per 1080p picture on
// some systems; buffers asked to use transparent huge pages fault once per 2 MiB instead, and
// large buffers let go of are kept a while for the next one of their size, which faults none.

#include <cstddef>
#include <memory>

#include <QImage>

struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;

namespace platform::media {

// How a picture that swscale writes is laid out. Its vector paths write whole groups of pixels,
// past the width of a line and, on the last line, past the picture: lines are padded to FFmpeg's
// largest alignment and the buffer ends in padding, as in the frames FFmpeg allocates itself.
struct PictureLayout {
  int bytesPerLine = 0;
  size_t bytes = 0;
};
PictureLayout ScaledPictureLayout(int width, int height);

// A QImage::Format_RGB32 picture of that size laid out as ScaledPictureLayout says (null when
// it cannot be had).
QImage NewPicture(int width, int height);

// Frees the large buffers kept for reuse (when a movie closes).
void FreeSpareBuffers();

struct BufferPoolDeleter {
  void operator()(AVBufferPool* pool) const;
};

// The frame buffers of one decoder. Install with UseFramePool before avcodec_open2; the pool
// must outlive the decoder (frames handed out keep their buffers alive by themselves).
struct FramePool {
  std::unique_ptr<AVBufferPool, BufferPoolDeleter> pool;
  size_t size = 0;
};
void UseFramePool(AVCodecContext& decoder, FramePool& pool);

}  // namespace platform::media
