// The sheet: its layout on the page, the caption, outlines and time stamps, the background,
// and the file it is saved to.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QPainter>

#include <cstring>
#include <set>

#include "engine_support.h"
#include "platform/media/Movie.h"

namespace engine_test {
namespace {

const platform::Color kWhite = platform::RGB(255, 255, 255);
const platform::Color kBlack = platform::RGB(0, 0, 0);

// Lists every direct entry, folders and links included, so a stray temporary file or an extra
// sheet makes the comparison fail.
std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string, so a
// movie that was deleted would differ from its earlier content.
std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The largest difference of a single channel, not the sum: (10, 20, 30) and (12, 70, 30) are 50
// apart.
int Distance(platform::Color a, platform::Color b) {
  return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

// Pixels of the rectangle [left, right) x [top, bottom) that differ from the colour by more than
// the tolerance.
int InkIn(const QImage& image, int left, int top, int right, int bottom, platform::Color ground,
          int tolerance = 60) {
  // The right and bottom edges are excluded, so neighbouring areas can share a border value
  // without counting a pixel twice. An empty rectangle gives 0.
  int ink = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      // Strictly more than the tolerance: a pixel exactly 60 away still counts as ground, which
      // leaves out the faint fringes of antialiased text.
      if (Distance(Pixel(image, x, y), ground) > tolerance) ++ink;
    }
  }
  return ink;
}

class SheetTest : public EngineTest {};

// The settings as they come without a preferences file: 1536 x 2048, 4 x 6 frames, TIFF, the
// caption in 48, outlines and time stamps on, the sheet opened when done. A 64 x 48 movie's
// frames are 321 x 241, at x = 50, 421, 793, 1164 and y = 150, 441, 732, 1023, 1314, 1605.
TEST_F(SheetTest, TheDefaultSheet) {
  // The positions below hold for the default settings, so a changed default format ends the test
  // here and not in a puzzling pixel check.
  ASSERT_EQ(prefs->PicType, 1);
  SetFormat(prefs->PicType);  // the menu shows the stored format
  ASSERT_EQ(W().Control<platform::PopupMenu>("PicType").Text(), "TIFF");
  const auto movie = Movie(Fixture::PngMov, "movie.mov");  // a name without descenders
  W().LoadMovie(movie, true);

  const auto file = Movies() / "movie.tiff";
  EXPECT_EQ(desktop.launched, std::vector<std::filesystem::path>{file});
  EXPECT_EQ(FormatOfFile(file), "tiff");
  const QImage sheet = ReadSheet(file);
  ASSERT_EQ(sheet.size(), QSize(1536, 2048));

  // The caption stands on row 102 from x = 50, above the frames.
  EXPECT_GT(InkIn(sheet, 50, 54, 400, 103, kWhite), 200);
  // The band between the caption's baseline and the first row of frames must stay empty. This is
  // why the movie's name has no letters that reach below the baseline.
  EXPECT_EQ(InkIn(sheet, 0, 103, 1536, 150, kWhite), 0);
  EXPECT_EQ(InkIn(sheet, 0, 0, 48, 150, kWhite), 0);
  EXPECT_EQ(InkIn(sheet, 0, 0, 1536, 40, kWhite), 0);

  // Borders and gaps of 50 leave (1536 - 100 - 150) / 4 = 321.5 for each cell. The left edges step
  // by 371.5 and are cut to whole pixels: 50, 421.5, 793, 1164.5.
  const int xs[] = {50, 421, 793, 1164};
  // A frame 321.5 wide is 321.5 x 48 / 64 = 241.125 high, so rows step by 291.125 from 150. The
  // fraction is carried along and cut only at the end: row 5 lies at 1314.5 and row 6 at 1605.6.
  const int ys[] = {150, 441, 732, 1023, 1314, 1605};
  // 40 frames in 24 cells: trunc(40 / 24 * (i - 1)).
  const int targets[] = {0,  1,  3,  5,  6,  8,  10, 11, 13, 15, 16, 18,
                         20, 21, 23, 25, 26, 28, 30, 31, 33, 35, 36, 38};
  // Counts the cells row by row, left to right, over both loops. At x = 421, y = 441 it is 5, the
  // sixth cell, whose target is trunc(8.33) = 8.
  int i = 0;
  for (const int y : ys) {
    for (const int x : xs) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const int frame = targets[i++];
      EXPECT_EQ(FrameAt(sheet, x + 160, y + 120), frame);
      // A one-pixel black outline around 321 x 241, white outside it.
      EXPECT_EQ(Pixel(sheet, x, y + 120), kBlack);
      // The rectangle is 321 wide, so its last column is x + 320, and x + 321 below is already
      // paper.
      EXPECT_EQ(Pixel(sheet, x + 320, y + 120), kBlack);
      EXPECT_EQ(Pixel(sheet, x + 160, y), kBlack);
      EXPECT_EQ(Pixel(sheet, x + 160, y + 240), kBlack);
      EXPECT_EQ(Pixel(sheet, x - 1, y + 120), kWhite);
      EXPECT_EQ(Pixel(sheet, x + 321, y + 120), kWhite);
      EXPECT_EQ(Pixel(sheet, x + 160, y - 1), kWhite);
      EXPECT_EQ(Pixel(sheet, x + 160, y + 241), kWhite);
      // One pixel in from the corner lies just inside the outline, so the frame must reach right
      // up to it.
      EXPECT_EQ(FrameAt(sheet, x + 1, y + 1), frame);
      EXPECT_EQ(FrameAt(sheet, x + 319, y + 239), frame);
      // The time stamp's baseline 29 below the top, from 5 in; nothing of it lower down.
      if (frame != 0) {  // frame 0 is black like the text
        const platform::Color ground = quorvel_test::FrameColor(frame);
        // The area ends before row y + 30, which just includes the baseline at y + 29. The three
        // checks after it find no text left of, below or above the stamp.
        EXPECT_GT(InkIn(sheet, x + 5, y + 8, x + 120, y + 30, ground), 30);
        EXPECT_EQ(InkIn(sheet, x + 1, y + 1, x + 4, y + 120, ground), 0);
        EXPECT_EQ(InkIn(sheet, x + 1, y + 32, x + 320, y + 240, ground), 0);
        EXPECT_EQ(InkIn(sheet, x + 1, y + 1, x + 320, y + 4, ground), 0);
      }
    }
  }
  // The last row starts at 1605 and is 241 high, so 1846 is the first row of paper beneath it.
  EXPECT_EQ(InkIn(sheet, 0, 1846, 1536, 2048, kWhite), 0) << "nothing below the last row";
  EXPECT_TRUE(desktop.messages.empty());
}

