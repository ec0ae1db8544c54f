#pragma once

// A desktop with nobody at it, installed for the object's lifetime: it records the messages
// shown and the files launched, answers the open dialog and the colour picker as the test set,
// lists the test's fonts, keeps the clipboard in memory and gives the time the test pins.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/FolderItem.h"
#include "platform/core/Desktop.h"

namespace quorvel_test {

class RecordingDesktop final : public platform::Desktop {
 public:
  RecordingDesktop();
  ~RecordingDesktop() override;
  RecordingDesktop(const RecordingDesktop&) = delete;
  RecordingDesktop& operator=(const RecordingDesktop&) = delete;

  void ShowMessage(const std::string& text) override;
  platform::Clipboard& TheClipboard() override;
  bool Launch(const std::filesystem::path& file) override;
  int64_t UnixNow() override;
  std::shared_ptr<platform::FolderItem> ChooseFileToOpen(const std::string& filterTypes) override;
  bool ChooseColor(platform::Color& inOut, const std::string& prompt) override;
  std::vector<std::string> FontFamilies() override;

  std::vector<std::string> messages;
  std::function<void()> whileMessageShown;  // runs while the message is up

  std::vector<std::filesystem::path> launched;
  bool launchAnswer = true;

  // Seconds since 1970-01-01 UTC; none: the system's clock.
  std::optional<int64_t> now;

  std::vector<std::string> dialogFilters;
  std::shared_ptr<platform::FolderItem> dialogAnswer;  // none: the user cancels
  std::function<void()> whileDialogShown;              // runs while the dialog is up

  struct PickerCall {
    platform::Color preset;
    std::string prompt;
  };
  std::vector<PickerCall> pickerCalls;
  std::optional<platform::Color> pickerAnswer;  // none: the user cancels

  std::vector<std::string> fontFamilies{"Liberation Sans"};

 private:
  std::unique_ptr<platform::Clipboard> clipboard_;
  std::unique_ptr<platform::ScopedDesktop> installed_;
};

}  // namespace quorvel_test
