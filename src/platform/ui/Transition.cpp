#include "platform/ui/Transition.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include "platform/ui/Window.h"

namespace platform {

// Covers the window's content: shows the frozen look, then the turn, then the new look.
class TransitionOverlay final : public QWidget {
 public:
  TransitionOverlay(Window& window, QPixmap from, bool downward)
      : QWidget(&window), from_(std::move(from)), downward_(downward) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(window.Content()->geometry());
    frame_.setTimerType(Qt::PreciseTimer);
    frame_.setInterval(15);
    QObject::connect(&frame_, &QTimer::timeout, this, [this] { Step(); });
    raise();
    show();
  }

  void Start(QPixmap to, int milliseconds) {
    to_ = std::move(to);
    duration_ = std::max(milliseconds, 1);
    clock_.start();
    running_ = true;
    frame_.start();
    update();
  }

  bool Running() const { return running_; }
  std::function<void()> finished;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!running_ && to_.isNull()) {
      painter.drawPixmap(rect(), from_);
      return;
    }
    if (!running_) {
      painter.drawPixmap(rect(), to_);
      return;
    }
    DrawTurn(painter, std::clamp(static_cast<double>(clock_.elapsed()) / duration_, 0.0, 1.0));
  }

 private:
  void Step() {
    if (clock_.elapsed() >= duration_) {
      running_ = false;
      frame_.stop();
      repaint();
      if (finished) finished();
      return;
    }
    update();
  }

  // The content is the front face of a cube whose axis runs across the window behind it; the
  // cube turns a quarter so that the face of the other page comes to the front.
  void DrawTurn(QPainter& painter, double progress) {
    // Eased, so the turn starts and ends gently.
    const double eased = 0.5 - 0.5 * std::cos(progress * std::numbers::pi);
    const double w = width();
    const double h = height();
    const double turn = (downward_ ? 1.0 : -1.0) * eased * std::numbers::pi / 2;
    const double next = turn - (downward_ ? 1.0 : -1.0) * std::numbers::pi / 2;
    const double eye = 2.5 * std::max(w, h);  // distance of the viewer in front of the screen

    // Corners of a face turned by angle: top left, top right, bottom right, bottom left.
    auto face = [&](double angle) {
      std::array<QPointF, 4> corners;
      double depthSum = 0;
      const double ys[2] = {-h / 2, h / 2};
      for (int i = 0; i < 4; ++i) {
        const double x = (i == 1 || i == 2) ? w : 0;
        const double y = ys[i >= 2 ? 1 : 0];
        const double z = -h / 2;  // the front face, seen from the cube's axis
        const double turnedY = y * std::cos(angle) - z * std::sin(angle);
        const double turnedZ = y * std::sin(angle) + z * std::cos(angle);
        const double depth = turnedZ + h / 2;  // behind the screen plane when positive
        const double scale = eye / (eye + depth);
        corners[static_cast<std::size_t>(i)] =
            QPointF(w / 2 + (x - w / 2) * scale, h / 2 + turnedY * scale);
        depthSum += depth;
      }
      return std::pair{corners, depthSum};
    };

    auto draw = [&](const QPixmap& pixmap, const std::array<QPointF, 4>& corners) {
      QPolygonF target;
      for (const QPointF& corner : corners) target << corner;
      QPolygonF source;
      source << QPointF(0, 0) << QPointF(w, 0) << QPointF(w, h) << QPointF(0, h);
      QTransform transform;
      if (!QTransform::quadToQuad(source, target, transform)) return;
      painter.save();
      painter.setTransform(transform);
      painter.drawPixmap(QRectF(0, 0, w, h), pixmap, QRectF(pixmap.rect()));
      painter.restore();
    };

    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    auto [oldCorners, oldDepth] = face(turn);
    auto [newCorners, newDepth] = face(next);
    // The farther face first.
    if (oldDepth > newDepth) {
      draw(from_, oldCorners);
      draw(to_, newCorners);
    } else {
      draw(to_, newCorners);
      draw(from_, oldCorners);
    }
  }

  QPixmap from_;
  QPixmap to_;
  bool downward_;
  bool running_ = false;
  int duration_ = 1000;
  QElapsedTimer clock_;
  QTimer frame_;
};

CGSWindowMBS::CGSWindowMBS(Window& window) : window_(&window) {}

Window* CGSWindowMBS::TargetWindow() const { return window_.data(); }

std::shared_ptr<CGSWindowMBS> CGSConnectionMBS::CGSWindow(Window& window) const {
  if (!window.IsOnScreen()) return nullptr;
  return std::make_shared<CGSWindowMBS>(window);
}

std::shared_ptr<CGSTransitionMBS> CGSConnectionMBS::NewTransition(
    const CGSTransitionRequestMBS& request) const {
  if (!request.Win || request.TransitionType != 7) return nullptr;
  if (request.TransitionOption != 0 && request.TransitionOption != 8) return nullptr;
  Window* window = request.Win->TargetWindow();
  if (window == nullptr || !window->IsOnScreen()) return nullptr;
  QPixmap from = window->LookBeforeChange();
  if (from.isNull()) from = window->Content()->grab();
  return std::shared_ptr<CGSTransitionMBS>(
      new CGSTransitionMBS(*window, std::move(from), request.TransitionOption == 0));
}

CGSTransitionMBS::CGSTransitionMBS(Window& window, QPixmap from, bool downward) : window_(&window) {
  overlay_ = new TransitionOverlay(window, std::move(from), downward);
  overlay_->repaint();
}

CGSTransitionMBS::~CGSTransitionMBS() { Release(); }

void CGSTransitionMBS::Invoke(float seconds) {
  if (!overlay_ || !window_) return;
  // The content as it is now, without the overlay (a sibling above it, not a child).
  QPixmap to = window_->Content()->grab();
  overlay_->Start(std::move(to), static_cast<int>(std::lround(std::max(seconds, 0.0f) * 1000)));
}

void CGSTransitionMBS::Wait(float seconds) {
  if (!overlay_ || !overlay_->Running()) return;
  QEventLoop loop;
  overlay_->finished = [&loop] { loop.quit(); };
  // A guard in case the frames stop coming (the window went away).
  QTimer::singleShot(static_cast<int>(std::lround(std::max(seconds, 0.0f) * 1000)) + 2000, &loop,
                     &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (overlay_) overlay_->finished = nullptr;
}

void CGSTransitionMBS::Release() {
  delete overlay_.data();
  overlay_ = nullptr;
}

bool CGSTransitionMBS::Running() const { return overlay_ && overlay_->Running(); }

}  // namespace platform
