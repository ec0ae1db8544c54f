#include "platform/ui/YieldPoint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <utility>

namespace platform {

namespace {

bool gInYield = false;

QElapsedTimer& SinceLastYield() {
  static QElapsedTimer timer;
  return timer;
}

// Calls put off by the yield point. A timer runs them: timers do not fire inside the yield
// point, so they run once the event loop (or a modal loop) has the thread again.
struct Deferred {
  std::deque<std::function<void()>> calls;
  QPointer<QTimer> timer;  // a child of the application object, gone with it
};

Deferred& TheDeferred() {
  static Deferred deferred;
  return deferred;
}

void RunDeferred() {
  Deferred& deferred = TheDeferred();
  while (!deferred.calls.empty() && !gInYield) {
    std::function<void()> call = std::move(deferred.calls.front());
    deferred.calls.pop_front();
    call();
  }
}

// Socket activity waits as well, whatever the event dispatcher makes of the flag that says so:
// a socket that is not read stays readable and is reported again afterwards.
class SocketHold final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    (void)watched;
    return event->type() == QEvent::SockAct || event->type() == QEvent::SockClose;
  }
};

}  // namespace

bool InYieldPoint() { return gInYield; }

void YieldPoint() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || gInYield) return;
  QElapsedTimer& since = SinceLastYield();
  if (since.isValid() && since.elapsed() < kYieldIntervalMs) return;
  SocketHold hold;
  app->installEventFilter(&hold);
  gInYield = true;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
  gInYield = false;
  app->removeEventFilter(&hold);
  since.start();
}

void WhenIdle(std::function<void()> call) {
  if (!call) return;
  if (!gInYield) {
    call();
    return;
  }
  Deferred& deferred = TheDeferred();
  deferred.calls.push_back(std::move(call));
  if (!deferred.timer) {
    deferred.timer = new QTimer(QCoreApplication::instance());
    deferred.timer->setSingleShot(true);
    deferred.timer->setInterval(0);
    QObject::connect(deferred.timer, &QTimer::timeout, deferred.timer, RunDeferred);
  }
  deferred.timer->start();
}

}  // namespace platform