// A movie taller than wide: the height limits, and the last row ends at the bottom border.
TEST_F(SheetTest, ATallMovieFillsTheCellHeight) {
  SetFormat(0);
  prefs->DoOpen = false;
  prefs->AddTimestamp = false;
  W().LoadMovie(Movie(Fixture::RotatedMov, "tall.mov"), true);
  const QImage sheet = ReadSheet(Movies() / "tall.png");
  ASSERT_EQ(sheet.size(), QSize(1536, 2048));
  // Cells of 321.5 x 266.3: frames 199 x 266, rows 316.3 apart from y = 150.
  const int lastTop = 150 + static_cast<int>(5 * (266.333333 + 50));
  // The cell height is (2048 - 150 - 50 - 5 x 50) / 6 = 266.33. Five steps of 316.33 make 1581.67,
  // which is cut to 1581 before the 150 is added. The width follows from the height: 266.33 x 48 /
  // 64 = 199.75, cut to 199.
  EXPECT_EQ(lastTop, 1731);
  EXPECT_EQ(Pixel(sheet, 100, lastTop + 265), kBlack) << "the outline's bottom edge";
  EXPECT_EQ(Pixel(sheet, 100, lastTop + 266), kWhite);
  EXPECT_EQ(Pixel(sheet, 50 + 198, lastTop + 100), kBlack) << "the outline's right edge";
  EXPECT_EQ(Pixel(sheet, 50 + 199, lastTop + 100), kWhite);
  // The first cell of the sixth row is number 21, and 40 / 24 x 20 = 33.3 gives frame 33.
  EXPECT_EQ(FrameAt(sheet, 150, lastTop + 133), 33) << "cell 21";
  // Cutting to whole pixels loses up to one: the frames end at 1997, where the border begins at
  // 1998.
  EXPECT_NEAR(lastTop + 266, 2048 - 50, 1);
}

