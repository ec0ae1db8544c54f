#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "platform/core/FileReplacement.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/PngStream.h"

namespace platform {

namespace {

// Through a descriptor rather than a file name, so that a path in any byte encoding works;
// only regular files, so that a FIFO or a device cannot block or flood the reader.
std::unique_ptr<QFile> OpenForReading(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat status {};
  auto file = std::make_unique<QFile>();
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return nullptr;
  }
  return file;
}

// The largest size of the same shape within the bounds of a picture; the size itself when it is
// within them (or unknown).
QSize FitWithin(QSize size, int64_t maxPixels) {
  if (size.isEmpty()) return size;
  const double width = size.width();
  const double height = size.height();
  const double scale = std::min({1.0, kMaxPictureSide / width, kMaxPictureSide / height,
                                 std::sqrt(static_cast<double>(maxPixels) / (width * height))});
  if (scale >= 1.0) return size;
  // Rounded down, short of a rounding error; a result over the bound loses a row or column.
  QSize fit(std::max(1, static_cast<int>(width * scale + 1e-6)),
            std::max(1, static_cast<int>(height * scale + 1e-6)));
  while (int64_t{fit.width()} * fit.height() > maxPixels && fit.width() > 1 && fit.height() > 1) {
    fit = fit.width() >= fit.height() ? QSize(fit.width() - 1, fit.height()) : QSize(fit.width(), fit.height() - 1);
  }
  return fit;
}

void PrepareReader(QImageReader& reader) {
  // Qt's default limit turns away ordinary camera photos; allow what NewPicture allows.
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr int kLimitMB = static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024));
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < kLimitMB) {
      QImageReader::setAllocationLimit(kLimitMB);
    }
  });
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
}

const char* WriterFormat(int32_t format) {
  switch (format) {
    case kSaveAsPNG: return "png";
    case kSaveAsJPEG: return "jpeg";
    case kSaveAsBMP: return "bmp";
    default: return nullptr;
  }
}

}  // namespace

std::shared_ptr<Picture> OpenAsPicture(const FolderItem& file) {
  return OpenAsPicture(file, kMaxPicturePixels);
}

std::shared_ptr<Picture> OpenAsPicture(const FolderItem& file, int64_t maxPixels) {
  const auto device = OpenForReading(file.Path());
  if (!device) return nullptr;
  QImageReader reader(device.get());
  PrepareReader(reader);
  const QSize stored = reader.size();
  const QSize size = FitWithin(stored, maxPixels);
  const bool png = reader.format() == "png";
  QImage image;
  if (png && size != stored) {
    // Qt's reader would make the whole picture before scaling it down.
    if (device->seek(0)) image = detail::ReadPngScaled(*device, size);
  } else {
    if (size != stored) reader.setScaledSize(size);
    image = reader.read();
    if (image.isNull() && png && device->seek(0)) {
      // Within the bound but beyond what the reader takes at once (16 bits a sample).
      image = detail::ReadPngScaled(*device, size);
    }
  }
  if (image.isNull()) return nullptr;
  auto picture = std::make_shared<Picture>(std::move(image));
  if (picture->Image().isNull()) return nullptr;
  return picture;
}

bool IsPictureFileMBS(const FolderItem& file) {
  const auto device = OpenForReading(file.Path());
  if (!device) return false;
  QImageReader reader(device.get());
  PrepareReader(reader);
  return reader.canRead();
}

bool SaveAsPicture(const FolderItem& file, const Picture& picture, int32_t format) {
  std::string why;
  return SaveAsPicture(file, picture, format, why);
}

bool SaveAsPicture(const FolderItem& file, const Picture& picture, int32_t format, std::string& why) {
  why.clear();
  const char* name = WriterFormat(format);
  if (name == nullptr || picture.Image().isNull()) return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&buffer, name);
  if (!writer.write(picture.Image())) return false;
  buffer.close();
  return ReplaceFile(file.Path(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                     LinkAtTarget::kReplace, why);
}

}  // namespace platform
