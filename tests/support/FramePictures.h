#pragma once

// The frame colours of MovieFixtures.h read from Qt images.

#include <QImage>

#include "platform/core/Color.h"
#include "support/MovieFixtures.h"

namespace quorvel_test {

inline platform::Color ColorOf(QRgb pixel) { return platform::RGB(qRed(pixel), qGreen(pixel), qBlue(pixel)); }

inline platform::Color PixelOf(const QImage& image, int x, int y) { return ColorOf(image.pixel(x, y)); }

// The frame shown in the picture, read at its centre; -1 for none or no picture.
inline int FrameOf(const QImage& picture) {
  if (picture.isNull()) return -1;
  return FrameOfColor(PixelOf(picture, picture.width() / 2, picture.height() / 2));
}

}  // namespace quorvel_test