TEST_F(SheetTest, OnlyTheFramesWhenCaptionOutlineAndTimeAreOff) {
  UseSmallSheet();
  W().LoadMovie(Movie(Fixture::PngMov), true);
  const QImage sheet = ReadSheet(Movies() / "png.png");
  ASSERT_EQ(sheet.size(), QSize(424, 222));
  const std::vector<int> frames = SmallSheetFrames(sheet);
  EXPECT_EQ(frames, (std::vector<int>{0, 6, 13, 20, 26, 33}));
  for (int y = 0; y < sheet.height(); ++y) {
    for (int x = 0; x < sheet.width(); ++x) {
      // A cell and its gap repeat every 138 pixels across and every 106 down. The tests for x >=
      // 10 and y >= 10 are needed because the remainder of a negative number is negative and would
      // pass as inside a frame.
      const bool inFrame = (x - 10) % 138 < 128 && x >= 10 && x < 414 && (y - 10) % 106 < 96 &&
                           y >= 10 && y < 212;
      if (!inFrame) {
        // ASSERT stops at the first wrong pixel, where EXPECT could report tens of thousands.
        ASSERT_EQ(Pixel(sheet, x, y), kWhite) << x << "," << y;
      } else {
        // The integer divisions give row and column. Pixel (200, 150) is in row 140 / 106 = 1 and
        // column 190 / 138 = 1, so it belongs to index 1 x 3 + 1 = 4, which is frame 26.
        const int frame = frames[static_cast<std::size_t>((y - 10) / 106 * 3 + (x - 10) / 138)];
        ASSERT_EQ(Pixel(sheet, x, y), quorvel_test::FrameColor(frame)) << x << "," << y;
      }
    }
  }
}

TEST_F(SheetTest, OutlinesTimeStampsAndCaptionInTheirColours) {
  UseSmallSheet();
  prefs->FramePic = true;
  prefs->FramePicSize = 3;
  prefs->FrameColor = platform::RGB(255, 0, 255);
  prefs->AddTimestamp = true;
  prefs->TimestampSize = 20;
  prefs->TimestampFontColor = platform::RGB(0, 255, 0);
  W().LoadMovie(Movie(Fixture::PngMov), true);
  const QImage sheet = ReadSheet(Movies() / "png.png");
  ASSERT_FALSE(sheet.isNull());
  const platform::Color magenta = prefs->FrameColor;
  // Cell 2 (frame 6) at (148, 10), 128 x 96: three pixels of outline inside its rectangle.
  for (const int d : {0, 1, 2}) {
    EXPECT_EQ(Pixel(sheet, 148 + d, 60), magenta);
    // The last column of the 128 is 148 + 127 = 275. Counting inward from it shows that the
    // outline lies within the frame's rectangle and does not widen it.
    EXPECT_EQ(Pixel(sheet, 148 + 127 - d, 60), magenta);
    EXPECT_EQ(Pixel(sheet, 200, 10 + d), magenta);
    EXPECT_EQ(Pixel(sheet, 200, 10 + 95 - d), magenta);
  }
  // The first column inside the three-pixel outline, at a row well below the time stamp.
  EXPECT_EQ(FrameAt(sheet, 148 + 3, 90), 6);
  EXPECT_EQ(Pixel(sheet, 147, 60), kWhite);
  // Green text from (153, 35) upward.
  int green = 0;
  for (int y = 15; y <= 35; ++y) {
    for (int x = 153; x < 240; ++x) {
      const platform::Color p = Pixel(sheet, x, y);
      // Counts the solid core of the letters; their antialiased edges mix with the frame's colour
      // and are left out.
      if (p.green > 200 && p.red < 60 && p.blue < 60) ++green;
    }
  }
  EXPECT_GT(green, 20);
}

