/*
 * Keeps the process-wide message box and launch handlers, the clipboard and the application name,
 * each starting with a built-in default. One mutex guards the handlers and the name, while the
 * clipboard pointer is a separate atomic.
 */
#include "platform/core/Seams.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/core/Runner.h"

namespace platform {

namespace {

// Local statics are made on first use, so these work even when called during another file's static
// initialization.
std::mutex& SeamMutex() {
  static std::mutex mutex;
  return mutex;
}

void DefaultMessageBox(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// xdg-open ends once it has handed the file over; its output is not captured, because the
// application it starts may keep that output open for as long as it runs.
bool DefaultLaunch(const std::filesystem::path& file) {
  const RunResult result = RunProgramUncaptured("xdg-open", {file.string()});
  return result.started && result.exitCode == 0;
}

MessageBoxHandler& MessageHandler() {
  static MessageBoxHandler handler = DefaultMessageBox;
  return handler;
}

LaunchHandler& CurrentLaunchHandler() {
  static LaunchHandler handler = DefaultLaunch;
  return handler;
}

std::string& Name() {
  static std::string name = "Quorvel";
  return name;
}

// Has its own mutex because callers use it without holding SeamMutex. Text gives a copy, so
// nothing refers to text_ after the lock ends.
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

MemoryClipboard& InMemoryClipboard() {
  static MemoryClipboard clipboard;
  return clipboard;
}

// Whoever installs a clipboard must keep it alive until it is replaced and no longer in use.
std::atomic<Clipboard*> installedClipboard{nullptr};

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(SeamMutex());
  // The stored handler is thus never empty, and MsgBox can call it without a test.
  if (!handler) handler = DefaultMessageBox;
  return std::exchange(MessageHandler(), std::move(handler));
}

void MsgBox(const std::string& text) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(SeamMutex());
    // The copy stays valid if another thread replaces the handler during the call. The lock must
    // end first, since a handler that called a setter would otherwise deadlock.
    handler = MessageHandler();
  }
  handler(text);
}

Clipboard& CurrentClipboard() {
  // Loaded once, so the pointer tested is the pointer used.
  Clipboard* installed = installedClipboard.load();
  return installed != nullptr ? *installed : InMemoryClipboard();
}

void SetClipboard(Clipboard* clipboard) { installedClipboard.store(clipboard); }

LaunchHandler SetLaunchHandler(LaunchHandler handler) {
  std::lock_guard lock(SeamMutex());
  if (!handler) handler = DefaultLaunch;
  return std::exchange(CurrentLaunchHandler(), std::move(handler));
}

bool LaunchFile(const std::filesystem::path& file) {
  LaunchHandler handler;
  {
    std::lock_guard lock(SeamMutex());
    handler = CurrentLaunchHandler();
  }
  return handler(file);
}

std::string ApplicationName() {
  std::lock_guard lock(SeamMutex());
  return Name();
}

void SetApplicationName(const std::string& name) {
  std::lock_guard lock(SeamMutex());
  Name() = name;
}

}  // namespace platform
