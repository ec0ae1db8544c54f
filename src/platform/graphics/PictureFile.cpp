#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <mutex>
#include <string>

#include "platform/core/FileReplacement.h"
#include "platform/graphics/Picture.h"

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
  const auto device = OpenForReading(file.Path());
  if (!device) return nullptr;
  QImageReader reader(device.get());
  PrepareReader(reader);
  QImage image = reader.read();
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