TEST_F(SheetTest, EveryFormatWritesItsFileBesideTheMovie) {
  struct Case {
    int32_t picType;
    const char* file;
    const char* format;
  };
  const Case cases[] = {{0, "clip.png", "png"},
                        {1, "clip.tiff", "tiff"},
                        {2, "clip.jpeg", "jpeg"},
                        {3, "clip.bmp", "bmp"}};
  UseSmallSheet();
  prefs->DoOpen = true;
  const auto movie = Movie(Fixture::H264Mov, "clip.mov");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Cleared in each pass, so the comparison below sees the launch of this format alone.
    desktop.launched.clear();
    SetFormat(c.picType);
    W().LoadMovie(movie, true);
    const auto file = Movies() / c.file;
    EXPECT_EQ(desktop.launched, std::vector<std::filesystem::path>{file});
    EXPECT_EQ(FormatOfFile(file), c.format);
    const QImage sheet = ReadSheet(file);
    EXPECT_EQ(sheet.size(), QSize(424, 222));
    // The JPEG sheet is lossy, and its colours must still be close enough to name the frames.
    EXPECT_EQ(SmallSheetFrames(sheet), (std::vector<int>{0, 6, 13, 20, 26, 33}));
  }
  EXPECT_EQ(Names(Movies()), (std::set<std::string>{"clip.mov", "clip.png", "clip.tiff",
                                                    "clip.jpeg", "clip.bmp"}));
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(SheetTest, TheSheetIsNamedAfterTheMovie) {
  struct Case {
    const char* movie;
    int32_t picType;
    const char* sheet;
  };
  // The text after the last dot is dropped if it has one to five characters: x.abcde becomes x,
  // while clip.abcdef keeps its six and gets the new ending added. A dot with nothing after it
  // stays, hence movie..png. Other dots belong to the name, and .mov leaves an empty one.
  const Case cases[] = {
      {"holiday.mov", 0, "holiday.png"},      {"clip.mpeg4", 1, "clip.tiff"},
      {"a.b.c", 2, "a.b.jpeg"},               {"clip.abcdef", 3, "clip.abcdef.bmp"},
      {"movie.", 0, "movie..png"},            {"noext", 0, "noext.png"},
      {".mov", 0, ".png"},                    {"x.abcde", 0, "x.png"},
      {"café.mov", 0, "café.png"},            {"été.qt", 0, "été.png"},
  };
  UseSmallSheet();
  prefs->PicsWidth = prefs->PicsHeight = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    // A folder for each case, so that exactly two names are expected: the movie and its sheet.
    const std::filesystem::path folder = temp.Path() / ("case" + std::to_string(&c - cases));
    std::filesystem::create_directories(folder);
    const auto movie = Item(quorvel_test::CopyFixture(Fixture::PngMov, folder, c.movie));
    SetFormat(c.picType);
    W().LoadMovie(movie, true);
    EXPECT_EQ(Names(folder), (std::set<std::string>{c.movie, c.sheet}));
  }
}

TEST_F(SheetTest, ASecondSheetReplacesTheFirst) {
  UseSmallSheet();
  const auto movie = Movie(Fixture::PngMov);
  W().LoadMovie(movie, true);
  EXPECT_EQ(ReadSheet(Movies() / "png.png").width(), 424);
  // Another width tells the second sheet from the first. The folder listing then shows that it
  // took the old one's place and was not saved under a further name.
  prefs->SheetWidth = 300;
  W().LoadMovie(movie, true);
  EXPECT_EQ(ReadSheet(Movies() / "png.png").width(), 300);
  EXPECT_EQ(Names(Movies()), (std::set<std::string>{"png.mov", "png.png"}));
  EXPECT_TRUE(desktop.messages.empty());
}

// A file that cannot be written is reported, and not opened.
TEST_F(SheetTest, WriteFailuresAreReportedAndNothingIsOpened) {
  struct Case {
    int32_t picType;
    const char* file;
    const char* message;
  };
  // The TIFF message says "create" where the others say "write". The texts are compared whole, so
  // this wording is part of what is checked.
  const Case cases[] = {{0, "png.png", "Failed to write png file png.png: a folder has that name"},
                        {1, "png.tiff", "Failed to create tiff file png.tiff: a folder has that name"},
                        {2, "png.jpeg", "Failed to write jpeg file png.jpeg: a folder has that name"},
                        {3, "png.bmp", "Failed to write bmp file png.bmp: a folder has that name"}};
  UseSmallSheet();
  prefs->DoOpen = true;
  const auto movie = Movie(Fixture::PngMov);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    desktop.messages.clear();
    // A folder of the sheet's name stands in the way.
    std::filesystem::create_directories(Movies() / c.file / "keep");
    SetFormat(c.picType);
    W().LoadMovie(movie, true);
    EXPECT_EQ(desktop.messages, std::vector<std::string>{c.message});
    // The inner folder makes the obstacle a folder that is not empty, and it must still be there:
    // making room for the sheet by deleting would lose the user's files.
    EXPECT_TRUE(std::filesystem::is_directory(Movies() / c.file / "keep"));
  }
  EXPECT_TRUE(desktop.launched.empty());
  EXPECT_EQ(Names(Movies()),
            (std::set<std::string>{"png.mov", "png.png", "png.tiff", "png.jpeg", "png.bmp"}))
      << "no temporary file left behind";
}

