// Frame grabbing: which frame each cell takes, the time texts, and how a run ends.

#include <cmath>
#include <fstream>

#include "engine_support.h"
#include "platform/media/Movie.h"

namespace engine_test {
namespace {

// A lossless movie whose index comes before its frames, so a damaged end leaves it listed.
quorvel_test::MovieRecipe FastStart(const std::string& name) {
  quorvel_test::MovieRecipe recipe = quorvel_test::RecipeOf(Fixture::PngMov);
  recipe.fileName = name;
  recipe.outputArguments = {"-c:v", "png", "-movflags", "+faststart"};
  return recipe;
}

std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FrameGrabTest : public EngineTest {
 protected:
  // The frames the sheet shows, by cell, after loading the movie with the flag.
  std::vector<int> SheetFrames(const std::shared_ptr<platform::FolderItem>& movie) {
    W().LoadMovie(movie, true);
    const auto sheet = movie->Path().parent_path() / (movie->Path().stem().string() + ".png");
    return SmallSheetFrames(ReadSheet(sheet));
  }
  std::vector<std::string> Times() const {
    return {W().FrameTime.begin() + 1, W().FrameTime.end() - 1};
  }
};

// Cell i takes the frame trunc(count / cells * (i - 1)) steps after time 1; with 40 frames and
// 6 cells: 0, 6.67, 13.3, 20, 26.7, 33.3. Each frame's colour names it.
TEST_F(FrameGrabTest, EveryCellShowsTheFrameItsTargetNames) {
  const Fixture fixtures[] = {Fixture::Ffv1Avi,     Fixture::PngMov,      Fixture::QtrleMov,
                              Fixture::H264Mov,     Fixture::H264Mp4,     Fixture::Mpeg1Mpg,
                              Fixture::StartAt7Mp4, Fixture::Scale600Mov, Fixture::VariableMov};
  UseSmallSheet();
  for (const Fixture fixture : fixtures) {
    const auto movie = Movie(fixture);
    SCOPED_TRACE(movie->Name());
    EXPECT_EQ(SheetFrames(movie), (std::vector<int>{0, 6, 13, 20, 26, 33}));
    EXPECT_EQ(W().PicFrames.size(), 8u) << "cells 1 to 6 and the two unused ends";
    EXPECT_EQ(W().PicFrames.front(), nullptr);
    EXPECT_EQ(W().PicFrames.back(), nullptr);
  }
  EXPECT_TRUE(desktop.messages.empty());
}

// Turned and anamorphic movies are drawn at their display size: 48 x 64 frames limited by the
// cell height (72 x 96 drawn), 128 x 48 ones by the width (128 x 48 drawn).
TEST_F(FrameGrabTest, DisplaySizeShapesTheCells) {
  struct Case {
    Fixture fixture;
    int fw, fh;
  };
  UseSmallSheet();
  for (const Case& c : {Case{Fixture::RotatedMov, 72, 96}, Case{Fixture::AnamorphicMp4, 128, 48}}) {
    const auto movie = Movie(c.fixture);
    SCOPED_TRACE(movie->Name());
    W().LoadMovie(movie, true);
    const QImage sheet = ReadSheet(Movies() / (movie->Path().stem().string() + ".png"));
    ASSERT_FALSE(sheet.isNull());
    std::vector<int> frames;
    for (int r = 0; r < 2; ++r) {
      for (int col = 0; col < 3; ++col) {
        const int x = 10 + (c.fw + 10) * col;
        const int y = 10 + (c.fh + 10) * r;
        frames.push_back(FrameAt(sheet, x + c.fw / 2, y + c.fh / 2));
        // The frame fills its rectangle and no more.
        EXPECT_EQ(FrameAt(sheet, x + 1, y + 1), frames.back());
        EXPECT_EQ(FrameAt(sheet, x + c.fw - 2, y + c.fh - 2), frames.back());
        EXPECT_EQ(Pixel(sheet, x + c.fw + 1, y + c.fh / 2), platform::RGB(255, 255, 255));
        EXPECT_EQ(Pixel(sheet, x + c.fw / 2, y + c.fh + 1), platform::RGB(255, 255, 255));
      }
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 6, 13, 20, 26, 33}));
  }
}

