// Movies reaching the window: loading, the movie list, drops, the open dialog, "Make Sheet".

#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>

#include <fstream>
#include <set>

#include "engine_support.h"
#include "platform/media/Movie.h"

namespace engine_test {
namespace {

using quorvel_test::MovieRecipe;

// Collects the names of the folder's direct entries, without going into subfolders. A set makes
// the comparison independent of the order in which the directory iterator happens to deliver them.
std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement, and the bytes are there for the next line to read.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class MovieInputTest : public EngineTest {};

TEST_F(MovieInputTest, LoadingDescribesTheMovieInTheListAndWaitsForMakeSheet) {
  struct Case {
    Fixture fixture;
    const char* size;
  };
  // The size column shows the display size, not the stored one: the turned movie swaps 64 x 48 to
  // 48 x 64, and the anamorphic one is twice as wide.
  const Case cases[] = {
      {Fixture::Ffv1Avi, "64 x 48"},     {Fixture::PngMov, "64 x 48"},
      {Fixture::QtrleMov, "64 x 48"},    {Fixture::H264Mov, "64 x 48"},
      {Fixture::H264Mp4, "64 x 48"},     {Fixture::Mpeg1Mpg, "64 x 48"},
      {Fixture::StartAt7Mp4, "64 x 48"}, {Fixture::Scale600Mov, "64 x 48"},
      {Fixture::VariableMov, "64 x 48"}, {Fixture::RotatedMov, "48 x 64"},
      {Fixture::AnamorphicMp4, "128 x 48"},
  };
  for (const Case& c : cases) {
    const auto movie = Movie(c.fixture);
    SCOPED_TRACE(movie->Name());
    W().LoadMovie(movie, false);
    ASSERT_NE(W().SelectedMovie, nullptr);
    // Each load replaces the row of the movie before it, so the count stays 1 through all the
    // cases.
    EXPECT_EQ(List().ListCount(), 1);
    EXPECT_EQ(Row0(), (std::vector<std::string>{movie->Name(), c.size, "0.0 MB", "40"}));
    EXPECT_TRUE(MakeSheetEnabled());
    // The position of c in the array gives the number of movies copied so far: 1 in the first
    // pass, 11 in the last. A sheet written too early would add a name. This needs c to be a
    // reference into the array, not a copy.
    EXPECT_EQ(Names(Movies()).size(), static_cast<std::size_t>(&c - cases) + 1)
        << "no sheet until Make Sheet";
  }
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_EQ(platform::CurrentApplication()->MouseCursor(), platform::Cursor::StandardPointer);
}

TEST_F(MovieInputTest, FileSizeShowsMegabytesWithOneDecimal) {
  // Trailing bytes after the last pack do not stop an MPEG program stream from opening.
  const auto movie = Movie(Fixture::Mpeg1Mpg, "padded.mpg");
  // 1572864 is 1.5 x 1024 x 1024, so the column counts a megabyte as 1048576 bytes. With 1000000
  // the size would come to 1.57 and not read 1.5.
  std::filesystem::resize_file(movie->Path(), 1572864);
  W().LoadMovie(movie, false);
  ASSERT_NE(W().SelectedMovie, nullptr);
  EXPECT_EQ(List().Cell(0, 2), "1.5 MB");
}

// The parameter is the name of the control that receives the drop.
class DropTest : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DropTest, EachMovieOfADropGetsItsSheetInDropOrder) {
  UseSmallSheet();
  // With DoOpen set, each finished sheet is launched, so desktop.launched records the order in
  // which the sheets were made.
  prefs->DoOpen = true;
  const auto first = Movie(Fixture::PngMov, "first.mov");
  const auto second = Movie(Fixture::H264Mp4, "second.mp4");
  const auto third = Movie(Fixture::Ffv1Avi, "third.avi");
  const auto picture = Movies() / "still.png";
  ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(picture.string())));
  // Two entries are to be passed over: a still picture and a null item. Movies follow both, so the
  // test also shows that neither ends the drop.
  platform::DragItem drop({first, Item(picture), second, nullptr, third});

  auto& target = W().Control<platform::RectControl>(GetParam());
  ASSERT_TRUE(target.DropObject);
  // Calls the control's handler directly, without a drag through the window system.
  target.DropObject(drop, 0);

  EXPECT_EQ(desktop.launched, (std::vector<std::filesystem::path>{
                          Movies() / "first.png", Movies() / "second.png", Movies() / "third.png"}));
  EXPECT_EQ(Names(Movies()), (std::set<std::string>{"first.mov", "first.png", "second.mp4",
                                                    "second.png", "third.avi", "third.png",
                                                    "still.png"}));
  // The list and MovieFile describe one movie at a time, so after the drop they hold the last one.
  EXPECT_EQ(Row0()[0], "third.avi");
  EXPECT_EQ(W().MovieFile->Path(), third->Path());
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_EQ(SmallSheetFrames(ReadSheet(Movies() / "second.png")),
            (std::vector<int>{0, 6, 13, 20, 26, 33}));
}