// A write that runs out of room (a full disk; here a file size limit) names the system's reason
// in every format, and leaves nothing behind.
TEST_F(SheetTest, AWriteThatRunsOutOfRoomSaysWhy) {
  UseSmallSheet();
  prefs->DoOpen = true;
  const auto movie = Movie(Fixture::PngMov);
  const char* const formats[] = {"png", "tiff", "jpeg", "bmp"};
  // The reason is taken from the system at run time, since its wording differs between platforms.
  const std::string why = ": " + std::string(std::strerror(EFBIG));
  for (int32_t picType = 0; picType < 4; ++picType) {
    SCOPED_TRACE(formats[picType]);
    desktop.messages.clear();
    SetFormat(picType);
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays as it was, because a process without
    // privileges could not raise it again afterwards.
    struct rlimit small = old;
    small.rlim_cur = 100;  // less than any sheet file
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write fails with EFBIG instead, and the program can report it.
    const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit holds for the whole process, so it covers this one call and is lifted before
    // anything else is written or checked.
    W().LoadMovie(movie, true);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);
    const std::string name = std::string("png.") + formats[picType];
    // Here TIFF says "write" like the others: the file could be created, and it is the writing
    // that fails.
    EXPECT_EQ(desktop.messages, std::vector<std::string>{"Failed to write " + std::string(formats[picType]) +
                                                         " file " + name + why});
  }
  EXPECT_TRUE(desktop.launched.empty());
  EXPECT_EQ(Names(Movies()), (std::set<std::string>{"png.mov"}));
}

// Shared by the tests that put something in the sheet's place. The extension is also the format
// name that FormatOfFile is expected to return.
struct FormatCase {
  int32_t picType;
  const char* extension;
  const char* writeFailure;  // the message's start when the file's place stands in the way
};
const FormatCase kFormats[] = {{0, "png", "Failed to write png file "},
                               {1, "tiff", "Failed to create tiff file "},
                               {2, "jpeg", "Failed to write jpeg file "},
                               {3, "bmp", "Failed to write bmp file "}};

// A link at the sheet's name (as an unpacked archive may hold) is replaced by the sheet; the
// file it points to, outside the movie's folder, is untouched.
TEST_F(SheetTest, ALinkAtTheSheetsNameIsReplacedNotWrittenThrough) {
  UseSmallSheet();
  const auto movie = Movie(Fixture::PngMov, "clip.mov");
  const auto victim = temp.Path() / "victim.txt";
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.extension);
    const auto sheet = Movies() / (std::string("clip.") + c.extension);
    // Written anew for each format. Had an earlier pass written through its link, the file would
    // hold picture data by now.
    std::ofstream(victim) << "precious";
    std::filesystem::create_symlink(victim, sheet);
    SetFormat(c.picType);
    W().LoadMovie(movie, true);
    // is_symlink looks at the entry itself and does not follow it, so this tells a real file at
    // the sheet's name from a link that leads to one.
    EXPECT_FALSE(std::filesystem::is_symlink(sheet)) << (desktop.messages.empty() ? "" : desktop.messages.back());
    EXPECT_EQ(FormatOfFile(sheet), c.extension);
    EXPECT_EQ(ReadSheet(sheet).width(), 424);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
  }
  EXPECT_TRUE(desktop.messages.empty());
}

