// Grabbed frames are kept at the size the sheet draws them at. The saved sheet must be the
// very one drawn from whole frames: each case compares the program's sheet, pixel for pixel,
// with the sheet drawn from the whole frames of the same cells, taken from the movie anew.

#include <QPainter>

#include <filesystem>
#include <functional>
#include <string>

#include "engine_support.h"
#include "platform/graphics/Picture.h"
#include "platform/media/Movie.h"

namespace engine_test {
namespace {

// Every frame of the movie, whole, at its display size, stepping from time 1 as a run does.
std::vector<std::shared_ptr<platform::Picture>> WholeFrames(const std::filesystem::path& file) {
  std::vector<std::shared_ptr<platform::Picture>> frames;
  const auto movie = platform::OpenEditableMovie(platform::FolderItem(file));
  if (!movie) return frames;
  int32_t t = 1;
  int32_t d = 0;
  while (t >= 0) {
    frames.push_back(platform::MoviePictureFramesMBS(*movie, t));
    if (!platform::NextInterestingVideoTimeMBS(*movie, t, d)) break;
  }
  return frames;
}

int DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  if (a == b) return 0;
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  }
  return differing;
}

class KeptFramesTest : public EngineTest {};

TEST_F(KeptFramesTest, TheSheetIsTheOneDrawnFromWholeFrames) {
  // Movies of a moving test card, with detail in every pixel, so that any change in the scaling
  // shows on the sheet (tests/window/make_detailed_movies.py).
  const std::filesystem::path detailed = quorvel_test::CachedMovieSet(quorvel_test::DetailedMovieSet());
  const std::string plain = "card.avi";
  const std::string odd = "odd.avi";        // 301 x 97
  const std::string wide = "wide.mp4";      // 160 x 120, pixels twice as wide as high
  const std::string turned = "turned.mov";  // 480 x 320, shown turned by 90 degrees

  const auto background = temp.Path() / "paper.png";
  {
    QImage paper(900, 500, QImage::Format_RGB32);
    paper.fill(QColor(30, 90, 160));
    QPainter painter(&paper);
    painter.setPen(QColor(250, 200, 10));
    for (int x = 0; x < 900; x += 7) painter.drawLine(x, 0, 900 - x, 500);
    painter.end();
    ASSERT_TRUE(paper.save(QString::fromStdString(background.string())));
  }

  struct Case {
    const char* name;
    const std::string* movie;
    std::function<void(MyPrefs&)> settings;
    bool shrinks;  // the sheet draws the frames smaller than they are
  };
  const Case cases[] = {
      {"the defaults: cells a little larger than the frame", &plain, [](MyPrefs&) {}, false},
      {"10 x 10, no borders, thick outlines", &plain,
       [](MyPrefs& p) {
         p.PicsWidth = p.PicsHeight = 10;
         p.PageBorderLeft = p.PageBorderRight = p.PageBorderTop = p.PageBorderBottom = 0;
         p.GapSizeHorzontal = p.GapSizeVertical = 2;
         p.FramePicSize = 3;
       },
       true},
      {"3 x 2 on a wide page, uneven borders", &plain,
       [](MyPrefs& p) {
         p.SheetWidth = 800;
         p.SheetHeight = 300;
         p.PicsWidth = 3;
         p.PicsHeight = 2;
         p.PageBorderLeft = 7;
         p.PageBorderRight = 11;
         p.PageBorderTop = 13;
         p.PageBorderBottom = 17;
         p.FramePic = false;
       },
       true},
      {"odd sizes, no gaps", &odd,
       [](MyPrefs& p) {
         p.SheetWidth = 1234;
         p.SheetHeight = 777;
         p.PicsWidth = 7;
         p.PicsHeight = 9;
         p.GapSizeHorzontal = p.GapSizeVertical = 0;
         p.PageBorderTop = 31;
       },
       true},
      {"pixels twice as wide as high", &wide,
       [](MyPrefs& p) {
         p.SheetWidth = 1000;
         p.SheetHeight = 700;
         p.PicsWidth = 5;
         p.PicsHeight = 3;
       },
       true},
      {"a turned movie", &turned,
       [](MyPrefs& p) {
         p.SheetWidth = 640;
         p.SheetHeight = 640;
         p.PicsWidth = p.PicsHeight = 4;
         p.PageBorderLeft = p.PageBorderRight = p.PageBorderTop = p.PageBorderBottom = 9;
       },
       true},
      {"a background at its own size", &plain,
       [&background, this](MyPrefs& p) {
         p.UseBackground = true;
         p.BackgroundFile = Item(background);
         p.PicsWidth = 4;
         p.PicsHeight = 3;
       },
       true},
      {"one cell far larger than the frame", &odd,
       [](MyPrefs& p) {
         p.SheetWidth = 2000;
         p.SheetHeight = 1500;
         p.PicsWidth = p.PicsHeight = 1;
       },
       false},
      {"cells of a few pixels", &wide,
       [](MyPrefs& p) {
         p.SheetWidth = 60;
         p.SheetHeight = 50;
         p.PicsWidth = p.PicsHeight = 2;
         p.PageBorderLeft = p.PageBorderRight = p.PageBorderTop = p.PageBorderBottom = 3;
         p.GapSizeHorzontal = p.GapSizeVertical = 1;
       },
       true},
  };

  const MyPrefs defaults = *prefs;  // as at start without a preferences file
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Beside the sheets of this test, not in the shared cache.
    const auto path = Movies() / *c.movie;
    if (!std::filesystem::exists(path)) std::filesystem::copy_file(detailed / *c.movie, path);
    *prefs = defaults;
    prefs->DoOpen = false;
    SetFormat(0);
    c.settings(*prefs);

    W().LoadMovie(Item(path), true);
    const auto sheetFile = Movies() / (path.stem().string() + ".png");
    const QImage kept = ReadSheet(sheetFile);
    ASSERT_FALSE(kept.isNull()) << (desktop.messages.empty() ? "" : desktop.messages.back());
    ASSERT_NE(W().SelectedMovie, nullptr);
    const int32_t shownWidth = W().SelectedMovie->BaseMovieWidth();
    const int32_t shownHeight = W().SelectedMovie->BaseMovieHeight();

    // The cells' frames, whole: cell i shows frame (count / n) x (i - 1).
    const std::vector<std::shared_ptr<platform::Picture>> whole = WholeFrames(path);
    ASSERT_EQ(static_cast<int32_t>(whole.size()), W().SelectedMovie->FrameCount());
    const std::size_t n = W().PicFrames.size() - 2;
    for (std::size_t i = 1; i <= n; ++i) {
      const auto frame = static_cast<std::size_t>(static_cast<double>(whole.size()) /
                                                  static_cast<double>(n) *
                                                  static_cast<double>(i - 1));
      ASSERT_LT(frame, whole.size());
      const auto& keptFrame = W().PicFrames[i];
      ASSERT_NE(keptFrame, nullptr);
      if (c.shrinks) {
        EXPECT_LT(keptFrame->Width(), shownWidth) << "cell " << i;
        EXPECT_LT(keptFrame->Height(), shownHeight) << "cell " << i;
      } else {
        EXPECT_EQ(keptFrame->Width(), shownWidth) << "cell " << i;
        EXPECT_EQ(keptFrame->Height(), shownHeight) << "cell " << i;
      }
      ASSERT_EQ(whole[frame]->Width(), shownWidth);
      W().PicFrames[i] = whole[frame];
    }
    W().MakeSheetFromFrames();
    const QImage drawnWhole = ReadSheet(sheetFile);
    ASSERT_FALSE(drawnWhole.isNull());
    EXPECT_EQ(DifferingPixels(kept, drawnWhole), 0);
  }
  EXPECT_TRUE(desktop.messages.empty());
}

}  // namespace
}  // namespace engine_test
