#pragma once

// Shared by the Qt tests: one framework per test process, made on first use and kept to the end
// (a QApplication cannot be made twice in a process).

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

#include "platform/ui/Application.h"

namespace quorvel_test {

inline platform::Framework& TestFramework() {
  static int argc = 1;
  static char name[] = "quorvel-test";
  static char* argv[] = {name, nullptr};
  static platform::Framework* framework = new platform::Framework(argc, argv);
  return *framework;
}

// A first base of fixtures whose members are widgets: the framework exists before they do.
struct WithFramework {
  WithFramework() { TestFramework(); }
};

// Runs events until done() holds or a generous deadline passes; returns done().
inline bool ProcessEventsUntil(const std::function<bool()>& done, int deadlineMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < deadlineMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

}  // namespace quorvel_test
