/*
 * Messages, launches, file dialogs and colour picks are logged in public vectors before any hook
 * runs or any answer is given, so a hook already finds its own call recorded. Answers come from
 * public fields that the test sets beforehand.
 */
#include "support/RecordingDesktop.h"

#include <ctime>

namespace quorvel_test {

namespace {

class MemoryClipboard final : public platform::Clipboard {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  std::string Text() const override { return text_; }

 private:
  std::string text_;
};

}  // namespace

RecordingDesktop::RecordingDesktop()
    : clipboard_(std::make_unique<MemoryClipboard>()),
      installed_(std::make_unique<platform::ScopedDesktop>(*this)) {}

// Uninstalls while the clipboard and the recorded lists still exist, before any member is
// destroyed.
RecordingDesktop::~RecordingDesktop() { installed_.reset(); }

void RecordingDesktop::ShowMessage(const std::string& text) {
  messages.push_back(text);
  if (whileMessageShown) whileMessageShown();
}

platform::Clipboard& RecordingDesktop::TheClipboard() { return *clipboard_; }

bool RecordingDesktop::Launch(const std::filesystem::path& file) {
  launched.push_back(file);
  return launchAnswer;
}

int64_t RecordingDesktop::UnixNow() {
  // Tests for presence, not value, so a pinned time of 0 is returned as 0.
  return now ? *now : static_cast<int64_t>(std::time(nullptr));
}

std::shared_ptr<platform::FolderItem> RecordingDesktop::ChooseFileToOpen(
    const std::string& filterTypes) {
  dialogFilters.push_back(filterTypes);
  if (whileDialogShown) whileDialogShown();
  return dialogAnswer;
}

bool RecordingDesktop::ChooseColor(platform::Color& inOut, const std::string& prompt) {
  pickerCalls.push_back({inOut, prompt});
  // On cancel, inOut keeps the caller's preset.
  if (!pickerAnswer) return false;
  inOut = *pickerAnswer;
  return true;
}

std::vector<std::string> RecordingDesktop::FontFamilies() { return fontFamilies; }

}  // namespace quorvel_test
