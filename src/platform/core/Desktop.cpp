/*
 * Keeps the installed desktops in a list and sends message boxes, clipboard access and file
 * launches to the newest, or to a headless one when the list is empty. A ScopedDesktop adds its
 * entry when made and takes it out when destroyed. One mutex guards both the list and the
 * application name; it is released before any call on a desktop.
 */
#include "platform/core/Desktop.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/core/FolderItem.h"
#include "platform/core/Runner.h"

namespace platform {

namespace {

// A local static is built on first use, so it is ready even when static initialisers elsewhere
// call in.
std::mutex& SeamMutex() {
  static std::mutex mutex;
  return mutex;
}

// The installed desktops, oldest first; guarded by SeamMutex.
std::vector<Desktop*>& Installed() {
  static std::vector<Desktop*> installed;
  return installed;
}

std::string& Name() {
  static std::string name = "Quorvel";
  return name;
}

class MemoryClipboard final : public Clipboard {
 public:
  void SetText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    text_ = text;
  }
  std::string Text() const override {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace

HeadlessDesktop::HeadlessDesktop() : clipboard_(std::make_unique<MemoryClipboard>()) {}
HeadlessDesktop::~HeadlessDesktop() = default;

void HeadlessDesktop::ShowMessage(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

Clipboard& HeadlessDesktop::TheClipboard() { return *clipboard_; }

// xdg-open ends once it has handed the file over; its output is not captured, because the
// application it starts may keep that output open for as long as it runs.
bool HeadlessDesktop::Launch(const std::filesystem::path& file) {
  const RunResult result = RunProgramUncaptured("xdg-open", {file.string()});
  return result.started && result.exitCode == 0;
}

int64_t HeadlessDesktop::UnixNow() { return static_cast<int64_t>(std::time(nullptr)); }

std::shared_ptr<FolderItem> HeadlessDesktop::ChooseFileToOpen(const std::string&) { return nullptr; }

bool HeadlessDesktop::ChooseColor(Color&, const std::string&) { return false; }

std::vector<std::string> HeadlessDesktop::FontFamilies() { return {}; }

Desktop& CurrentDesktop() {
  static HeadlessDesktop headless;
  std::lock_guard lock(SeamMutex());
  // The lock covers the lookup alone. The caller uses the reference after it is released, so an
  // installed desktop must outlive such use.
  return Installed().empty() ? headless : *Installed().back();
}

ScopedDesktop::ScopedDesktop(Desktop& desktop) : desktop_(&desktop) {
  std::lock_guard lock(SeamMutex());
  Installed().push_back(desktop_);
}

ScopedDesktop::~ScopedDesktop() {
  std::lock_guard lock(SeamMutex());
  std::vector<Desktop*>& installed = Installed();
  // The newest installation of this desktop is the one this guard made.
  const auto mine = std::find(installed.rbegin(), installed.rend(), desktop_);
  // A reverse iterator's base() points one element further on, so the step by next is what makes
  // erase hit the entry found, not its neighbour.
  if (mine != installed.rend()) installed.erase(std::next(mine).base());
}

void MsgBox(const std::string& text) { CurrentDesktop().ShowMessage(text); }

Clipboard& CurrentClipboard() { return CurrentDesktop().TheClipboard(); }

bool LaunchFile(const std::filesystem::path& file) { return CurrentDesktop().Launch(file); }

std::string ApplicationName() {
  std::lock_guard lock(SeamMutex());
  return Name();
}

void SetApplicationName(const std::string& name) {
  std::lock_guard lock(SeamMutex());
  Name() = name;
}

}  // namespace platform
