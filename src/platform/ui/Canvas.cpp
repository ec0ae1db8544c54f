#include "platform/ui/Controls.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <utility>

#include "platform/graphics/Picture.h"
#include "platform/ui/YieldPoint.h"

namespace platform {

class CanvasWidget final : public QWidget {
 public:
  CanvasWidget(Canvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
    // Not filled with the window's colour: a canvas is drawn on its parent's own ground (a
    // group box is darker than the window).
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  // Drawn through a picture of its own, which stands in for the Paint handler when the window
  // system asks for the canvas inside the yield point.
  void paintEvent(QPaintEvent* event) override {
    (void)event;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (!InYieldPoint() || look_.size() != pixels) {
      look_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      look_.setDevicePixelRatio(ratio);
      look_.fill(Qt::transparent);
      if (canvas_.backdrop_) {
        QPainter painter(&look_);
        painter.drawImage(QPoint(0, 0), canvas_.backdrop_->Image());
      }
      if (canvas_.Paint) {
        Graphics g(&look_);
        canvas_.Paint(g);
      }
    }
    QPainter(this).drawImage(QPoint(0, 0), look_);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    tracking_ = canvas_.MouseDown && canvas_.MouseDown(at.x(), at.y());
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !tracking_) return QWidget::mouseReleaseEvent(event);
    tracking_ = false;
    const QPoint at = event->position().toPoint();
    if (canvas_.MouseUp) canvas_.MouseUp(at.x(), at.y());
  }

 private:
  Canvas& canvas_;
  QImage look_;
  bool tracking_ = false;
};

Canvas::Canvas(Window& window, std::string name, int32_t index, QWidget* parent)
    : RectControl(window, std::move(name), index, nullptr) {
  SetWidget(new CanvasWidget(*this, parent));
}

void Canvas::SetBackdrop(std::shared_ptr<Picture> picture) {
  backdrop_ = std::move(picture);
  Refresh();
}

std::shared_ptr<Picture> Canvas::Backdrop() const { return backdrop_; }

}  // namespace platform
