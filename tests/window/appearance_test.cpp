// What the user sees of the window's own drawing: the menus' separators, the About page's
// pictures and the group boxes' frames, checked on the pixels of the grabbed widgets.

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QPixmap>

#include "controls_support.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Menu.h"

namespace {

using controls_test::W;
using controls_test::WindowTest;

using AppearanceTest = WindowTest;

QImage Grab(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QWidget* Widget(const char* name) { return W().Control<platform::RectControl>(name).Widget(); }

void ShowPage(int32_t page) {
  W().Control<platform::PagePanel>("PagePanel1").SetValue(page);
  QCoreApplication::processEvents();
}

// A separator is a line only: every column of its row is either one colour from top to bottom
// (the menu's ground or margin) or the same line as the row's middle column. A character at
// the left edge breaks that.
TEST_F(AppearanceTest, MenuSeparatorsAreALineOnly) {
  Open();
  QMenu* menu = W().EditMenu()->Menu();
  ASSERT_NE(menu, nullptr);
  menu->ensurePolished();
  menu->adjustSize();
  const QImage image = Grab(menu);
  int separators = 0;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) continue;
    ++separators;
    const QRect row = menu->actionGeometry(action);
    ASSERT_FALSE(row.isEmpty());
    const int middle = row.center().x();
    bool lineSeen = false;
    for (int x = row.left(); x <= row.right(); ++x) {
      bool groundOnly = true;
      bool sameAsMiddle = true;
      for (int y = row.top(); y <= row.bottom(); ++y) {
        groundOnly = groundOnly && image.pixel(x, y) == image.pixel(x, row.top());
        sameAsMiddle = sameAsMiddle && image.pixel(x, y) == image.pixel(middle, y);
      }
      lineSeen = lineSeen || !groundOnly;
      EXPECT_TRUE(groundOnly || sameAsMiddle) << "separator at y " << row.top() << ", column " << x;
    }
    EXPECT_TRUE(lineSeen) << "the separator draws its line";
  }
  EXPECT_EQ(separators, 2);
}

// The product pictures lie on the group's own ground: the canvases' column beyond the
// 128-pixel picture, and the whole canvas when there is no picture, show the group's fill.
TEST_F(AppearanceTest, TheProductPicturesLieOnTheGroupsGround) {
  Open();
  ShowPage(0);
  QWidget* group = Widget("GroupBox8");
  for (const bool withPicture : {true, false}) {
    SCOPED_TRACE(withPicture ? "with the picture" : "without a picture");
    if (!withPicture) {
      for (const char* name : {"Canvas4", "Canvas5"}) {
        W().Control<platform::Canvas>(name).SetBackdrop(nullptr);
      }
    }
    const QImage image = Grab(group);
    const QRgb ground = image.pixel(10, image.height() - 10);  // inside the frame, no control
    for (const char* name : {"Canvas4", "Canvas5"}) {
      SCOPED_TRACE(name);
      const auto& canvas = W().Control<platform::Canvas>(name);
      const QRect r = canvas.Widget()->geometry();
      ASSERT_EQ(r.width(), 129);
      const auto picture = canvas.Backdrop();
      const int pictureWidth = picture ? picture->Width() : 0;
      int wrong = 0;
      for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
          const int px = x - r.left();
          const int py = y - r.top();
          const QRgb expected = px < pictureWidth && picture && py < picture->Height()
                                    ? picture->Image().pixel(px, py)
                                    : ground;
          wrong += image.pixel(x, y) != expected ? 1 : 0;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// Every group's frame lies on its rectangle: its outer line is the rectangle's first and last
// row and column, with the parent's ground just outside.
TEST_F(AppearanceTest, GroupFramesLieOnTheirRectangles) {
  Open();
  int groups = 0;
  for (const int32_t page : {0, 1}) {
    ShowPage(page);
    for (QGroupBox* box : W().findChildren<QGroupBox*>()) {
      if (!box->isVisible()) continue;
      ++groups;
      SCOPED_TRACE(box->objectName().toStdString() + " at " + std::to_string(box->x()) + ", " +
                   std::to_string(box->y()));
      const QImage image = Grab(box->parentWidget());
      const QRect r = box->geometry();
      const QRgb line = image.pixel(r.left() + 3, r.top());
      const QRgb inside = image.pixel(r.left() + 3, r.top() + 3);
      EXPECT_NE(line, inside);
      // Top, left, bottom and right, near the corners where no control stands.
      EXPECT_EQ(image.pixel(r.left(), r.top() + 3), line);
      EXPECT_EQ(image.pixel(r.right() - 3, r.bottom()), line);
      EXPECT_EQ(image.pixel(r.right(), r.bottom() - 3), line);
      EXPECT_EQ(image.pixel(r.left() + 1, r.top() + 3), inside);
      EXPECT_EQ(image.pixel(r.left() + 3, r.top() + 1), inside);
      if (r.top() > 0) {
        EXPECT_NE(image.pixel(r.left() + 3, r.top() - 1), line);
      }
      if (r.left() > 0) {
        EXPECT_NE(image.pixel(r.left() - 1, r.top() + 3), line);
      }
    }
  }
  EXPECT_EQ(groups, 9);
}

}  // namespace