// A movie that carries its sheet's name, by its own name or through a second (hard) link, is
// never replaced: nothing is written and the user is told.
TEST_F(SheetTest, AMovieNamedLikeItsSheetIsKept) {
  UseSmallSheet();
  prefs->DoOpen = true;
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.extension);
    // The movie gets the very name its sheet would have, such as movie.png. It still opens as a
    // movie, because its content is unchanged.
    const std::string sheetName = std::string("movie.") + c.extension;
    const auto movie = Movie(Fixture::PngMov, sheetName);
    const std::string before = ReadBytes(movie->Path());
    desktop.messages.clear();
    SetFormat(c.picType);
    W().LoadMovie(movie, true);
    EXPECT_EQ(desktop.messages, std::vector<std::string>{"Cannot write the sheet " + sheetName + ": it is the movie itself"});
    EXPECT_EQ(ReadBytes(movie->Path()), before);
    // Removed so that the second half starts without it and the listing at the end comes out
    // empty.
    std::filesystem::remove(movie->Path());

    const auto original = Movie(Fixture::PngMov, "linked.mov");
    const auto second = Movies() / (std::string("linked.") + c.extension);
    // Two names for one file: writing into either would change both. The movie is then loaded by
    // the name its sheet would take.
    std::filesystem::create_hard_link(original->Path(), second);
    desktop.messages.clear();
    W().LoadMovie(Item(second), true);
    EXPECT_EQ(desktop.messages.size(), 1u);
    // Comparing with the first movie's bytes works because both are copies of the same fixture.
    EXPECT_EQ(ReadBytes(second), before);
    std::filesystem::remove(second);
    std::filesystem::remove(original->Path());
  }
  EXPECT_TRUE(desktop.launched.empty());
  // Each pass deletes its own movies, so any name left over would be a sheet or a temporary file.
  EXPECT_EQ(Names(Movies()), std::set<std::string>{});
}

TEST_F(SheetTest, AReplacedSheetKeepsItsMode) {
  UseSmallSheet();
  const auto movie = Movie(Fixture::PngMov, "clip.mov");
  for (const FormatCase& c : kFormats) {
    for (const mode_t mode : {0600, 0640, 0755}) {
      // The mode appears in decimal in the trace: 0600 reads 384, 0640 reads 416 and 0755 reads
      // 493.
      SCOPED_TRACE(std::string(c.extension) + " " + std::to_string(mode));
      const auto sheet = Movies() / (std::string("clip.") + c.extension);
      std::ofstream(sheet) << "old";
      // Set explicitly, because the mode of a new file depends on the umask, and from the second
      // mode on the file already exists and keeps its old mode when reopened.
      ASSERT_EQ(::chmod(sheet.c_str(), mode), 0);
      SetFormat(c.picType);
      W().LoadMovie(movie, true);
      EXPECT_EQ(ReadSheet(sheet).width(), 424);
      struct stat info {};
      ASSERT_EQ(::stat(sheet.c_str(), &info), 0);
      // st_mode also holds the file type; the mask leaves the permission, set-id and sticky bits.
      EXPECT_EQ(info.st_mode & 07777, mode);
    }
  }
  EXPECT_TRUE(desktop.messages.empty());
}

// A FIFO at the sheet's name would block a writer that opened it; it is refused like a folder.
TEST_F(SheetTest, AFifoAtTheSheetsNameIsRefused) {
  UseSmallSheet();
  prefs->DoOpen = true;
  const auto movie = Movie(Fixture::PngMov, "clip.mov");
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.extension);
    const std::string name = std::string("clip.") + c.extension;
    ASSERT_EQ(::mkfifo((Movies() / name).c_str(), 0600), 0);
    desktop.messages.clear();
    SetFormat(c.picType);
    W().LoadMovie(movie, true);
    EXPECT_EQ(desktop.messages, std::vector<std::string>{c.writeFailure + name + ": a device, FIFO or socket has that name"});
    // The FIFO must still be there: unlike a link, it is refused and not replaced.
    EXPECT_TRUE(std::filesystem::is_fifo(Movies() / name));
  }
  EXPECT_TRUE(desktop.launched.empty());
  EXPECT_EQ(Names(Movies()), (std::set<std::string>{"clip.mov", "clip.png", "clip.tiff", "clip.jpeg", "clip.bmp"}));
}

