#pragma once

#include <QImage>

#include "platform/media/Ffmpeg.h"

namespace platform::media {

// How decoded pictures become display pictures.
struct Geometry {
  int width = 0;     // after the sample aspect ratio, before rotation
  int height = 0;
  int rotation = 0;  // clockwise degrees: 0, 90, 180 or 270

  int DisplayWidth() const { return rotation % 180 == 0 ? width : height; }
  int DisplayHeight() const { return rotation % 180 == 0 ? height : width; }
};

// Turns decoded frames into RGB pictures, keeping one scaler set up for as long as the frames'
// size, format and colours stay the same. One thread at a time.
class FrameConverter {
 public:
  FrameConverter();
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // The display picture of a decoded frame (QImage::Format_RGB32, upright), the whole frame at
  // the display size or, when size is given (upright), at that size. The frame is let go as
  // soon as it is converted, before the picture is turned.
  QImage Convert(FramePtr frame, const Geometry& geometry, QSize size = {});

  // Scales the whole frame to width x height RGB32 pixels into memory laid out as
  // ScaledPictureLayout(width, height) says (LargeBuffers.h); nothing is written outside it.
  void ScaleInto(const AVFrame& frame, int width, int height, uint8_t* pixels, int bytesPerLine);

 private:
  // The parameters the scaler was set up for.
  struct Conversion {
    int width = 0;
    int height = 0;
    int format = -1;
    int outWidth = 0;
    int outHeight = 0;
    int colorspace = -1;
    bool fullRange = false;
    bool operator==(const Conversion&) const = default;
  };

  SwsContextPtr scaler_;
  Conversion conversion_;
};

}  // namespace platform::media