TEST_F(FrameGrabTest, TimeTextsGiveTheWholeSecondsOfEachFrame) {
  UseSmallSheet();
  prefs->PicsWidth = 2;  // 4 cells: frames 0, 10, 20, 30 at 10 per second
  W().LoadMovie(Movie(Fixture::Scale600Mov), true);
  ASSERT_NE(W().SelectedMovie, nullptr);
  EXPECT_EQ(W().SelectedMovie->TimeScale(), 600);
  EXPECT_EQ(W().SelectedMovie->TimeValue(), 1800) << "the last cell's frame";
  EXPECT_EQ(Times(), (std::vector<std::string>{"00:00:00", "00:00:01", "00:00:02", "00:00:03"}));

  // Irregular frame times: the text follows the frame's own time.
  prefs->PicsWidth = 3;
  W().LoadMovie(Movie(Fixture::VariableMov), true);
  std::vector<std::string> expected;
  const std::vector<int> tenths = quorvel_test::VariableFrameTenths();
  for (const int frame : {0, 6, 13, 20, 26, 33}) {
    expected.push_back(W().GetTime(tenths[static_cast<std::size_t>(frame)] / 10));
  }
  EXPECT_EQ(Times(), expected);
  EXPECT_EQ(Times().back(), "00:00:06");

  // A stream that starts late counts from its first frame.
  W().LoadMovie(Movie(Fixture::StartAt7Mp4), true);
  EXPECT_EQ(Times(), (std::vector<std::string>{"00:00:00", "00:00:00", "00:00:01", "00:00:02",
                                               "00:00:02", "00:00:03"}));
}

TEST_F(FrameGrabTest, GetTimeShowsHoursMinutesAndSecondsOfOneDay) {
  struct Case {
    int32_t seconds;
    const char* text;
  };
  const Case cases[] = {{0, "00:00:00"},         {3, "00:00:03"},          {59, "00:00:59"},
                        {60, "00:01:00"},        {3725, "01:02:05"},       {86399, "23:59:59"},
                        {86400, "00:00:00"},     {3725 + 86400, "01:02:05"}, {INT32_MAX, "03:14:07"}};
  for (const Case& c : cases) EXPECT_EQ(W().GetTime(c.seconds), c.text) << c.seconds;

  const Case units[] = {{0, "00:00:00"}, {599, "00:00:00"}, {1800, "00:00:03"},
                        {3725 * 600, "01:02:05"}, {-600, "23:59:59"}};
  for (const Case& c : units) EXPECT_EQ(W().GetTime1(c.seconds), c.text) << c.seconds;
}

TEST_F(FrameGrabTest, GridsOfOneCellAndOfMoreCellsThanFrames) {
  UseSmallSheet();
  // One cell: the movie at time 1, no step.
  prefs->PicsWidth = prefs->PicsHeight = 1;
  W().LoadMovie(Movie(Fixture::H264Mp4), true);
  ASSERT_EQ(W().PicFrames.size(), 3u);
  const QImage& only = W().PicFrames[1]->Image();
  EXPECT_EQ(FrameAt(only, only.width() / 2, only.height() / 2), 0);

  // Five frames in six cells: 5/6 * (i - 1) gives 0, 0, 1, 2, 3, 4.
  prefs->PicsWidth = 3;
  prefs->PicsHeight = 2;
  quorvel_test::MovieRecipe five = quorvel_test::RecipeOf(Fixture::PngMov);
  five.frames = 5;
  quorvel_test::MakeMovie(five, Movies() / "five.mov");
  EXPECT_EQ(SheetFrames(Item(Movies() / "five.mov")), (std::vector<int>{0, 0, 1, 2, 3, 4}));

  // A frame count of 0 in the list: every cell shows the movie at time 1.
  W().LoadMovie(Movie(Fixture::PngMov), true);
  List().SetCell(0, 3, "0");
  W().Control<platform::PushButton>("MakeSheet").Push();
  EXPECT_EQ(SmallSheetFrames(ReadSheet(Movies() / "png.png")), (std::vector<int>(6, 0)));
  EXPECT_TRUE(desktop.messages.empty());
}

// A grid without cells still makes its sheet, without pictures; a negative count of cells, or
// one beyond 32 bits, counts as none.
TEST_F(FrameGrabTest, GridsWithoutCellsMakeASheetWithoutPictures) {
  struct Case {
    int32_t width, height;
    std::size_t arrays;  // the frame arrays' length after the run
  };
  const Case cases[] = {{0, 2, 2},  {3, 0, 2},           {-3, 2, 2},
                        {3, -2, 2}, {-3, -2, 8},         {100000, 100000, 2},
                        {INT32_MIN, 2, 2}};
  UseSmallSheet();
  prefs->AddFilename = true;
  prefs->FileNameFontColor = platform::RGB(0, 0, 255);
  prefs->FileNameSize = 24;
  prefs->PageBorderTop = 100;  // the caption's baseline at 76
  const auto movie = Movie(Fixture::PngMov);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::filesystem::remove(Movies() / "png.png");
    prefs->PicsWidth = c.width;
    prefs->PicsHeight = c.height;
    W().LoadMovie(movie, true);
    EXPECT_EQ(W().PicFrames.size(), c.arrays);
    EXPECT_EQ(W().FrameTime.size(), c.arrays);
    const QImage sheet = ReadSheet(Movies() / "png.png");
    ASSERT_EQ(sheet.size(), QSize(424, 222));
    int blue = 0;
    for (int y = 0; y < sheet.height(); ++y) {
      for (int x = 0; x < sheet.width(); ++x) {
        const platform::Color p = Pixel(sheet, x, y);
        if (p == platform::RGB(255, 255, 255)) continue;
        // Only the caption's ink: blue, antialiased onto white, about its baseline.
        EXPECT_TRUE(p.blue >= 250 && std::abs(p.red - p.green) <= 2) << x << "," << y;
        EXPECT_TRUE(y > 50 && y < 90) << x << "," << y;
        if (p.red < 128) ++blue;
      }
    }
    EXPECT_GT(blue, 20) << "the caption is drawn";
  }
  EXPECT_TRUE(desktop.messages.empty());
}