TEST_F(SheetTest, AnUnknownFormatWritesAndOpensNothing) {
  UseSmallSheet();
  prefs->DoOpen = true;
  SetFormat(0);
  // The menu keeps a valid entry while the stored format lies outside 0 to 3, so the run goes
  // through the frames and then finds no format to write.
  prefs->PicType = 7;
  W().LoadMovie(Movie(Fixture::PngMov), true);
  EXPECT_EQ(Names(Movies()), std::set<std::string>{"png.mov"});
  EXPECT_TRUE(desktop.launched.empty());
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(SheetTest, TheBackgroundGivesTheSheetItsSizeAndGround) {
  const platform::Color ground = platform::RGB(120, 40, 210);
  const auto background = temp.Path() / "paper.png";
  QImage paper(500, 300, QImage::Format_RGB32);
  paper.fill(QColor(ground.red, ground.green, ground.blue));
  ASSERT_TRUE(paper.save(QString::fromStdString(background.string())));
  // Read before the first run, so that the background's bytes can be compared after it. The lambda
  // is called on the spot, which lets the string be const.
  const std::string before = [&] {
    std::ifstream in(background, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();

  UseSmallSheet();
  prefs->UseBackground = true;
  prefs->BackgroundFile = Item(background);
  const auto movie = Movie(Fixture::PngMov);
  W().LoadMovie(movie, true);
  QImage sheet = ReadSheet(Movies() / "png.png");
  ASSERT_EQ(sheet.size(), QSize(500, 300)) << "the background's size, not 424 x 222";
  // The cells are laid out on 500 x 300: 153.3 x 135 cells, frames 153 x 115 from x = 10,
  // 173, 336 and y = 10, 135.
  EXPECT_EQ(FrameAt(sheet, 10 + 76, 10 + 57), 0);
  // Cell 5, second row and second column. Its top is 10 + 115 + 10 = 135, and its left edge is 10
  // + 163.33, cut to 173.
  EXPECT_EQ(FrameAt(sheet, 173 + 76, 135 + 57), 26);
  // The first column right of the frame shows the background's colour, not white, so the gaps are
  // left as the background has them.
  EXPECT_EQ(Pixel(sheet, 173 + 153, 135 + 57), ground);
  EXPECT_EQ(Pixel(sheet, 5, 5), ground);
  EXPECT_EQ(Pixel(sheet, 495, 295), ground);
  std::ifstream in(background, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before) << "never written";

  // A background that no longer opens as a picture: a new page of the configured size.
  for (const char* content : {"", "not a picture"}) {
    // The file exists in both cases but holds no picture: once it is empty, once it is text. The
    // run after the loop covers a file that is gone.
    std::ofstream(background, std::ios::binary) << content;
    W().LoadMovie(movie, true);
    sheet = ReadSheet(Movies() / "png.png");
    EXPECT_EQ(sheet.size(), QSize(424, 222));
    EXPECT_EQ(Pixel(sheet, 5, 5), kWhite);
    EXPECT_EQ(SmallSheetFrames(sheet), (std::vector<int>{0, 6, 13, 20, 26, 33}));
  }
  std::filesystem::remove(background);
  W().LoadMovie(movie, true);
  EXPECT_EQ(ReadSheet(Movies() / "png.png").size(), QSize(424, 222));

  // Turned on without a file: the configured page too.
  prefs->BackgroundFile = nullptr;
  // A new width shows that this run made its own page; the sheet before it was 424 wide.
  prefs->SheetWidth = 300;
  W().LoadMovie(movie, true);
  EXPECT_EQ(ReadSheet(Movies() / "png.png").size(), QSize(300, 222));
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(SheetTest, APageThatCannotBeMadeIsReportedAndNoFileWritten) {
  struct Case {
    int32_t width, height;
    const char* message;
  };
  // Zero and negative sides are refused, and so is a side that is too long: 40000 x 10 is just
  // 400000 pixels. The last case asks for 900 million pixels.
  const Case cases[] = {{0, 222, "Cannot make a sheet of 0 x 222 pixels"},
                        {424, -5, "Cannot make a sheet of 424 x -5 pixels"},
                        {40000, 10, "Cannot make a sheet of 40000 x 10 pixels"},
                        {30000, 30000, "Cannot make a sheet of 30000 x 30000 pixels"}};
  UseSmallSheet();
  prefs->DoOpen = true;
  const auto movie = Movie(Fixture::PngMov);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    desktop.messages.clear();
    prefs->SheetWidth = c.width;
    prefs->SheetHeight = c.height;
    W().LoadMovie(movie, true);
    // One message for each attempt, naming the size as it was set, negative values included.
    EXPECT_EQ(desktop.messages, std::vector<std::string>{c.message});
  }
  EXPECT_EQ(Names(Movies()), std::set<std::string>{"png.mov"});
  EXPECT_TRUE(desktop.launched.empty());
}

}  // namespace
}  // namespace engine_test
