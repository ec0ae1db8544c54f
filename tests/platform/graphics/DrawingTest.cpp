/*
 * Draws on small in-memory pictures and checks the result pixel by pixel. The usual path is to
 * make a white canvas, set colour, pen or font on its Graphics, draw, and read pixels back through
 * PixelAt. Unscaled shapes must match a computed mask exactly, whereas scaled pictures and text
 * are checked with tolerances, because smoothing and antialiasing blend colours there. Graphics
 * keeps its settings between calls, so within a test the order of setters and draw calls matters.
 */
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

#include "GraphicsTestSupport.h"
#include "platform/graphics/Picture.h"

namespace {

using platform::Color;
using platform::Picture;
using platform::RGB;
using quorvel_test::PixelAt;

const Color kWhite = RGB(255, 255, 255);
// The three channels differ in both test colours, so an exchange of red and blue changes the
// colour and fails the comparison.
const Color kRed = RGB(220, 20, 40);
const Color kBlue = RGB(30, 40, 230);

// The tolerance applies to each channel alone, so with 2 all three may be off by 2 at once.
bool Near(Color a, Color b, int tolerance) {
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance;
}

std::shared_ptr<Picture> Canvas(int width, int height) {
  auto picture = platform::NewPicture(width, height, 24);
  // ASSERT macros return without a value and cannot be used in a function that returns one, so the
  // failure is recorded here and the null pointer still goes back to the caller.
  if (!picture) ADD_FAILURE() << "no canvas";
  return picture;
}

// ---------------------------------------------------------------- pictures

TEST(NewPicture, IsWhiteRgbOfTheAskedSize) {
  const auto picture = platform::NewPicture(7, 5, 24);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 7);
  EXPECT_EQ(picture->Height(), 5);
  EXPECT_EQ(picture->Image().format(), QImage::Format_RGB32);
  for (int y = 0; y < 5; ++y) {
    // ASSERT stops at the first wrong pixel; otherwise one wrong background would report 35
    // failures.
    for (int x = 0; x < 7; ++x) ASSERT_EQ(PixelAt(*picture, x, y), kWhite) << x << "," << y;
  }
}

TEST(NewPicture, AllowsTheLargestSide) {
  // One pixel high, so that only the limit on the side is tested and the limit on the number of
  // pixels stays far away.
  const auto picture = platform::NewPicture(platform::kMaxPictureSide, 1, 24);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), platform::kMaxPictureSide);
}

struct BadSize {
  int32_t width;
  int32_t height;
  int32_t depth;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of BadSize; without
// it a failure would print the raw bytes of the struct.
void PrintTo(const BadSize& size, std::ostream* out) {
  *out << size.width << " x " << size.height << ", depth " << size.depth;
}

class NewPictureRefuses : public ::testing::TestWithParam<BadSize> {};

TEST_P(NewPictureRefuses, GivesNone) {
  const BadSize size = GetParam();
  EXPECT_EQ(platform::NewPicture(size.width, size.height, size.depth), nullptr);
}

// Each side is tried at zero, below zero and at 32768 while the other values are acceptable, so a
// missing check on one side shows up alone. 30000 x 30000 has both sides below 32768, yet makes
// 900 million pixels, so only the bound on the total can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Sizes, NewPictureRefuses,
    ::testing::Values(BadSize{0, 10, 24}, BadSize{10, 0, 24}, BadSize{0, 0, 24},
                      BadSize{-1, 10, 24}, BadSize{10, -1, 24}, BadSize{-1, -1, 24},
                      BadSize{32768, 1, 24}, BadSize{1, 32768, 24},
                      BadSize{30000, 30000, 24},  // more pixels than a picture may hold
                      BadSize{10, 10, 32}, BadSize{10, 10, 0}));

TEST(Picture, GraphicsIsTheSameSurfaceEveryTime) {
  const auto picture = Canvas(4, 4);
  // Every line fetches Graphics() anew. If it handed out a fresh object each time, the colour and
  // pen set here would be lost before they are read.
  picture->Graphics().SetForeColor(kRed);
  picture->Graphics().SetPenWidth(3);
  EXPECT_EQ(&picture->Graphics(), &picture->Graphics());
  EXPECT_EQ(picture->Graphics().ForeColor(), kRed);
  EXPECT_EQ(picture->Graphics().PenWidth(), 3);
}

