/*
 * Turns quit signals into an ordinary event: the handler writes a byte to a pipe, and a notifier
 * on the reading end quits from the event loop, outside the limits of a signal handler. Install
 * must come first, since Remove and Take do nothing without the pipe.
 */
#include "platform/ui/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>

#include "platform/ui/Application.h"

namespace platform {

namespace {

// SIGTERM, SIGINT and SIGHUP reach the event loop through this pipe.
int gSignalPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int signal) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const auto byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals() = default;

QuitSignals::~QuitSignals() = default;

void QuitSignals::Install() {
  if (::pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [] {
    char bytes[16];
    // Empties the pipe, so several waiting signals make one Quit; the loop ends because reads do
    // not block.
    while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (Application* app = CurrentApplication()) {
      app->Quit(0);
    } else {
      QCoreApplication::exit(0);
    }
  });
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &previousTerm_);
  ::sigaction(SIGINT, &action, &previousInt_);
  ::sigaction(SIGHUP, &action, &previousHup_);
}

// The old handlers come back before the pipe closes, so that no signal writes to a closed
// descriptor.
void QuitSignals::Remove() {
  if (gSignalPipe[0] < 0) return;
  ::sigaction(SIGTERM, &previousTerm_, nullptr);
  ::sigaction(SIGINT, &previousInt_, nullptr);
  ::sigaction(SIGHUP, &previousHup_, nullptr);
  notifier_.reset();
  ::close(gSignalPipe[0]);
  ::close(gSignalPipe[1]);
  gSignalPipe[0] = gSignalPipe[1] = -1;
}

int QuitSignals::Take() {
  if (gSignalPipe[0] < 0) return 0;
  char byte = 0;
  // SIGINT, say, comes back as 2, and its byte no longer wakes the notifier.
  return ::read(gSignalPipe[0], &byte, 1) == 1 ? static_cast<unsigned char>(byte) : 0;
}

}  // namespace platform
