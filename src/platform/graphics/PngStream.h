#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

namespace platform::detail {

// Reads a PNG file row by row into an opaque picture of the given size, each pixel the average of
// the file's pixels it covers, transparency laid on white: the file's own size is never held in
// memory at once. Of an interlaced file, whose passes would need the whole picture, the odd
// rows make the picture. Null when the file is not a PNG or is damaged.
QImage ReadPngScaled(QIODevice& device, QSize size);

}  // namespace platform::detail