TEST(Picture, BitmapCopyIsIndependentOfTheOriginal) {
  const auto original = Canvas(6, 4);
  original->Graphics().SetForeColor(kRed);
  // Columns 0 to 2 turn red and 3 to 5 stay white, so the copy can be checked at one pixel of each
  // kind.
  original->Graphics().FillRect(0, 0, 3, 4);

  const auto copy = original->BitmapMBS();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy.get(), original.get());
  EXPECT_EQ(copy->Width(), 6);
  EXPECT_EQ(copy->Height(), 4);
  EXPECT_EQ(PixelAt(*copy, 1, 1), kRed);
  EXPECT_EQ(PixelAt(*copy, 4, 1), kWhite);

  // The painting has to come after the copy is made: QImage shares pixel data until someone
  // writes, so only a later write shows whether the two are separate. If they were not, (1,1) and
  // (4,1) of the copy would turn blue here.
  original->Graphics().SetForeColor(kBlue);
  original->Graphics().FillRect(0, 0, 6, 4);
  copy->Graphics().SetForeColor(kBlue);
  copy->Graphics().FillRect(5, 3, 1, 1);
  EXPECT_EQ(PixelAt(*copy, 1, 1), kRed);
  EXPECT_EQ(PixelAt(*copy, 4, 1), kWhite);
  EXPECT_EQ(PixelAt(*original, 1, 1), kBlue);
}

TEST(Picture, ImageWithAlphaIsLaidOnWhite) {
  QImage image(2, 1, QImage::Format_ARGB32);
  // Its colour channels are black, so merely dropping the alpha would give black; only blending
  // over white gives the expected white.
  image.setPixel(0, 0, qRgba(0, 0, 0, 0));      // transparent
  image.setPixel(1, 0, qRgba(10, 200, 30, 255));  // opaque
  const Picture picture(image);
  EXPECT_EQ(picture.Image().format(), QImage::Format_RGB32);
  EXPECT_EQ(PixelAt(picture, 0, 0), kWhite);
  EXPECT_EQ(PixelAt(picture, 1, 0), RGB(10, 200, 30));
}

// ---------------------------------------------------------------- outlines and fills

struct RectCase {
  // Also becomes the last part of the test's name, so it has to be unique and free of blanks and
  // punctuation.
  const char* name;
  int x, y, width, height;
  int penWidth, penHeight;
};

void PrintTo(const RectCase& c, std::ostream* out) { *out << c.name; }

class DrawRect : public ::testing::TestWithParam<RectCase> {};

// The outline lies inside the rectangle: penWidth columns at each side, penHeight rows at the
// top and the bottom, in the fore colour exactly; every other pixel stays white.
TEST_P(DrawRect, PaintsExactlyTheOutlineInside) {
  const RectCase c = GetParam();
  const auto picture = Canvas(20, 14);
  auto& g = picture->Graphics();
  g.SetForeColor(kRed);
  g.SetPenWidth(c.penWidth);
  g.SetPenHeight(c.penHeight);
  g.DrawRect(c.x, c.y, c.width, c.height);

  for (int py = 0; py < 14; ++py) {
    for (int px = 0; px < 20; ++px) {
      const bool inside = px >= c.x && px < c.x + c.width && py >= c.y && py < c.y + c.height;
      // For Pen1, at 3, 2 with size 10 x 7, this selects columns 3 and 12 and rows 2 and 8. When
      // the pen is thick the two sides overlap: width 5 with pen 3 gives columns 3 to 5 and 5 to
      // 7, so the whole rectangle is filled. With pen 0 none of the four conditions can hold
      // inside the rectangle.
      const bool outline = inside && (px < c.x + c.penWidth || px >= c.x + c.width - c.penWidth ||
                                      py < c.y + c.penHeight || py >= c.y + c.height - c.penHeight);
      ASSERT_EQ(PixelAt(*picture, px, py), outline ? kRed : kWhite) << "pixel " << px << "," << py;
    }
  }
}

