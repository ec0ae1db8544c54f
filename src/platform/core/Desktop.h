#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class FolderItem;
struct Color;

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
};

// Everything the program asks of the desktop and of the person at it, behind one interface:
// the Qt layer installs the real desktop when the framework starts, a test installs a recorder
// that answers for the person. Calls come from the user-interface thread.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // A modal message box with one text.
  virtual void ShowMessage(const std::string& text) = 0;
  virtual Clipboard& TheClipboard() = 0;
  // Opens the file with the desktop's default application; false when that could not start.
  virtual bool Launch(const std::filesystem::path& file) = 0;
  // Now, in seconds since 1970-01-01 UTC.
  virtual int64_t UnixNow() = 0;
  // A modal open-file dialog for the named file types ("image/jpeg;image/png"); none when
  // cancelled.
  virtual std::shared_ptr<FolderItem> ChooseFileToOpen(const std::string& filterTypes) = 0;
  // A modal colour picker preset with inOut; true and the colour in inOut when confirmed, false
  // (inOut untouched) when cancelled.
  virtual bool ChooseColor(Color& inOut, const std::string& prompt) = 0;
  // The installed font families, in the font system's order.
  virtual std::vector<std::string> FontFamilies() = 0;
};

// The desktop of a process without a toolkit, in place until another is installed: messages go
// to stderr, the clipboard is kept in memory, files open through "xdg-open" (found like
// RunProgram finds programs; true when it started and exited with 0, without waiting for the
// application), the clock is the system's; dialogs and pickers answer as if cancelled, and no
// font is listed.
class HeadlessDesktop : public Desktop {
 public:
  HeadlessDesktop();
  ~HeadlessDesktop() override;

  void ShowMessage(const std::string& text) override;
  Clipboard& TheClipboard() override;
  bool Launch(const std::filesystem::path& file) override;
  int64_t UnixNow() override;
  std::shared_ptr<FolderItem> ChooseFileToOpen(const std::string& filterTypes) override;
  bool ChooseColor(Color& inOut, const std::string& prompt) override;
  std::vector<std::string> FontFamilies() override;

 private:
  std::unique_ptr<Clipboard> clipboard_;
};

// The desktop installed last and still in place, else the process's headless one.
Desktop& CurrentDesktop();

// Installs a desktop (not owned) for the guard's lifetime. Guards may end in any order: the
// current desktop is always the one of the newest guard still alive.
class ScopedDesktop {
 public:
  explicit ScopedDesktop(Desktop& desktop);
  ~ScopedDesktop();
  ScopedDesktop(const ScopedDesktop&) = delete;
  ScopedDesktop& operator=(const ScopedDesktop&) = delete;

 private:
  Desktop* desktop_;
};

// Shows a modal message box with one text, on the current desktop.
void MsgBox(const std::string& text);
// The current desktop's clipboard.
Clipboard& CurrentClipboard();
// Opens the file with the current desktop's default application; false when that failed.
bool LaunchFile(const std::filesystem::path& file);

// The application's name ("Quorvel"); names the preferences file.
std::string ApplicationName();
void SetApplicationName(const std::string& name);

}  // namespace platform
