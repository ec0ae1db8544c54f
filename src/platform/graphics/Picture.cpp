#include "platform/graphics/Picture.h"

#include <QPainter>

namespace platform {

namespace {

QImage Opaque(QImage image) {
  if (image.isNull() || image.format() == QImage::Format_RGB32) return image;
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
  // A plain conversion would keep whatever colour the transparent pixels happen to hold.
  QImage page(image.size(), QImage::Format_RGB32);
  if (page.isNull()) return page;
  page.fill(Qt::white);
  QPainter painter(&page);
  painter.drawImage(0, 0, image);
  return page;
}

}  // namespace

Picture::Picture(QImage image)
    : image_(Opaque(std::move(image))), graphics_(std::make_unique<platform::Graphics>(&image_)) {}

int32_t Picture::Width() const { return image_.width(); }

int32_t Picture::Height() const { return image_.height(); }

platform::Graphics& Picture::Graphics() { return *graphics_; }

std::shared_ptr<Picture> Picture::BitmapMBS() const {
  // QImage shares its pixels until either side is written (painting or bits() detaches), so
  // the copy behaves as a deep one without copying a frame that is never drawn on.
  return std::make_shared<Picture>(image_);
}

std::shared_ptr<Picture> NewPicture(int32_t width, int32_t height, int32_t depth) {
  if (depth != 24 || width <= 0 || height <= 0 || width > kMaxPictureSide ||
      height > kMaxPictureSide || int64_t{width} * height > kMaxPicturePixels) {
    return nullptr;
  }
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return nullptr;
  image.fill(Qt::white);
  return std::make_shared<Picture>(std::move(image));
}

}  // namespace platform
