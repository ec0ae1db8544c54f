#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QImage>

#include "platform/core/Color.h"
#include "platform/core/FolderItem.h"

class QFont;
class QPaintDevice;

namespace platform {

class Picture;

// Drawing state and operations on a picture or a widget. Each call paints at once with a
// painter of its own, so it also works inside a widget's paint event; settings (colour, font,
// size, pen) stay until changed. Drawing text needs a QGuiApplication.
class Graphics {
 public:
  explicit Graphics(QPaintDevice* device);

  int32_t Width() const;
  int32_t Height() const;

  Color ForeColor() const { return foreColor_; }
  void SetForeColor(Color color) { foreColor_ = color; }
  const std::string& TextFont() const { return textFont_; }
  // A font family, or a system font name: "System" (or empty), "SmallSystem" (SystemFonts.h).
  void SetTextFont(const std::string& family) { textFont_ = family; }
  float TextSize() const { return textSize_; }
  void SetTextSize(float pixels) { textSize_ = pixels; }  // 0: the font's default size
  int32_t PenWidth() const { return penWidth_; }
  void SetPenWidth(int32_t pixels) { penWidth_ = pixels; }
  int32_t PenHeight() const { return penHeight_; }
  void SetPenHeight(int32_t pixels) { penHeight_ = pixels; }

  // Draws the source rectangle of the picture scaled smoothly into the destination rectangle.
  void DrawPicture(const Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight);
  // Outline inside the rectangle: PenWidth pixels thick left and right, PenHeight top and bottom.
  void DrawRect(int32_t x, int32_t y, int32_t width, int32_t height);
  void FillRect(int32_t x, int32_t y, int32_t width, int32_t height);
  // Text, antialiased, starting at x with its (first) baseline at y. wrapWidth 0: one line.
  // wrapWidth > 0: lines broken at words to that width, each one line spacing lower; with
  // condense, one line cut to that width with an ellipsis instead.
  void DrawString(const std::string& text, int32_t x, int32_t y, int32_t wrapWidth = 0,
                  bool condense = false);
  // The advance of the text in one line, in pixels.
  int32_t StringWidth(const std::string& text) const;

 private:
  bool CanPaint() const;
  QFont Font() const;

  QPaintDevice* device_;  // not owned
  Color foreColor_{};
  std::string textFont_ = "System";
  float textSize_ = 0;
  int32_t penWidth_ = 1;
  int32_t penHeight_ = 1;
};

// A 24-bit RGB picture held in memory.
class Picture {
 public:
  // Converted to QImage::Format_RGB32 when it is not already; transparent parts are laid on
  // white.
  explicit Picture(QImage image);
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int32_t Width() const;
  int32_t Height() const;
  // The picture's drawing surface: the same object on every call.
  platform::Graphics& Graphics();

  const QImage& Image() const { return image_; }
  QImage& Image() { return image_; }

  // A deep copy of the pixels.
  std::shared_ptr<Picture> BitmapMBS() const;
  // A copy at width x height, scaled exactly as Graphics::DrawPicture scales the whole picture
  // into a rectangle of that size: drawing the copy there shows the same pixels as drawing the
  // original. None when the size is not positive or cannot be had.
  std::shared_ptr<Picture> BitmapMBS(int32_t width, int32_t height) const;

 private:
  QImage image_;
  std::unique_ptr<platform::Graphics> graphics_;
};

// A new picture filled white; none when the size cannot be made (zero, negative, more than
// kMaxPictureSide on a side or kMaxPicturePixels in all, memory) or depth is not 24.
inline constexpr int32_t kMaxPictureSide = 32767;
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 28;
std::shared_ptr<Picture> NewPicture(int32_t width, int32_t height, int32_t depth);

// The file's picture (by content, not extension; turned as its orientation tag says), or none
// when it is missing, not a regular file, not a picture or damaged. A picture larger than a
// picture can be (kMaxPictureSide on a side, maxPixels in all) is read scaled down to the
// largest size of its shape that is within those bounds.
std::shared_ptr<Picture> OpenAsPicture(const FolderItem& file);
std::shared_ptr<Picture> OpenAsPicture(const FolderItem& file, int64_t maxPixels);
// True when the file's content starts like a picture of a known format.
bool IsPictureFileMBS(const FolderItem& file);

// Format codes of SaveAsPicture.
inline constexpr int32_t kSaveAsPNG = 150;
inline constexpr int32_t kSaveAsJPEG = 151;
inline constexpr int32_t kSaveAsBMP = 350;

// Writes the picture in the given format; the file is replaced only when the new one was
// written whole. Returns false when nothing was written (unknown format, write failure).
bool SaveAsPicture(const FolderItem& file, const Picture& picture, int32_t format);
// The same; on failure `why` says what stood in the way when it was the file itself (a folder at
// the name, a full disk...), else it is empty. A link at the name is replaced, never written
// through.
bool SaveAsPicture(const FolderItem& file, const Picture& picture, int32_t format, std::string& why);

}  // namespace platform
