#include "platform/media/LargeBuffers.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace platform::media {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr int kLineAlign = 64;
// What FFmpeg adds after the planes of the frames it allocates (AV_INPUT_BUFFER_PADDING_SIZE
// and its alignment), for the writes that run on past the last line.
constexpr size_t kPicturePadding = 64 + kLineAlign;

// Large blocks let go of are kept a while for the next picture or frame buffer of their size:
// a fresh one costs a page fault, and the clearing of a page, every 2 MiB it is written. At most
// this many bytes are kept, in blocks of at most kLargestSpareBlock.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSpareBytes = 0;  // every block freed at once, where a late use would show
#else
constexpr size_t kSpareBytes = size_t{64} << 20;
#endif
constexpr size_t kLargestSpareBlock = size_t{48} << 20;

class SpareBlocks {
 public:
  // A kept block of exactly that size, or none.
  void* Take(size_t size) {
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(spare_.begin(), spare_.end(), [&](const Block& b) { return b.size == size; });
    if (it == spare_.end()) return nullptr;
    void* memory = it->memory;
    spareBytes_ -= it->size;
    spare_.erase(it);
    sizes_.emplace(memory, size);
    return memory;
  }

  void FreeAll() {
    std::deque<Block> spare;
    {
      std::lock_guard lock(mutex_);
      spare.swap(spare_);
      spareBytes_ = 0;
    }
    for (const Block& block : spare) std::free(block.memory);
  }

  void HandedOut(void* memory, size_t size) {
    std::lock_guard lock(mutex_);
    sizes_.emplace(memory, size);
  }

  // Keeps the block when it is one of those handed out and there is room; else frees it.
  void Give(void* memory) {
    std::vector<void*> freed{memory};
    {
      std::lock_guard lock(mutex_);
      const auto it = sizes_.find(memory);
      if (it != sizes_.end()) {
        const size_t size = it->second;
        sizes_.erase(it);
        if (size <= kLargestSpareBlock) {
          freed.clear();
          spare_.push_back({memory, size});
          spareBytes_ += size;
          while (spareBytes_ > kSpareBytes) {
            freed.push_back(spare_.front().memory);
            spareBytes_ -= spare_.front().size;
            spare_.pop_front();
          }
        }
      }
    }
    for (void* block : freed) std::free(block);
  }

 private:
  struct Block {
    void* memory;
    size_t size;
  };
  std::mutex mutex_;
  std::unordered_map<void*, size_t> sizes_;  // large blocks handed out
  std::deque<Block> spare_;                  // oldest first
  size_t spareBytes_ = 0;
};

SpareBlocks& Spares() {
  static SpareBlocks* spares = new SpareBlocks;  // never destroyed: buffers may outlive statics
  return *spares;
}

void* AllocateLarge(size_t size) {
  if (size < kHugePage) {
    void* memory = nullptr;
    return posix_memalign(&memory, kLineAlign, size) == 0 ? memory : nullptr;
  }
  const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  if (void* kept = Spares().Take(rounded)) return kept;
  void* memory = nullptr;
  if (posix_memalign(&memory, kHugePage, rounded) != 0) return nullptr;
  madvise(memory, rounded, MADV_HUGEPAGE);  // advice only: without it the memory still works
  Spares().HandedOut(memory, rounded);
  return memory;
}

void FreeLarge(void* memory) {
  if (memory) Spares().Give(memory);
}

void FreeBuffer(void*, uint8_t* data) { FreeLarge(data); }

AVBufferRef* AllocateBuffer(void*, size_t size) {
  auto* data = static_cast<uint8_t*>(AllocateLarge(size));
  if (!data) return nullptr;
  AVBufferRef* buffer = av_buffer_create(data, size, FreeBuffer, nullptr, 0);
  if (!buffer) FreeLarge(data);
  return buffer;
}

int GetFrameBuffer(AVCodecContext* decoder, AVFrame* frame, int flags) {
  auto* pool = static_cast<FramePool*>(decoder->opaque);
  const auto format = static_cast<AVPixelFormat>(frame->format);
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  if (!pool || !(decoder->codec->capabilities & AV_CODEC_CAP_DR1) || !descriptor ||
      (descriptor->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
    return avcodec_default_get_buffer2(decoder, frame, flags);

  // The decoder's own alignment rules, as the default allocator applies them.
  int width = frame->width;
  int height = frame->height;
  int lineAlign[AV_NUM_DATA_POINTERS];
  avcodec_align_dimensions2(decoder, &width, &height, lineAlign);
  int linesizes[4];
  if (av_image_fill_linesizes(linesizes, format, width) < 0)
    return avcodec_default_get_buffer2(decoder, frame, flags);
  ptrdiff_t strides[4];
  for (int i = 0; i < 4; ++i) {
    if (lineAlign[i] > kLineAlign || (lineAlign[i] > 0 && kLineAlign % lineAlign[i] != 0))
      return avcodec_default_get_buffer2(decoder, frame, flags);
    linesizes[i] = FFALIGN(linesizes[i], kLineAlign);
    strides[i] = linesizes[i];
  }
  size_t planes[4];
  if (av_image_fill_plane_sizes(planes, format, height, strides) < 0)
    return avcodec_default_get_buffer2(decoder, frame, flags);
  const size_t total = planes[0] + planes[1] + planes[2] + planes[3] + 16 + kLineAlign;
  if (total < kHugePage) return avcodec_default_get_buffer2(decoder, frame, flags);

  if (!pool->pool || pool->size != total) {
    pool->pool.reset(av_buffer_pool_init2(total, nullptr, AllocateBuffer, nullptr));
    pool->size = total;
    if (!pool->pool) return AVERROR(ENOMEM);
  }
  frame->buf[0] = av_buffer_pool_get(pool->pool.get());
  if (!frame->buf[0]) return AVERROR(ENOMEM);
  uint8_t* at = frame->buf[0]->data;
  for (int i = 0; i < 4; ++i) {
    frame->data[i] = planes[i] ? at : nullptr;
    frame->linesize[i] = planes[i] ? linesizes[i] : 0;
    at += planes[i];
  }
  frame->extended_data = frame->data;
  return 0;
}

}  // namespace

PictureLayout ScaledPictureLayout(int width, int height) {
  PictureLayout layout;
  if (width <= 0 || height <= 0 || width > (INT_MAX - kLineAlign) / 4) return layout;
  layout.bytesPerLine = FFALIGN(width * 4, kLineAlign);
  layout.bytes = static_cast<size_t>(layout.bytesPerLine) * static_cast<size_t>(height) + kPicturePadding;
  return layout;
}

QImage NewPicture(int width, int height) {
  const PictureLayout layout = ScaledPictureLayout(width, height);
  if (layout.bytes == 0) return {};
  void* memory = AllocateLarge(layout.bytes);
  if (!memory) return {};
  return QImage(static_cast<uchar*>(memory), width, height, layout.bytesPerLine,
                QImage::Format_RGB32, FreeLarge, memory);
}

void FreeSpareBuffers() { Spares().FreeAll(); }

void BufferPoolDeleter::operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }

void UseFramePool(AVCodecContext& decoder, FramePool& pool) {
  decoder.opaque = &pool;
  decoder.get_buffer2 = GetFrameBuffer;
}

}  // namespace platform::media
