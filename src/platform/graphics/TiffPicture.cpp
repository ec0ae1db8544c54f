#include "platform/graphics/TiffPicture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tiffio.h>

#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/FileReplacement.h"
#include "platform/graphics/Picture.h"

namespace platform {

namespace {

struct TiffCloser {
  void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// libtiff writes through these, so that the system's reason for a failed write (a full disk, a
// file size limit) is kept for the message; libtiff itself only says that a write failed.
struct TiffFile {
  int fd = -1;
  int writeError = 0;  // errno of the first failed write
};

tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size) {
  auto* file = static_cast<TiffFile*>(handle);
  for (;;) {
    const ssize_t n = ::read(file->fd, data, static_cast<std::size_t>(size));
    if (n >= 0 || errno != EINTR) return n;
  }
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
  auto* file = static_cast<TiffFile*>(handle);
  const auto* bytes = static_cast<const char*>(data);
  tmsize_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(file->fd, bytes + done, static_cast<std::size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (file->writeError == 0) file->writeError = n < 0 ? errno : ENOSPC;
      return -1;
    }
    done += n;
  }
  return done;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  const off_t at = ::lseek(static_cast<TiffFile*>(handle)->fd, static_cast<off_t>(offset), whence);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}

int CloseProc(thandle_t handle) {
  auto* file = static_cast<TiffFile*>(handle);
  const int result = ::close(file->fd);
  file->fd = -1;
  return result;
}

toff_t SizeProc(thandle_t handle) {
  struct stat info {};
  return ::fstat(static_cast<TiffFile*>(handle)->fd, &info) == 0 ? static_cast<toff_t>(info.st_size) : 0;
}

int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// The picture's RGB32 pixels as 8-bit R, G, B samples, row by row. The row buffer is a copy
// because libtiff's predictor encodes in place.
bool WriteImage(TIFF* tiff, const QImage& image) {
  const auto width = static_cast<uint32_t>(image.width());
  const auto height = static_cast<uint32_t>(image.height());
  // Strips of about 64 KiB: large enough for LZW to pay off, small enough for any reader.
  const uint32_t rowsPerStrip = std::clamp<uint32_t>(65536 / (width * 3), 1, height);
  if (!TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) ||
      !TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) ||
      !TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t{8}) ||
      !TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t{3}) ||
      !TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t{PHOTOMETRIC_RGB}) ||
      !TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t{PLANARCONFIG_CONTIG}) ||
      !TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t{ORIENTATION_TOPLEFT}) ||
      !TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t{COMPRESSION_LZW}) ||
      !TIFFSetField(tiff, TIFFTAG_PREDICTOR, uint16_t{PREDICTOR_HORIZONTAL}) ||
      !TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 72.0) ||
      !TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 72.0) ||
      !TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t{RESUNIT_INCH}) ||
      !TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip)) {
    return false;
  }
  std::vector<uint8_t> row(std::size_t{width} * 3);
  for (uint32_t y = 0; y < height; ++y) {
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
    for (uint32_t x = 0; x < width; ++x) {
      row[x * 3] = static_cast<uint8_t>(qRed(pixels[x]));
      row[x * 3 + 1] = static_cast<uint8_t>(qGreen(pixels[x]));
      row[x * 3 + 2] = static_cast<uint8_t>(qBlue(pixels[x]));
    }
    if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) return false;
  }
  return TIFFWriteDirectory(tiff) && TIFFFlush(tiff);
}

}  // namespace

// Members are destroyed bottom-up: the TIFF is closed before its temporary file is discarded.
struct TiffPictureMBS::State {
  std::unique_ptr<FileReplacement> replacement;
  TiffFile file;
  TiffHandle tiff;
  std::shared_ptr<Picture> picture;
  bool written = false;
};

TiffPictureMBS::TiffPictureMBS() = default;
TiffPictureMBS::~TiffPictureMBS() noexcept = default;
TiffPictureMBS::TiffPictureMBS(TiffPictureMBS&&) noexcept = default;
TiffPictureMBS& TiffPictureMBS::operator=(TiffPictureMBS&&) noexcept = default;

bool TiffPictureMBS::Create(const FolderItem& file) {
  std::shared_ptr<Picture> picture = state_ ? state_->picture : nullptr;
  state_.reset();  // a file begun earlier is discarded
  error_.clear();

  auto state = std::make_unique<State>();
  state->picture = std::move(picture);
  state->replacement = FileReplacement::Begin(file.Path(), LinkAtTarget::kReplace, error_);
  if (!state->replacement) return false;
  // libtiff closes the descriptor it is given; the replacement keeps its own for the sync.
  const int fd = ::fcntl(state->replacement->Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  state->file.fd = fd;
  state->tiff.reset(TIFFClientOpen(state->replacement->TemporaryPath().c_str(), "w", &state->file, ReadProc,
                                   WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc));
  if (!state->tiff) {  // on failure it does not close the descriptor
    ::close(fd);
    return false;
  }
  state_ = std::move(state);
  return true;
}

void TiffPictureMBS::SetPict(std::shared_ptr<Picture> picture) {
  if (!state_) state_ = std::make_unique<State>();
  state_->picture = std::move(picture);
}

bool TiffPictureMBS::WriteRGB() {
  // One picture per file: a second call would add a page.
  if (!state_ || !state_->tiff || state_->written || !state_->picture) return false;
  const QImage& image = state_->picture->Image();
  if (image.isNull()) return false;
  const QImage rgb = image.format() == QImage::Format_RGB32
                         ? image
                         : image.convertToFormat(QImage::Format_RGB32);
  if (rgb.isNull() || !WriteImage(state_->tiff.get(), rgb)) {
    state_->tiff.reset();
    if (state_->file.writeError != 0) error_ = std::strerror(state_->file.writeError);
    return false;
  }
  state_->written = true;
  return true;
}

bool TiffPictureMBS::Close() {
  if (!state_ || !state_->tiff) {
    state_.reset();
    return false;
  }
  const bool written = state_->written;
  state_->tiff.reset();  // writes what libtiff still held
  if (written && state_->file.writeError != 0) {
    error_ = std::strerror(state_->file.writeError);
    state_.reset();
    return false;
  }
  const bool replaced = written && state_->replacement->Commit(error_);
  state_.reset();
  return replaced;
}

}  // namespace platform
