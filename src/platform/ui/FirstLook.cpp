/*
 * Runs a callback once after a window's first paint, using an event filter that is a child of the
 * window. The callback is called from the filter's destructor, so paint, hide and destruction of
 * the window all end in the same single call.
 */
#include "platform/ui/FirstLook.h"

#include <QEvent>
#include <QTimer>

#include <utility>

#include "platform/ui/Window.h"

namespace platform {

namespace {

class FirstPaintWatch final : public QObject {
 public:
  FirstPaintWatch(Window& window, std::function<void()> done)
      : QObject(&window), done_(std::move(done)) {
    window.installEventFilter(this);
  }
  // When the window's destruction brings this about, its Window part is already gone, so done must
  // not rely on it.
  ~FirstPaintWatch() override { Finish(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Paint:
        // After this paint and those of the controls, which the same pass draws and shows.
        QTimer::singleShot(0, this, [this] { deleteLater(); });
        // Later paints or a hide must not schedule a second deletion.
        watched->removeEventFilter(this);
        break;
      case QEvent::Hide:
        watched->removeEventFilter(this);
        deleteLater();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Finish() {
    std::function<void()> done = std::move(done_);
    done_ = nullptr;
    if (done) done();
  }

  std::function<void()> done_;
};

}  // namespace

void AfterFirstPaint(Window& window, std::function<void()> done) {
  new FirstPaintWatch(window, std::move(done));
}

}  // namespace platform
