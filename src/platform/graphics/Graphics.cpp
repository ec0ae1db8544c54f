#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/graphics/Picture.h"
#include "platform/graphics/QtText.h"
#include "platform/graphics/SystemFonts.h"

namespace platform {

using detail::ToQString;

namespace {

QColor ToQColor(Color color) { return QColor(color.red, color.green, color.blue); }

// The part of the rectangle that lies on the device, computed in 64 bits so that no sum of
// caller coordinates can overflow; none when nothing of it is visible.
std::optional<QRect> VisiblePart(int64_t x, int64_t y, int64_t width, int64_t height,
                                 const QPaintDevice& device) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(x + width, device.width());
  const int64_t bottom = std::min<int64_t>(y + height, device.height());
  if (left >= right || top >= bottom) return std::nullopt;
  return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
               static_cast<int>(bottom - top));
}

// The one scaling rule of pictures. QImage's smooth scaling averages areas when shrinking,
// where a painter's bilinear filter would skip source pixels and alias. A picture already at
// the size is used as it is.
QImage Scaled(const QImage& source, int width, int height) {
  if (source.width() == width && source.height() == height) return source;
  return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// Beside DrawPicture, so that both scale by the same rule.
std::shared_ptr<Picture> Picture::BitmapMBS(int32_t width, int32_t height) const {
  if (width <= 0 || height <= 0 || image_.isNull()) return nullptr;
  QImage scaled = Scaled(image_, width, height);
  if (scaled.isNull()) return nullptr;
  return std::make_shared<Picture>(std::move(scaled));
}

Graphics::Graphics(QPaintDevice* device) : device_(device) {}

int32_t Graphics::Width() const { return device_ ? device_->width() : 0; }

int32_t Graphics::Height() const { return device_ ? device_->height() : 0; }

bool Graphics::CanPaint() const {
  return device_ != nullptr && device_->width() > 0 && device_->height() > 0;
}

QFont Graphics::Font() const {
  const std::optional<QFont> system = SystemFont(textFont_);
  QFont font = system ? *system : QFont(ToQString(textFont_));
  if (textSize_ > 0) {
    // Clamped so that the rounding cannot overflow; below one pixel Qt would ignore the size.
    const float pixels = std::min(textSize_, 32767.0f);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  }
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

void Graphics::DrawPicture(const Picture& picture, int32_t x, int32_t y, int32_t width,
                           int32_t height, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                           int32_t sourceHeight) {
  if (!CanPaint() || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  const QImage& image = picture.Image();
  // Only the part of the source rectangle that lies on the picture is drawn, at the place
  // of the destination where the whole rectangle would have put it.
  const int64_t left = std::max<int64_t>(sourceX, 0);
  const int64_t top = std::max<int64_t>(sourceY, 0);
  const int64_t right = std::min<int64_t>(int64_t{sourceX} + sourceWidth, image.width());
  const int64_t bottom = std::min<int64_t>(int64_t{sourceY} + sourceHeight, image.height());
  if (left >= right || top >= bottom) return;
  const double scaleX = static_cast<double>(width) / sourceWidth;
  const double scaleY = static_cast<double>(height) / sourceHeight;
  const int64_t toLeft = x + std::llround(static_cast<double>(left - sourceX) * scaleX);
  const int64_t toTop = y + std::llround(static_cast<double>(top - sourceY) * scaleY);
  const int64_t toRight = x + std::llround(static_cast<double>(right - sourceX) * scaleX);
  const int64_t toBottom = y + std::llround(static_cast<double>(bottom - sourceY) * scaleY);
  if (!VisiblePart(toLeft, toTop, toRight - toLeft, toBottom - toTop, *device_)) return;

  const QRect part(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                   static_cast<int>(bottom - top));
  const QImage source = part == image.rect() ? image : image.copy(part);
  const QImage scaled =
      Scaled(source, static_cast<int>(toRight - toLeft), static_cast<int>(toBottom - toTop));
  if (scaled.isNull()) return;
  QPainter painter(device_);
  painter.drawImage(QPoint(static_cast<int>(toLeft), static_cast<int>(toTop)), scaled);
}

void Graphics::DrawRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!CanPaint() || width <= 0 || height <= 0) return;
  const int64_t penX = std::clamp(penWidth_, 0, width);
  const int64_t penY = std::clamp(penHeight_, 0, height);
  const QColor color = ToQColor(foreColor_);
  QPainter painter(device_);
  const auto band = [&](int64_t left, int64_t top, int64_t w, int64_t h) {
    if (const auto visible = VisiblePart(left, top, w, h, *device_)) {
      painter.fillRect(*visible, color);
    }
  };
  band(x, y, width, penY);                            // top
  band(x, int64_t{y} + height - penY, width, penY);   // bottom
  band(x, y, penX, height);                           // left
  band(int64_t{x} + width - penX, y, penX, height);   // right
}

void Graphics::FillRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!CanPaint()) return;
  if (const auto visible = VisiblePart(x, y, width, height, *device_)) {
    QPainter painter(device_);
    painter.fillRect(*visible, ToQColor(foreColor_));
  }
}

void Graphics::DrawString(const std::string& text, int32_t x, int32_t y, int32_t wrapWidth,
                          bool condense) {
  if (!CanPaint() || text.empty()) return;
  const QFont font = Font();
  QString line = ToQString(text);
  QPainter painter(device_);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setFont(font);
  painter.setPen(ToQColor(foreColor_));
  if (wrapWidth > 0 && condense) {
    line = QFontMetrics(font, device_).elidedText(line, Qt::ElideRight, wrapWidth);
  }
  if (wrapWidth <= 0 || condense) {
    painter.drawText(QPoint(x, y), line);
    return;
  }

  QTextLayout layout(line, font, device_);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double lineTop = 0;
  for (QTextLine textLine = layout.createLine(); textLine.isValid();
       textLine = layout.createLine()) {
    textLine.setLineWidth(wrapWidth);
    textLine.setPosition(QPointF(0, lineTop));
    lineTop += textLine.height();
  }
  layout.endLayout();
  if (layout.lineCount() == 0) return;
  // The first line's baseline stands at y, like a single line's.
  layout.draw(&painter, QPointF(x, y - layout.lineAt(0).ascent()));
}

int32_t Graphics::StringWidth(const std::string& text) const {
  if (!device_) return 0;
  return QFontMetrics(Font(), device_).horizontalAdvance(ToQString(text));
}

}  // namespace platform