// Two cases test clipping on the 20 x 14 canvas. PartlyOffThePicture keeps only its right side at
// column 5 and its bottom at row 4. ReachesTheFarEdges ends exactly on the last column 19 and the
// last row 13, where an outline one pixel too large would be cut off unnoticed on the far side but
// show on the inner one.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawRect,
    ::testing::Values(RectCase{"Pen1", 3, 2, 10, 7, 1, 1}, RectCase{"Pen3", 3, 2, 12, 10, 3, 3},
                      RectCase{"Pen1OnePixelRect", 4, 4, 1, 1, 1, 1},
                      RectCase{"Pen3FillsASmallRect", 3, 2, 5, 4, 3, 3},
                      RectCase{"WidthAndHeightDiffer", 1, 1, 9, 6, 2, 1},
                      RectCase{"PartlyOffThePicture", -2, -1, 8, 6, 1, 1},
                      RectCase{"ReachesTheFarEdges", 15, 9, 5, 5, 2, 2},
                      RectCase{"Pen0DrawsNothing", 2, 2, 6, 6, 0, 0},
                      RectCase{"EmptyRectDrawsNothing", 2, 2, 0, 5, 1, 1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FillRect, PaintsExactlyTheRectangle) {
  const auto picture = Canvas(12, 10);
  auto& g = picture->Graphics();
  g.SetForeColor(kBlue);
  g.FillRect(3, 2, 5, 4);
  g.FillRect(1, 1, 0, 3);   // empty
  // A negative width is not mirrored to the left; if it were, column 0 would turn blue.
  g.FillRect(1, 1, -2, 3);  // empty
  for (int py = 0; py < 10; ++py) {
    for (int px = 0; px < 12; ++px) {
      // Start plus size is exclusive: columns 3 to 7 and rows 2 to 5.
      const bool inside = px >= 3 && px < 8 && py >= 2 && py < 6;
      ASSERT_EQ(PixelAt(*picture, px, py), inside ? kBlue : kWhite) << px << "," << py;
    }
  }
}

// The colour swatch's drawing: a black frame one pixel wide round the colour, on a device that
// is not a Picture (as a widget would be).
TEST(FillRect, WorksOnAnyPaintDevice) {
  QImage device(6, 5, QImage::Format_ARGB32_Premultiplied);
  device.fill(Qt::white);
  platform::Graphics g(&device);
  EXPECT_EQ(g.Width(), 6);
  EXPECT_EQ(g.Height(), 5);
  g.SetForeColor(RGB(0, 0, 0));
  g.FillRect(0, 0, 6, 5);
  g.SetForeColor(kRed);
  // The colour goes over the black, one pixel in from each edge, and what remains visible is the
  // frame. In the other order the black would cover everything.
  g.FillRect(1, 1, 4, 3);
  // The pixels are read while g still exists, so both fills must have reached the device by now
  // and not wait for the destructor.
  for (int py = 0; py < 5; ++py) {
    for (int px = 0; px < 6; ++px) {
      const bool border = px == 0 || px == 5 || py == 0 || py == 4;
      // qRgb sets alpha to 255 and pixel() returns alpha too, so this also checks that the fills
      // are opaque.
      const QRgb expected = border ? qRgb(0, 0, 0) : qRgb(kRed.red, kRed.green, kRed.blue);
      ASSERT_EQ(device.pixel(px, py), expected) << px << "," << py;
    }
  }
}

// ---------------------------------------------------------------- pictures drawn scaled

class DrawPicture : public ::testing::Test {
 protected:
  // Left half red, right half blue.
  static std::shared_ptr<Picture> TwoColours(int width, int height) {
    auto picture = platform::NewPicture(width, height, 24);
    picture->Graphics().SetForeColor(kRed);
    picture->Graphics().FillRect(0, 0, width / 2, height);
    picture->Graphics().SetForeColor(kBlue);
    // The right half takes the odd column when the width is uneven, so no column stays white.
    picture->Graphics().FillRect(width / 2, 0, width - width / 2, height);
    return picture;
  }

  // Every pixel outside the rectangle is white; inside, red left of the middle and blue right
  // of it, except within `blend` pixels of the middle, where the scaling mixes them.
  static void ExpectHalves(const Picture& canvas, int x, int y, int width, int height,
                           int blend) {
    // The columns from middle - blend up to, but not including, middle + blend are not checked at
    // all. For x 10, width 40 and blend 2 the middle is 30 and columns 28 to 31 are left out.
    const int middle = x + width / 2;
    for (int py = 0; py < canvas.Height(); ++py) {
      for (int px = 0; px < canvas.Width(); ++px) {
        const Color pixel = PixelAt(canvas, px, py);
        const bool inside = px >= x && px < x + width && py >= y && py < y + height;
        if (!inside) {
          // Exact, unlike the checks inside: smoothing must not spill a tint over the edge of the
          // destination.
          ASSERT_EQ(pixel, kWhite) << "outside at " << px << "," << py;
        } else if (px < middle - blend) {
          ASSERT_TRUE(Near(pixel, kRed, 2)) << "left half at " << px << "," << py;
        } else if (px >= middle + blend) {
          ASSERT_TRUE(Near(pixel, kBlue, 2)) << "right half at " << px << "," << py;
        }
      }
    }
  }
};

TEST_F(DrawPicture, EnlargesIntoTheRectangle) {
  const auto source = TwoColours(20, 10);
  const auto canvas = Canvas(60, 30);
  // The destination rectangle comes first, then the source rectangle. The scale is 2 across and
  // 1.6 down, so the two directions have to be scaled independently.
  canvas->Graphics().DrawPicture(*source, 10, 5, 40, 16, 0, 0, 20, 10);
  ExpectHalves(*canvas, 10, 5, 40, 16, 2);
}

TEST_F(DrawPicture, ShrinksIntoTheRectangle) {
  const auto source = TwoColours(200, 100);
  const auto canvas = Canvas(40, 20);
  // Ten source columns fall on one destination column, and the colour border at source column 100
  // lands exactly between columns 14 and 15 of the canvas.
  canvas->Graphics().DrawPicture(*source, 5, 4, 20, 10, 0, 0, 200, 100);
  ExpectHalves(*canvas, 5, 4, 20, 10, 1);
}

TEST_F(DrawPicture, ScalesSmoothly) {
  const auto source = TwoColours(2, 1);
  const auto canvas = Canvas(40, 4);
  // Each source pixel is stretched over twenty columns. Picking the nearest pixel would give
  // twenty red and twenty blue columns and no mixed one, which the count below rules out.
  canvas->Graphics().DrawPicture(*source, 0, 0, 40, 4, 0, 0, 2, 1);
  // Between the red and the blue end the colours blend instead of jumping at one column.
  int mixed = 0;
  for (int px = 0; px < 40; ++px) {
    const Color pixel = PixelAt(*canvas, px, 2);
    if (!Near(pixel, kRed, 8) && !Near(pixel, kBlue, 8)) ++mixed;
  }
  EXPECT_GE(mixed, 4);
  // The outer columns must keep the pure colours, so the smoothing may not draw in white from
  // beyond the edge of the source.
  EXPECT_TRUE(Near(PixelAt(*canvas, 0, 2), kRed, 2));
  EXPECT_TRUE(Near(PixelAt(*canvas, 39, 2), kBlue, 2));
}

TEST_F(DrawPicture, DrawsOnlyTheSourceRectangle) {
  const auto source = TwoColours(20, 10);
  const auto canvas = Canvas(12, 12);
  canvas->Graphics().DrawPicture(*source, 2, 2, 8, 8, 10, 0, 10, 10);  // the blue half
  for (int py = 0; py < 12; ++py) {
    for (int px = 0; px < 12; ++px) {
      const bool inside = px >= 2 && px < 10 && py >= 2 && py < 10;
      // The comparison is exact although ten source columns shrink to eight: the red column just
      // left of the source rectangle must not be smoothed into the first blue one.
      ASSERT_EQ(PixelAt(*canvas, px, py), inside ? kBlue : kWhite) << px << "," << py;
    }
  }
}

// A source rectangle reaching past the picture draws the part that exists where the whole
// rectangle would have put it, and leaves the rest of the destination alone.
TEST_F(DrawPicture, SourceBeyondThePictureLeavesItsShareEmpty) {
  auto source = platform::NewPicture(10, 10, 24);
  source->Graphics().SetForeColor(kBlue);
  source->Graphics().FillRect(0, 0, 10, 10);
  const auto canvas = Canvas(40, 20);
  // The source runs from column -10 to 9 and is doubled in size. Its first ten columns do not
  // exist and would cover canvas columns 0 to 19; the real ones land on 20 to 39.
  canvas->Graphics().DrawPicture(*source, 0, 0, 40, 20, -10, 0, 20, 10);
  for (int py = 0; py < 20; ++py) {
    for (int px = 0; px < 40; ++px) {
      ASSERT_EQ(PixelAt(*canvas, px, py), px >= 20 ? kBlue : kWhite) << px << "," << py;
    }
  }
}

TEST_F(DrawPicture, EmptyRectanglesDrawNothing) {
  const auto source = TwoColours(20, 10);
  const auto canvas = Canvas(30, 30);
  auto& g = canvas->Graphics();
  // Each call has a single reason to draw nothing: no destination width, a negative destination
  // height, no source width (which leaves no scale to compute), and a source that starts at column
  // 25 of a picture 20 wide.
  g.DrawPicture(*source, 2, 2, 0, 10, 0, 0, 20, 10);
  g.DrawPicture(*source, 2, 2, 10, -1, 0, 0, 20, 10);
  g.DrawPicture(*source, 2, 2, 10, 10, 0, 0, 0, 10);
  g.DrawPicture(*source, 2, 2, 10, 10, 25, 0, 10, 10);  // wholly beside the picture
  for (int py = 0; py < 30; ++py) {
    for (int px = 0; px < 30; ++px) ASSERT_EQ(PixelAt(*canvas, px, py), kWhite);
  }
}

// ---------------------------------------------------------------- text

struct Ink {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < left when none
  bool Any() const { return right >= left; }
};

// Where the text's pixels differ from white.
Ink FindInk(const Picture& picture) {
  Ink ink;
  // The minimums start past the far edge so that the first inked pixel replaces them. On a picture
  // without ink left stays at the width and right at -1, which is what Any() tests.
  ink.left = picture.Width();
  ink.top = picture.Height();
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      // Even the faintest antialiased pixel counts as ink, so the tests on these bounds allow a
      // few pixels of slack.
      if (PixelAt(picture, x, y) == kWhite) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

class DrawString : public ::testing::Test {
 protected:
  static constexpr int kX = 20;
  static constexpr int kBaseline = 60;
  static constexpr int kSize = 30;

  // GoogleTest runs this on a new fixture before each test, so ink and font changes of one test
  // never reach another.
  void SetUp() override {
    canvas_ = Canvas(300, 100);
    auto& g = canvas_->Graphics();
    g.SetForeColor(kRed);
    g.SetTextFont("Arial");
    g.SetTextSize(kSize);
  }

  std::shared_ptr<Picture> canvas_;
};

TEST_F(DrawString, CapitalsStandOnTheBaselineFromX) {
  canvas_->Graphics().DrawString("ABC", kX, kBaseline, 0, false);
  const Ink ink = FindInk(*canvas_);
  ASSERT_TRUE(ink.Any());
  // The bounds are inclusive, so the lowest ink row has to be 58, 59 or 60.
  EXPECT_LE(ink.bottom, kBaseline) << "ink below the baseline";
  EXPECT_GE(ink.bottom, kBaseline - 2) << "the letters do not reach the baseline";
  EXPECT_GE(ink.left, kX);
  EXPECT_LE(ink.left, kX + 3);
  // Capitals are about 0.7 of the pixel size tall.
  const int capHeight = kBaseline - ink.top;
  // In whole numbers the height must lie between 18 and 25 pixels for size 30.
  EXPECT_GE(capHeight, kSize * 6 / 10);
  EXPECT_LE(capHeight, kSize * 85 / 100);
}

TEST_F(DrawString, DescenderReachesBelowTheBaseline) {
  canvas_->Graphics().DrawString("Ag", kX, kBaseline, 0, false);
  const Ink ink = FindInk(*canvas_);
  ASSERT_TRUE(ink.Any());
  // The tail of the g has to end between rows 63 and 70. Together with the test on capitals this
  // fixes y as the baseline, not the top or bottom of the text's box.
  EXPECT_GE(ink.bottom, kBaseline + kSize / 10);
  EXPECT_LE(ink.bottom, kBaseline + kSize / 3);
}

TEST_F(DrawString, InkIsTheForeColourWithAntialiasedEdges) {
  canvas_->Graphics().DrawString("ABC", kX, kBaseline, 0, false);
  bool solid = false;
  bool blended = false;
  for (int y = 0; y < canvas_->Height(); ++y) {
    for (int x = 0; x < canvas_->Width(); ++x) {
      const Color pixel = PixelAt(*canvas_, x, y);
      // Only the inside of a stroke has the exact fore colour; what is neither red nor white is an
      // edge. Drawing without antialiasing would leave blended false.
      if (pixel == kRed) solid = true;
      else if (pixel != kWhite) blended = true;
    }
  }
  EXPECT_TRUE(solid);
  EXPECT_TRUE(blended);
}

TEST_F(DrawString, ArialIsDrawnWithItsMetricTwin) {
  auto& g = canvas_->Graphics();
  const std::string text = "Holiday 2024.mov";
  // Measured before the font changes, because Graphics holds one current font and StringWidth uses
  // it.
  const int32_t arial = g.StringWidth(text);
  g.SetTextFont("Liberation Sans");
  EXPECT_EQ(arial, g.StringWidth(text));
  g.SetTextSize(kSize * 2);
  // Twice the size gives twice the width only up to rounding, hence the 2 pixels of slack.
  EXPECT_NEAR(g.StringWidth(text), arial * 2, 2);
}

TEST_F(DrawString, SystemFontsDraw) {
  for (const char* family : {"System", "SmallSystem"}) {
    // Each family gets its own canvas; on a shared one the ink of the first would satisfy the
    // check for the second.
    const auto canvas = Canvas(200, 60);
    auto& g = canvas->Graphics();
    g.SetForeColor(RGB(0, 0, 0));
    g.SetTextFont(family);
    // A size of 0 still has to give visible text, so it cannot be taken as a height of zero
    // pixels.
    g.SetTextSize(0);
    g.DrawString("Make Sheet", 5, 40);
    EXPECT_TRUE(FindInk(*canvas).Any()) << family;
  }
}

TEST_F(DrawString, SmallSystemIsTheSmallerSystemFontAndTheEmptyNameIsSystem) {
  auto& g = canvas_->Graphics();
  const std::string text = "Make Sheet";
  g.SetTextSize(0);
  g.SetTextFont("System");
  const int32_t system = g.StringWidth(text);
  g.SetTextFont("");
  EXPECT_EQ(g.StringWidth(text), system);
  g.SetTextFont("SmallSystem");
  // Only the order of the widths is checked, since the system fonts and their sizes depend on the
  // machine.
  EXPECT_LT(g.StringWidth(text), system);
}

TEST_F(DrawString, WrapWidthBreaksIntoLines) {
  auto& g = canvas_->Graphics();
  // Wide enough for "one two" but not for a third word, so a break has to follow.
  const int32_t wrap = g.StringWidth("one two") + 2;
  g.DrawString("one two three four", kX, kBaseline - kSize, wrap, false);
  const Ink ink = FindInk(*canvas_);
  ASSERT_TRUE(ink.Any());
  EXPECT_LE(ink.right, kX + wrap);
  EXPECT_GE(ink.top, kBaseline - 2 * kSize);
  // The first line has its baseline at row 30 and its letters have no tails, so ink below row 45
  // can only come from a further line.
  EXPECT_GT(ink.bottom, kBaseline - kSize / 2) << "no second line";
}

TEST_F(DrawString, CondenseCutsToOneLine) {
  auto& g = canvas_->Graphics();
  const int32_t wrap = 80;
  // If the caption fitted into the width, nothing would have to be cut and the checks below would
  // prove nothing.
  ASSERT_GT(g.StringWidth("a long caption of a movie"), wrap);
  g.DrawString("a long caption of a movie", kX, kBaseline, wrap, true);
  const Ink ink = FindInk(*canvas_);
  ASSERT_TRUE(ink.Any());
  EXPECT_LE(ink.right, kX + wrap);
  // Row 70 leaves room for the tail of the g, but not for a second line, whose baseline would be
  // about a text height lower.
  EXPECT_LE(ink.bottom, kBaseline + kSize / 3);
}

}  // namespace