INSTANTIATE_TEST_SUITE_P(DropTargets, DropTest,
                         ::testing::Values("List", "SelectMovie", "PagePanel1"));

TEST_F(MovieInputTest, ADropThatDoesNotStartWithAFileIsLeftAlone) {
  UseSmallSheet();
  const auto movie = Movie(Fixture::PngMov);
  // A null first item rejects the whole drop, even with a movie behind it. A null item further
  // back is merely skipped, as the drop of several movies shows.
  platform::DragItem drop({nullptr, movie});
  W().Control<platform::Listbox>("List").DropObject(drop, 0);
  EXPECT_EQ(Names(Movies()), std::set<std::string>{"png.mov"});
  EXPECT_EQ(List().ListCount(), 0);
}

TEST_F(MovieInputTest, OnlyTheThreeDropTargetsTakeFiles) {
  for (const char* name : {"PagePanel1", "SelectMovie"}) {
    EXPECT_TRUE(W().Control<platform::RectControl>(name).Widget()->acceptDrops()) << name;
  }
  // The list is checked by its handler, the two others by their widget's flag.
  EXPECT_TRUE(W().Control<platform::RectControl>("List").DropObject);
  for (const char* name : {"MakeSheet", "SelectMovie1", "GroupBox1", "Canvas1"}) {
    EXPECT_FALSE(W().Control<platform::RectControl>(name).Widget()->acceptDrops()) << name;
  }
}

