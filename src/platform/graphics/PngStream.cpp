#include "platform/graphics/PngStream.h"

#include <png.h>

#include <QIODevice>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::detail {

namespace {

void ReadFromDevice(png_structp png, png_bytep data, png_size_t length) {
  auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
  if (device->read(reinterpret_cast<char*>(data), static_cast<qint64>(length)) != static_cast<qint64>(length)) {
    png_error(png, "the file ends early");
  }
}

void Quiet(png_structp, png_const_charp) {}

// libpng reports errors with longjmp: everything that must survive one lives here, outside the
// frame that calls setjmp.
struct Reading {
  png_structp png = nullptr;
  png_infop info = nullptr;
  QSize size;
  std::vector<uint8_t> row;
  std::vector<uint32_t> column;  // the picture's column of each column of the file
  std::vector<uint64_t> sums;    // red, green, blue, count per pixel of the picture's row
  QImage picture;
};

void FlushRow(Reading& r, int y) {
  auto* line = reinterpret_cast<QRgb*>(r.picture.scanLine(y));
  for (int x = 0; x < r.size.width(); ++x) {
    uint64_t* sum = &r.sums[static_cast<std::size_t>(x) * 4];
    // A multiplication per sample rather than a division: this runs for every pixel made.
    const double scale = sum[3] == 0 ? 0.0 : 1.0 / static_cast<double>(sum[3]);
    line[x] = qRgb(static_cast<int>(static_cast<double>(sum[0]) * scale + 0.5),
                   static_cast<int>(static_cast<double>(sum[1]) * scale + 0.5),
                   static_cast<int>(static_cast<double>(sum[2]) * scale + 0.5));
    sum[0] = sum[1] = sum[2] = sum[3] = 0;
  }
}

// Rows of the picture that no row of the file falls on (fewer rows in the file than in the
// picture) repeat the row above them: from the row after `from` up to `to`.
void CopyRow(Reading& r, int from, int to) {
  for (int y = from + 1; y < to; ++y) {
    std::memcpy(r.picture.scanLine(y), r.picture.constScanLine(from),
                static_cast<std::size_t>(r.picture.bytesPerLine()));
  }
}

bool ReadAll(Reading& r, QIODevice& device) {
  png_set_read_fn(r.png, &device, ReadFromDevice);
  png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);
  png_read_info(r.png, r.info);
  const png_uint_32 width = png_get_image_width(r.png, r.info);
  const png_uint_32 height = png_get_image_height(r.png, r.info);
  const bool interlaced = png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE;
  if (width == 0 || height == 0 || (interlaced && height < 2)) return false;
  const int passes = interlaced ? png_set_interlace_handling(r.png) : 1;
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_read_update_info(r.png, r.info);
  // Three samples a pixel, or four with transparency.
  const int channels = png_get_channels(r.png, r.info);
  if ((channels != 3 && channels != 4) ||
      png_get_rowbytes(r.png, r.info) != static_cast<png_size_t>(width) * static_cast<png_size_t>(channels)) {
    return false;
  }

  r.row.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
  r.column.resize(width);
  for (png_uint_32 x = 0; x < width; ++x) {
    r.column[x] = static_cast<uint32_t>(uint64_t{x} * static_cast<uint64_t>(r.size.width()) / width);
  }
  r.sums.assign(static_cast<std::size_t>(r.size.width()) * 4, 0);
  r.picture = QImage(r.size, QImage::Format_RGB32);
  if (r.picture.isNull()) return false;
  // An interlaced file's passes are read and passed over but for the last, which holds every
  // pixel of the odd rows: the picture is made of those.
  for (int pass = 0; pass + 1 < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(r.png, r.row.data(), nullptr);
  }
  const png_uint_32 used = interlaced ? height / 2 : height;
  const auto rows = static_cast<uint64_t>(r.size.height());
  int current = 0;
  for (png_uint_32 i = 0; i < height; ++i) {
    png_read_row(r.png, r.row.data(), nullptr);
    if (interlaced && i % 2 == 0) continue;
    const png_uint_32 y = interlaced ? i / 2 : i;
    const auto target = static_cast<int>(uint64_t{y} * rows / used);
    if (target != current) {
      FlushRow(r, current);
      CopyRow(r, current, target);
      current = target;
    }
    const uint8_t* pixel = r.row.data();
    for (png_uint_32 x = 0; x < width; ++x, pixel += channels) {
      uint64_t* sum = &r.sums[std::size_t{r.column[x]} * 4];
      const unsigned alpha = channels == 4 ? pixel[3] : 255u;
      if (alpha == 255) {
        sum[0] += pixel[0];
        sum[1] += pixel[1];
        sum[2] += pixel[2];
      } else {
        const unsigned white = 255u * (255u - alpha);
        sum[0] += (pixel[0] * alpha + white + 127u) / 255u;
        sum[1] += (pixel[1] * alpha + white + 127u) / 255u;
        sum[2] += (pixel[2] * alpha + white + 127u) / 255u;
      }
      sum[3] += 1;
    }
  }
  FlushRow(r, current);
  CopyRow(r, current, r.size.height());
  return true;
}

// Nothing in this frame changes after setjmp, so nothing here is lost to the jump.
bool ReadRows(Reading& r, QIODevice& device) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  return ReadAll(r, device);
}

}  // namespace

QImage ReadPngScaled(QIODevice& device, QSize size) {
  if (size.isEmpty()) return QImage();
  Reading r;
  r.size = size;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Quiet, Quiet);
  if (r.png == nullptr) return QImage();
  r.info = png_create_info_struct(r.png);
  bool read = false;
  if (r.info != nullptr) read = ReadRows(r, device);
  png_destroy_read_struct(&r.png, r.info != nullptr ? &r.info : nullptr, nullptr);
  return read ? std::move(r.picture) : QImage();
}

}  // namespace platform::detail
