#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace platform {

// Interfaces in front of what needs a person or the desktop. The Qt layer installs real ones at
// start; tests install recorders. Each setter returns the previous handler; an empty handler
// restores the default. Handlers are called outside any lock, so one may install another.

using MessageBoxHandler = std::function<void(const std::string& text)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
// Shows a modal message box with one text (the default handler writes to stderr).
void MsgBox(const std::string& text);

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
};
// The current clipboard: an in-memory one until the Qt layer installs the desktop's.
Clipboard& CurrentClipboard();
void SetClipboard(Clipboard* clipboard);  // not owned; nullptr restores the in-memory one

using LaunchHandler = std::function<bool(const std::filesystem::path& file)>;
LaunchHandler SetLaunchHandler(LaunchHandler handler);
// Opens the file with the desktop's default application; false when that could not start.
// The default handler runs "xdg-open" with the file (found like RunProgram finds programs)
// and gives true when it started and exited with 0; it does not wait for the application.
bool LaunchFile(const std::filesystem::path& file);

// The application's name ("Quorvel"); names the preferences file.
std::string ApplicationName();
void SetApplicationName(const std::string& name);

}  // namespace platform
