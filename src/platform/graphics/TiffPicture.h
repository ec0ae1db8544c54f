#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/FolderItem.h"

namespace platform {

class Picture;

// Writes a picture as an 8-bit RGB TIFF (three samples, no alpha). Move-only; the file only
// replaces an existing one (a link at the name is replaced, never written through) when
// WriteRGB succeeded and Close() finished it.
class TiffPictureMBS {
 public:
  TiffPictureMBS();
  ~TiffPictureMBS() noexcept;
  TiffPictureMBS(TiffPictureMBS&&) noexcept;
  TiffPictureMBS& operator=(TiffPictureMBS&&) noexcept;

  // True when the file could be created for writing.
  bool Create(const FolderItem& file);
  void SetPict(std::shared_ptr<Picture> picture);
  // True when the picture was written.
  bool WriteRGB();
  // Finishes the file; false when it could not be completed.
  bool Close();
  // Why Create, WriteRGB or Close failed when the file itself stood in the way (a folder at the
  // name, a full disk...); empty otherwise.
  const std::string& Error() const { return error_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string error_;
};

}  // namespace platform