// The dialog offers what its filters let through: the movies people have first, then every
// file. The scripted user takes the first filter that shows the file: an MP4 shows in the first.
TEST_F(MovieInputTest, SelectMovieCanPickAnMp4) {
  UseSmallSheet();
  const auto mp4 = Movie(Fixture::H264Mp4, "clip.mp4");
  std::vector<std::string> filters;
  // Runs while the dialog is up, before its answer is taken, so it can still choose dialogAnswer.
  // It holds references to locals of this test and is therefore cleared right after the push.
  desktop.whileDialogShown = [&] {
    const std::string types = desktop.dialogFilters.back();
    const QStringList names = QString::fromStdString(platform::OpenDialogFilter(types)).split(QStringLiteral(";;"));
    for (const QString& name : names) {
      filters.push_back(name.toStdString());
      // Keeps what stands between the parentheses: "Movies (*.mov *.mp4)" becomes "*.mov *.mp4",
      // which the next line splits at the spaces.
      const QString inside = name.section('(', 1).chopped(1);
      for (const QString& pattern : inside.split(' ', Qt::SkipEmptyParts)) {
        // The converted pattern is anchored at both ends, so *.mp would not match clip.mp4.
        const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(pattern));
        if (match.match(QStringLiteral("clip.mp4")).hasMatch()) {
          // Returning at the first match leaves in filters just the filters looked at so far. One
          // entry therefore means that the first filter matched.
          desktop.dialogAnswer = mp4;
          return;
        }
      }
    }
  };
  W().Control<platform::PushButton>("SelectMovie").Push();
  desktop.whileDialogShown = nullptr;
  ASSERT_EQ(filters.size(), 1u) << "an MP4 shows in the first filter";
  // rfind from position 0 can match at the start only, so this is a test for the prefix.
  EXPECT_EQ(filters[0].rfind("Movies (", 0), 0u) << filters[0];
  EXPECT_EQ(W().MovieFile, mp4);
  EXPECT_EQ(Row0()[0], "clip.mp4");
  W().Control<platform::PushButton>("MakeSheet").Push();
  EXPECT_EQ(ReadSheet(Movies() / "clip.png").width(), 424);
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(MovieInputTest, SelectMovieLoadsTheChosenMovieAndMakeSheetMakesItsSheet) {
  UseSmallSheet();
  prefs->DoOpen = true;
  auto& select = W().Control<platform::PushButton>("SelectMovie");
  auto& make = W().Control<platform::PushButton>("MakeSheet");
  EXPECT_FALSE(make.Enabled()) << "no movie yet";

  desktop.dialogAnswer = Movie(Fixture::H264Mov);
  select.Push();
  // Exactly one entry: the push opened one dialog, which asked for this type.
  EXPECT_EQ(desktop.dialogFilters, std::vector<std::string>{"video/quicktime"});
  EXPECT_EQ(W().MovieFile, desktop.dialogAnswer);
  EXPECT_EQ(Row0()[0], "h264.mov");
  EXPECT_TRUE(make.Enabled());
  EXPECT_EQ(Names(Movies()), std::set<std::string>{"h264.mov"}) << "the sheet waits";

  make.Push();
  EXPECT_EQ(desktop.launched, std::vector<std::filesystem::path>{Movies() / "h264.png"});
  EXPECT_EQ(SmallSheetFrames(ReadSheet(Movies() / "h264.png")),
            (std::vector<int>{0, 6, 13, 20, 26, 33}));
  EXPECT_EQ(platform::CurrentApplication()->MouseCursor(), platform::Cursor::StandardPointer);

  // Cancelled: no file to name a sheet after, and nothing to make; the row stays.
  desktop.dialogAnswer = nullptr;
  // Cancelling clears MovieFile and disables the button, but the loaded movie and its row stay.
  // The push further down must therefore do nothing although SelectedMovie is still set.
  select.Push();
  EXPECT_EQ(W().MovieFile, nullptr);
  EXPECT_FALSE(make.Enabled());
  EXPECT_EQ(Row0()[0], "h264.mov");
  EXPECT_NE(W().SelectedMovie, nullptr);
  make.Push();
  EXPECT_EQ(desktop.launched.size(), 1u);
  EXPECT_TRUE(desktop.messages.empty());
}

// Files that are no movies, or pass the movie test and still do not open.
TEST_F(MovieInputTest, BrokenMoviesGiveNoMessageAndNoSheet) {
  UseSmallSheet();
  prefs->DoOpen = true;
  const auto good = Movie(Fixture::PngMov);
  W().LoadMovie(good, false);
  // The row of a movie that did open is the reference: a file that fails to open must leave it as
  // it is.
  const std::vector<std::string> goodRow = Row0();

  std::string bytes;
  {
    std::ifstream in(quorvel_test::FixturePath(Fixture::H264Mp4), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Both damaged files are cut from these bytes: one keeps the first 200, the other changes
  // everything from byte 64 on.
  ASSERT_GT(bytes.size(), 2000u);
  std::string noise = bytes;
  // The first 64 bytes stay, so the file still begins like an MP4. The rest is a fixed pattern,
  // the same in every run: the cast keeps the low eight bits, so byte 64 becomes 63352 mod 256 =
  // 120.
  for (std::size_t i = 64; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) >> 3);
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"empty.mov", ""},
      {"text.mov", "not a movie at all\n"},
      {"truncated.mp4", bytes.substr(0, 200)},
      {"noise.mp4", noise},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = Item(Movies() / c.name);
    WriteFile(file->Path(), c.content);

    // Dropped: passed over, or tried and not opened; either way nothing changes.
    platform::DragItem drop({file});
    W().Control<platform::Listbox>("List").DropObject(drop, 0);
    EXPECT_EQ(Row0(), goodRow);

    // Handed over to be made at once: it becomes the sheet's file, and no sheet is made.
    W().LoadMovie(file, true);
    // A failed load clears SelectedMovie but has already set MovieFile, and the button stays
    // enabled. The push below thus runs with a file and no movie, and must end without a message.
    EXPECT_EQ(W().SelectedMovie, nullptr);
    EXPECT_EQ(W().MovieFile, file);
    EXPECT_EQ(Row0(), goodRow);
    EXPECT_TRUE(MakeSheetEnabled()) << "kept from the last movie that opened";
    W().Control<platform::PushButton>("MakeSheet").Push();
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_TRUE(desktop.launched.empty());
  }
  EXPECT_EQ(Names(Movies()), (std::set<std::string>{"png.mov", "empty.mov", "text.mov",
                                                    "truncated.mp4", "noise.mp4"}));
}

