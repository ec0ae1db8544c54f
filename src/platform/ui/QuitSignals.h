#pragma once

#include <signal.h>

#include <memory>

class QSocketNotifier;

namespace platform {

// SIGTERM, SIGINT and SIGHUP, while installed, reach the event loop and become the
// application's Quit (the event loop's end when there is no application object). One
// installation per process: the framework's.
class QuitSignals {
 public:
  QuitSignals();
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  void Install();
  // Gives the signals back their earlier handling.
  void Remove();
  // The quit signal that has come and not yet been handled, or 0; taken from the pipe.
  int Take();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previousTerm_ {};
  struct sigaction previousInt_ {};
  struct sigaction previousHup_ {};
};

}  // namespace platform
