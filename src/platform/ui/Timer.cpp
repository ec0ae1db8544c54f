/*
 * Runs a control's Action from a QTimer it owns; the mode decides whether the timer runs and
 * repeats.
 */
#include "platform/ui/Controls.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace platform {

Timer::Timer(Window& window, std::string name, int32_t index)
    : Control(window, std::move(name), index), timer_(std::make_unique<QTimer>()) {
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
    if (Action) Action();
  });
}

Timer::~Timer() = default;

void Timer::SetMode(Mode mode) {
  mode_ = mode;
  switch (mode) {
    case Mode::Off:
      timer_->stop();
      break;
    case Mode::Single:
    case Mode::Multiple:
      timer_->setSingleShot(mode == Mode::Single);
      // Starting a running timer restarts its countdown, even when the mode is unchanged.
      timer_->start();
      break;
  }
}

Timer::Mode Timer::GetMode() const { return mode_; }

// A negative period such as -5 becomes 0, which fires whenever the event loop is free.
void Timer::SetPeriod(int32_t milliseconds) { timer_->setInterval(std::max(milliseconds, 0)); }

int32_t Timer::Period() const { return timer_->interval(); }

void Timer::Reset() {
  // Single stays set after firing, so this arms a spent timer again.
  if (mode_ != Mode::Off) timer_->start();
}

bool Timer::Running() const { return timer_->isActive(); }

}  // namespace platform