// What the user typed into a field that still has the focus is stored before the sheet starts.
TEST_F(MovieInputTest, APendingEditIsWrittenBeforeTheSheet) {
  UseSmallSheet();
  auto& field = W().Control<platform::TextField>("SheetWidth");
  auto* edit = static_cast<QLineEdit*>(field.Widget());
  int commits = 0;
  // The field's own handler is kept so that the wrapper can call it first and the test can put it
  // back at the end. The wrapper refers to locals and must not outlive them.
  const auto store = field.LostFocus;
  field.LostFocus = [&] {
    if (store) store();
    ++commits;
    prefs->SheetWidth = 300;  // what the field's handler stores for the typed "300"
  };
  const auto movie = Movie(Fixture::PngMov);
  desktop.dialogAnswer = movie;
  // Loads the movie without making a sheet, so that the first way has something to make.
  W().Control<platform::PushButton>("SelectMovie").Push();

  struct Way {
    const char* name;
    std::function<void()> start;
  };
  const Way ways[] = {
      {"Make Sheet", [&] {
         W().Control<platform::PushButton>("MakeSheet").Push();
       }},
      {"load and make", [&] { W().LoadMovie(movie, true); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    commits = 0;
    // Back to 424 and no old sheet, so a width of 300 can come only from an edit stored in this
    // pass.
    prefs->SheetWidth = 424;
    std::filesystem::remove(Movies() / "png.png");
    edit->setFocus();
    edit->setText("300");
    // QLineEdit emits textEdited for typing but not for setText, so the signal is sent by hand to
    // make the text count as typed.
    emit edit->textEdited("300");
    way.start();
    // Stored once, not twice. The width below shows that this happened before the page was
    // created.
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(ReadSheet(Movies() / "png.png").width(), 300);
  }
  field.LostFocus = store;
}

// A message of the frame grabbing shows under the wait cursor; the arrow comes back after.
TEST_F(MovieInputTest, TheWaitCursorCoversTheSheetAndItsMessages) {
  UseSmallSheet();
  std::vector<platform::Cursor> cursors;
  desktop.whileMessageShown = [&] { cursors.push_back(platform::CurrentApplication()->MouseCursor()); };
  W().LoadMovie(Movie(Fixture::PngMov), false);
  // Column 3 is the frame count the run works with. 400 frames in 6 cells put the second cell at
  // frame 66, past the 40 there are, which brings up the message.
  List().SetCell(0, 3, "400");  // more frames than the movie has
  W().Control<platform::PushButton>("MakeSheet").Push();
  W().LoadMovie(Movie(Fixture::QtrleMov), true);
  EXPECT_EQ(desktop.messages, std::vector<std::string>{"NextInterestingVideoTime finished too early!"});
  // One entry: the failed run showed its message under the wait cursor, and the second movie's run
  // showed none.
  EXPECT_EQ(cursors, std::vector<platform::Cursor>{platform::Cursor::Wait});
  EXPECT_EQ(platform::CurrentApplication()->MouseCursor(), platform::Cursor::StandardPointer);
}

}  // namespace
}  // namespace engine_test
