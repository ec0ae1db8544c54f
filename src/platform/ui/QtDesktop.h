#pragma once

#include <memory>

#include "platform/core/Desktop.h"

namespace platform {

// The desktop as Qt reaches it: message boxes, the clipboard, the default application of a file
// (QDesktopServices), the file dialog, the colour dialog and the font list (fontconfig). Needs a
// QApplication for every call but the clock.
class QtDesktop final : public HeadlessDesktop {
 public:
  QtDesktop();
  ~QtDesktop() override;

  void ShowMessage(const std::string& text) override;
  Clipboard& TheClipboard() override;
  bool Launch(const std::filesystem::path& file) override;
  std::shared_ptr<FolderItem> ChooseFileToOpen(const std::string& filterTypes) override;
  bool ChooseColor(Color& inOut, const std::string& prompt) override;
  std::vector<std::string> FontFamilies() override;

 private:
  std::unique_ptr<Clipboard> clipboard_;
};

}  // namespace platform
