#include "platform/ui/Display.h"

#include <unistd.h>

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/Application.h"

namespace platform {

namespace {

QtMessageHandler gPreviousHandler = nullptr;

std::string DisplayNamed() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool hasX = x != nullptr && *x != '\0';
  const bool hasWayland = wayland != nullptr && *wayland != '\0';
  if (!hasX && !hasWayland) return " (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  std::string named = " (";
  if (hasX) named += std::string("DISPLAY=") + x;
  if (hasX && hasWayland) named += ", ";
  if (hasWayland) named += std::string("WAYLAND_DISPLAY=") + wayland;
  return named + ")";
}

void OpeningMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    const std::string line = "Quorvel: no display could be opened" + DisplayNamed() + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    std::_Exit(1);
  }
  // The platform plugins' own account of the failure speaks of reinstalling; the line above
  // says what happened.
  if (context.category != nullptr && std::strncmp(context.category, "qt.qpa.", 7) == 0) return;
  if (gPreviousHandler != nullptr) gPreviousHandler(type, context, message);
}

bool gWatching = false;

extern "C" void OnProcessExit() {
  // Only an exit from inside the event loop: the toolkit's, when the display has gone.
  Application* app = CurrentApplication();
  if (Framework::Current() == nullptr || app == nullptr || !app->LoopRunning()) return;
  const int code = app->QuitWithoutDisplay();
  std::fflush(nullptr);
  // The windows and the toolkit cannot be taken down without their display.
  std::_Exit(code);
}

}  // namespace

void BeginDisplayOpening() { gPreviousHandler = qInstallMessageHandler(OpeningMessages); }

void EndDisplayOpening() {
  qInstallMessageHandler(gPreviousHandler);
  gPreviousHandler = nullptr;
}

void QuitWhenDisplayLost() {
  if (gWatching) return;
  gWatching = true;
  std::atexit(OnProcessExit);
}

}  // namespace platform
