#include "platform/media/FrameConverter.h"

#include <QTransform>

#include <cstring>

#include "platform/media/LargeBuffers.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

namespace {

// The JPEG variants of YUV are deprecated in swscale: the plain format with full range.
AVPixelFormat Undeprecated(AVPixelFormat format, bool& fullRange) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
  }
}

// Decoders copy some colour codes from the stream as they are (MPEG-2 keeps any 8-bit matrix
// code), so a frame's colour enums may hold numbers the enum has no name for; C++ may read those
// only as the integers they are.
template <typename Enum>
int CodeOf(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(int));
  int code = 0;
  std::memcpy(&code, &field, sizeof code);
  return code;
}

}  // namespace

FrameConverter::FrameConverter() = default;
FrameConverter::~FrameConverter() = default;

void FrameConverter::ScaleInto(const AVFrame& frame, int width, int height, uint8_t* pixels,
                               int bytesPerLine) {
  if (frame.width <= 0 || frame.height <= 0 || frame.format < 0)
    Fail("convert a frame: it has no picture");
  bool fullRange = CodeOf(frame.color_range) == AVCOL_RANGE_JPEG;
  const int colorspace = CodeOf(frame.colorspace);
  const AVPixelFormat source = Undeprecated(static_cast<AVPixelFormat>(frame.format), fullRange);
  const Conversion wanted{frame.width, frame.height, static_cast<int>(source), width, height,
                          colorspace, fullRange};
  // The colour matrix is set on the context after it is made, so a context made for other
  // parameters is never reused: sws_getCachedContext may hand back the same address for new
  // ones, with the matrix reset.
  if (!scaler_ || !(wanted == conversion_)) {
    scaler_.reset(sws_getContext(frame.width, frame.height, source, width, height,
                                 AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    conversion_ = Conversion{};
    if (!scaler_) Fail("set up the picture conversion: unsupported frame format");
    // Untagged frames convert with the default (BT.601) matrix, as sws_getCoefficients does
    // for unknown values.
    sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(colorspace), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    conversion_ = wanted;
  }
  uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
  const int strides[4] = {bytesPerLine, 0, 0, 0};
  Check(sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides),
        "convert a frame");
}

QImage FrameConverter::Convert(FramePtr decoded, const Geometry& geometry, QSize size) {
  if (!decoded) Fail("convert a frame: it has no picture");
  QSize unturned(geometry.width, geometry.height);
  if (!size.isEmpty()) unturned = geometry.rotation % 180 == 0 ? size : size.transposed();
  QImage image = NewPicture(unturned.width(), unturned.height());
  if (image.isNull()) Fail("make a picture: out of memory");
  ScaleInto(*decoded, unturned.width(), unturned.height(), image.bits(),
            static_cast<int>(image.bytesPerLine()));
  decoded.reset();
  if (geometry.rotation != 0) image = image.transformed(QTransform().rotate(geometry.rotation));
  return image;
}

}  // namespace platform::media