class GrabMessageTest : public FrameGrabTest {};

TEST_F(GrabMessageTest, AMovieThatEndsBeforeTheTargetStopsTheRun) {
  UseSmallSheet();
  prefs->DoOpen = true;
  W().LoadMovie(Movie(Fixture::PngMov), false);
  W().PicFrames.assign(20, nullptr);
  List().SetCell(0, 3, "400");  // targets 0, 66, ... past the 40 frames
  W().Control<platform::PushButton>("MakeSheet").Push();
  EXPECT_EQ(desktop.messages, std::vector<std::string>{"NextInterestingVideoTime finished too early!"});
  EXPECT_FALSE(std::filesystem::exists(Movies() / "png.png"));
  EXPECT_TRUE(desktop.launched.empty());
  // The frames grabbed so far stay: cell 1 only.
  ASSERT_EQ(W().PicFrames.size(), 8u);
  EXPECT_NE(W().PicFrames[1], nullptr);
  EXPECT_EQ(W().PicFrames[2], nullptr);
  EXPECT_EQ(W().FrameTime[1], "00:00:00");
}

TEST_F(GrabMessageTest, AGridBeyondWhatMemoryHoldsEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer ends the process on an allocation this large";
#else
  // With the kernel told to promise any amount, the allocation succeeds and fills the machine.
  if (std::ifstream("/proc/sys/vm/overcommit_memory").get() == '1') {
    GTEST_SKIP() << "memory is overcommitted without limit here";
  }
  UseSmallSheet();
  W().LoadMovie(Movie(Fixture::PngMov), false);
  prefs->PicsWidth = prefs->PicsHeight = 46000;  // about 2.1 billion cells
  W().Control<platform::PushButton>("MakeSheet").Push();
  EXPECT_EQ(desktop.messages, std::vector<std::string>{"Not enough memory for a sheet of 2116000000 pictures"});
  EXPECT_FALSE(std::filesystem::exists(Movies() / "png.png"));
  EXPECT_TRUE(W().PicFrames.empty());
#endif
}

// The index lists every frame, but the later frames are damaged.
TEST_F(GrabMessageTest, AFrameThatCannotBeMadeStopsTheRun) {
  UseSmallSheet();
  prefs->DoOpen = true;
  const auto movie = Movies() / "damaged.mov";
  quorvel_test::MakeMovie(FastStart("damaged.mov"), movie);
  std::string bytes = Read(movie);
  for (std::size_t i = bytes.size() * 6 / 10; i < bytes.size() * 98 / 100; ++i) {
    bytes[i] = static_cast<char>((i * 7919) >> 3);
  }
  std::ofstream(movie, std::ios::binary) << bytes;

  W().LoadMovie(Item(movie), true);
  ASSERT_NE(W().SelectedMovie, nullptr);
  EXPECT_EQ(Row0()[3], "40") << "counted from the index";
  EXPECT_EQ(desktop.messages, std::vector<std::string>{"Failed to get a movie picture!"});
  EXPECT_FALSE(std::filesystem::exists(Movies() / "damaged.png"));
  EXPECT_TRUE(desktop.launched.empty());
  EXPECT_EQ(platform::CurrentApplication()->MouseCursor(), platform::Cursor::StandardPointer);
}

// A movie cut short still opens with the frames that remain, and its sheet is made from them.
TEST_F(FrameGrabTest, ATruncatedMovieGivesTheSheetOfWhatRemains) {
  UseSmallSheet();
  const auto movie = Movies() / "cut.mov";
  quorvel_test::MakeMovie(FastStart("cut.mov"), movie);
  std::filesystem::resize_file(movie, std::filesystem::file_size(movie) / 2);

  W().LoadMovie(Item(movie), true);
  ASSERT_NE(W().SelectedMovie, nullptr);
  const int count = std::stoi(Row0()[3]);
  EXPECT_GT(count, 6);
  EXPECT_LT(count, 40);
  std::vector<int> expected;
  for (int i = 1; i <= 6; ++i) expected.push_back(static_cast<int>(count / 6.0 * (i - 1)));
  EXPECT_EQ(SmallSheetFrames(ReadSheet(Movies() / "cut.png")), expected);
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(GrabMessageTest, NoMovieNoRun) {
  W().PicFrames.assign(5, nullptr);
  W().GetFramesFromMovie();
  EXPECT_EQ(W().PicFrames.size(), 5u) << "the arrays are untouched";
  EXPECT_TRUE(desktop.messages.empty());
}

}  // namespace
}  // namespace engine_test
