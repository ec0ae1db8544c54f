#include "platform/graphics/TiffPicture.h"

#include <fcntl.h>
#include <unistd.h>

#include <tiffio.h>

#include <QImage>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/graphics/Picture.h"

namespace platform {

namespace {

struct TiffCloser {
  void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Removes the file when destroyed unless it was released.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() noexcept {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }

  const std::filesystem::path& Path() const { return path_; }
  void Adopt(std::filesystem::path path) { path_ = std::move(path); }
  void Release() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

// A new file beside the target, created with O_EXCL so that it is ours alone, and with the
// permissions of any new file (0666 less the umask). Returns the open descriptor, or -1.
int CreateBeside(const std::filesystem::path& target, std::filesystem::path& created) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = ".tmp-";
    for (int i = 0; i < 8; ++i) suffix += kLetters[pick(random)];
    std::filesystem::path candidate = target;
    candidate += suffix;
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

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
  return TIFFWriteDirectory(tiff) && TIFFFlush(tiff) && ::fsync(TIFFFileno(tiff)) == 0;
}

// Best effort, so that the rename survives a crash; the file itself was synced before.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// Members are destroyed bottom-up: the TIFF is closed before its temporary file is removed.
struct TiffPictureMBS::State {
  std::filesystem::path target;
  TemporaryFile temporary;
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
  std::error_code error;
  if (file.Path().empty() || std::filesystem::is_directory(file.Path(), error)) return false;

  auto state = std::make_unique<State>();
  state->target = file.Path();
  state->picture = std::move(picture);
  std::filesystem::path temporary;
  const int fd = CreateBeside(state->target, temporary);
  if (fd < 0) return false;
  state->temporary.Adopt(temporary);
  // On success the TIFF owns the descriptor and closes it; on failure it does not.
  state->tiff.reset(TIFFFdOpen(fd, temporary.c_str(), "w"));
  if (!state->tiff) {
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
  state_->tiff.reset();
  bool renamed = false;
  if (written) {
    std::error_code error;
    std::filesystem::rename(state_->temporary.Path(), state_->target, error);
    renamed = !error;
    if (renamed) {
      state_->temporary.Release();
      SyncFolder(state_->target.parent_path());
    }
  }
  state_.reset();
  return renamed;
}

}  // namespace platform
