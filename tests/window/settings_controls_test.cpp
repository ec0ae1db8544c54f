/*
 * Drives the settings controls of the window the way a user would and compares what they show with
 * the fields of MyPrefs behind them. A test usually fills prefs first and then opens the window,
 * because the controls take their values at opening; after that it clicks, picks or types and
 * reads the fields back. Tables pair control names with fields, so one loop can show that a
 * control writes its own field and leaves its neighbours alone. File dialogs, colour pickers and
 * the font list are answered by desktop, whose answers must be in place before the step that asks
 * for them.
 */
#include <QImage>
#include <QPixmap>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "controls_support.h"

namespace {

using controls_test::W;
using controls_test::WindowTest;

using SettingsTest = WindowTest;

// Pairs a control's name with a pointer to member, so that a loop can reach the field in whichever
// MyPrefs object the test holds now, as in prefs->*box.field. The pair stays good after SetUp has
// renewed prefs.
struct BoolField {
  const char* control;
  bool MyPrefs::*field;
};
// The order here is the order of the vectors that Booleans returns and of the stored list in the
// check box test. A new entry needs a new value there too, or the two vectors differ in length and
// the comparison fails.
const BoolField kCheckBoxes[] = {
    {"ImageBorder", &MyPrefs::FramePic},        {"AddTimestamp", &MyPrefs::AddTimestamp},
    {"AddFilename", &MyPrefs::AddFilename},     {"DoOpen", &MyPrefs::DoOpen},
    {"UseBackground", &MyPrefs::UseBackground},
};

struct IntField {
  const char* control;
  int32_t MyPrefs::*field;
};
// SheetWidth has to stay first: the focus test moves the focus to SheetWidth after typing into a
// field, and makes its one exception for index 0.
const IntField kNumberFields[] = {
    {"SheetWidth", &MyPrefs::SheetWidth},         {"SheetHeight", &MyPrefs::SheetHeight},
    {"PicsWidth", &MyPrefs::PicsWidth},           {"PicsHeight", &MyPrefs::PicsHeight},
    {"PageBorderTop", &MyPrefs::PageBorderTop},   {"PageBorderBottom", &MyPrefs::PageBorderBottom},
    {"PageBorderLeft", &MyPrefs::PageBorderLeft}, {"PageBorderRight", &MyPrefs::PageBorderRight},
    {"GapSizeH", &MyPrefs::GapSizeHorzontal},     {"GapSizeV", &MyPrefs::GapSizeVertical},
    {"TimestampSize", &MyPrefs::TimestampSize},   {"FileNameSize", &MyPrefs::FileNameSize},
};

struct ColorField {
  const char* control;
  platform::Color MyPrefs::*field;
};
// The fields follow the table, not the digits in the control names: Canvas3 comes second and
// Canvas2 third. The before and chosen colours of the picker test are matched to this order by
// index.
const ColorField kSwatches[] = {
    {"Canvas1", &MyPrefs::FrameColor},
    {"Canvas3", &MyPrefs::TimestampFontColor},
    {"Canvas2", &MyPrefs::FileNameFontColor},
};

// Takes a snapshot of the check box fields in table order. Comparing whole snapshots catches a
// click that also changes a neighbour's field, which looking at a single field would miss.
std::vector<bool> Booleans(const MyPrefs& p) {
  std::vector<bool> values;
  for (const BoolField& box : kCheckBoxes) values.push_back(p.*box.field);
  return values;
}

// The same kind of snapshot for the number fields. It holds copies, so a later write to prefs
// shows up as a difference from it.
std::vector<int32_t> Numbers(const MyPrefs& p) {
  std::vector<int32_t> values;
  for (const IntField& number : kNumberFields) values.push_back(p.*number.field);
  return values;
}

// ---------------------------------------------------------------------------------------------
// Check boxes

TEST_F(SettingsTest, CheckBoxesShowTheirFieldsAndEachClickWritesOnlyItsOwn) {
  // One value for each row of kCheckBoxes. The mix of true and false makes a control tied to the
  // wrong field likely to show, which equal values would hide.
  const std::vector<bool> stored{false, true, false, true, true};
  for (std::size_t i = 0; i < stored.size(); ++i) prefs->*kCheckBoxes[i].field = stored[i];
  OpenOnMainPage();
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(W().Control<platform::CheckBox>(kCheckBoxes[i].control).Value(), stored[i])
        << kCheckBoxes[i].control;
  }
  EXPECT_EQ(Booleans(*prefs), stored) << "opening changes no field";

  // Follows the fields click by click. Each box is clicked twice, so both directions are tried and
  // the box is back at its stored value before the next one has its turn.
  std::vector<bool> expected = stored;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(kCheckBoxes[i].control);
    Click(kCheckBoxes[i].control);
    expected[i] = !expected[i];
    EXPECT_EQ(Booleans(*prefs), expected);
    Click(kCheckBoxes[i].control);
    expected[i] = !expected[i];
    EXPECT_EQ(Booleans(*prefs), expected);
  }
}

// The page size fields and the background chooser exclude each other: with UseBackground false,
// SheetWidth and SheetHeight are enabled and SelectBackground is not; with true it is the other
// way round. Both start values are tried, and two clicks lead away from the start and back to it.
TEST_F(SettingsTest, UseBackgroundEnablesEitherThePageSizeOrTheChooser) {
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored true" : "stored false");
    // The framework has already run SetUp once before the body, so each round ends that program
    // before it starts another. The calls stay balanced, as the framework's own TearDown ends the
    // last round. Fields have to be set after SetUp, which provides new prefs.
    TearDown();
    SetUp();
    prefs->UseBackground = stored;
    OpenOnMainPage();
    EXPECT_EQ(Enabled("SheetWidth"), !stored) << "in line with the stored value from the start";
    EXPECT_EQ(Enabled("SheetHeight"), !stored);
    EXPECT_EQ(Enabled("SelectBackground"), stored);
    Click("UseBackground");
    EXPECT_EQ(prefs->UseBackground, !stored);
    EXPECT_EQ(Enabled("SheetWidth"), stored);
    EXPECT_EQ(Enabled("SheetHeight"), stored);
    EXPECT_EQ(Enabled("SelectBackground"), !stored);
    Click("UseBackground");
    EXPECT_EQ(prefs->UseBackground, stored);
    EXPECT_EQ(Enabled("SheetWidth"), !stored);
    EXPECT_EQ(Enabled("SelectBackground"), stored);
  }
}

// ---------------------------------------------------------------------------------------------
// Popup menus

TEST_F(SettingsTest, PopupMenusSelectTheStoredRowAndStoreTheChosenOne) {
  // The two menus map rows differently. BorderThickness stores the row number plus one, so picking
  // row 4 shows "5" and stores 5, and row 8 stores 9. PicType stores the row number itself, so row
  // 2 is JPEG and stores 2.
  prefs->FramePicSize = 3;
  OpenOnMainPage();
  EXPECT_EQ(Popup("BorderThickness").Text(), "3");
  EXPECT_EQ(Popup("PicType").Text(), "TIFF") << "the default 1";
  EXPECT_EQ(prefs->FramePicSize, 3);
  EXPECT_EQ(prefs->PicType, 1);

  Pick("BorderThickness", 4);
  EXPECT_EQ(Popup("BorderThickness").Text(), "5");
  EXPECT_EQ(prefs->FramePicSize, 5);
  EXPECT_EQ(prefs->PicType, 1) << "only its own field";
  Pick("PicType", 2);
  EXPECT_EQ(Popup("PicType").Text(), "JPEG");
  EXPECT_EQ(prefs->PicType, 2);
  EXPECT_EQ(prefs->FramePicSize, 5);
  Pick("PicType", 3);
  EXPECT_EQ(prefs->PicType, 3);
  Pick("BorderThickness", 8);
  EXPECT_EQ(prefs->FramePicSize, 9);
}

TEST_F(SettingsTest, AStoredValueOutsideTheRowsSelectsNothingAndIsKeptUntilARowIsPicked) {
  struct Case {
    int32_t framePicSize;
    int32_t picType;
  };
  // The values lie on both sides of the rows. For BorderThickness, 0 would be row -1 and 10 is one
  // past the last thickness, 9; for PicType, -1 is just below the first row and 4 just past row 3.
  for (const Case& c : {Case{0, 7}, Case{12, -1}, Case{-3, 4}, Case{10, 100}}) {
    SCOPED_TRACE(std::to_string(c.framePicSize) + " / " + std::to_string(c.picType));
    TearDown();
    SetUp();
    prefs->FramePicSize = c.framePicSize;
    prefs->PicType = c.picType;
    OpenOnMainPage();
    EXPECT_EQ(Popup("BorderThickness").ListIndex(), -1);
    EXPECT_EQ(Popup("BorderThickness").Text(), "");
    EXPECT_EQ(Popup("PicType").ListIndex(), -1);
    EXPECT_EQ(prefs->FramePicSize, c.framePicSize) << "not overwritten by an empty selection";
    EXPECT_EQ(prefs->PicType, c.picType);
    // A pick still works from the empty selection and replaces the odd value: row 1 stores
    // thickness 2, row 0 stores type 0.
    Pick("BorderThickness", 1);
    Pick("PicType", 0);
    EXPECT_EQ(prefs->FramePicSize, 2);
    EXPECT_EQ(prefs->PicType, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Number fields

TEST_F(SettingsTest, NumberFieldsShowTheirFieldsAndWriteOnlyWhenTheyLoseTheFocus) {
  // Every field gets a number of its own, 101 for SheetWidth up to 112 for FileNameSize, so two
  // controls with swapped fields cannot pass. The typed numbers start at 500 and so differ from
  // the stored ones.
  for (std::size_t i = 0; i < std::size(kNumberFields); ++i) {
    prefs->*kNumberFields[i].field = 101 + static_cast<int32_t>(i);
  }
  OpenOnMainPage();
  for (std::size_t i = 0; i < std::size(kNumberFields); ++i) {
    EXPECT_EQ(Text(kNumberFields[i].control), std::to_string(101 + i)) << kNumberFields[i].control;
  }

  std::vector<int32_t> expected = Numbers(*prefs);
  for (std::size_t i = 0; i < std::size(kNumberFields); ++i) {
    SCOPED_TRACE(kNumberFields[i].control);
    const int32_t typed = 500 + static_cast<int32_t>(i);
    TypeInto(kNumberFields[i].control, std::to_string(typed));
    EXPECT_EQ(Text(kNumberFields[i].control), std::to_string(typed));
    EXPECT_EQ(Numbers(*prefs), expected) << "nothing is written while the field has the focus";
    // Any other field will do to take the focus away. SheetWidth serves for all but itself; when
    // it loses the focus in the next round it writes the value it already shows, so the expected
    // numbers still hold.
    Focus(i == 0 ? "SheetHeight" : "SheetWidth");
    expected[i] = typed;
    EXPECT_EQ(Numbers(*prefs), expected);
  }
}

TEST_F(SettingsTest, TypedTextIsReadAsANumberWithoutAnyCheckAndLeftAsTyped) {
  struct Case {
    const char* typed;
    int32_t stored;
  };
  // Reading stops at the first character that does not fit, so " 7 px" gives 7, and text without a
  // number gives 0. Fractions are cut toward zero (-12.9 becomes -12), &h starts a hexadecimal
  // number, and values beyond 32 bits stop at the nearest limit.
  const Case cases[] = {
      {"5", 5}, {"0", 0},     {"-40", -40},  {"12.9", 12},        {"-12.9", -12},       {"abc", 0},
      {"", 0},  {" 7 px", 7}, {"&hFF", 255}, {"1e12", INT32_MAX}, {"-1e12", INT32_MIN},
  };
  prefs->PicsWidth = 0;
  prefs->PageBorderLeft = -25;
  OpenOnMainPage();
  EXPECT_EQ(Text("PicsWidth"), "0");
  EXPECT_EQ(Text("PageBorderLeft"), "-25");
  // Walks the focus through both fields without typing. Each loses the focus once and so writes
  // its text back, which must not alter a stored 0 or a negative number.
  Focus("PicsWidth");
  Focus("PageBorderLeft");
  Focus("GapSizeV");
  EXPECT_EQ(prefs->PicsWidth, 0) << "stored values pass through unchanged";
  EXPECT_EQ(prefs->PageBorderLeft, -25);

  for (const char* field : {"PicsWidth", "PageBorderLeft"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(field) + " \"" + c.typed + "\"");
      TypeInto(field, c.typed);
      Focus("GapSizeV");
      EXPECT_EQ(Text(field), c.typed);
      const int32_t stored =
          std::string(field) == "PicsWidth" ? prefs->PicsWidth : prefs->PageBorderLeft;
      EXPECT_EQ(stored, c.stored);
    }
  }
  EXPECT_TRUE(desktop.messages.empty()) << "no message for any of it";
}

TEST_F(SettingsTest, WhatWasTypedIsSavedWhenTheProgramQuitsWithTheFieldStillFocused) {
  OpenOnMainPage();
  TypeInto("SheetWidth", "777");
  // Typing here takes the focus from SheetWidth, which writes 777 at that moment. PicsHeight keeps
  // the focus and its field still holds 6, so the 3 reaches the saved file only if quitting makes
  // the focused field write before the preferences are saved.
  TypeInto("PicsHeight", "3");
  EXPECT_EQ(prefs->PicsHeight, 6) << "still focused, not yet written";
  TheApp().Quit(0);
  EXPECT_EQ(prefs->PicsHeight, 3);
  ASSERT_TRUE(std::filesystem::exists(PreferencesFile()));
  EXPECT_EQ(StoredInteger("SheetWidth"), "777");
  EXPECT_EQ(StoredInteger("PicsHeight"), "3");
}

// ---------------------------------------------------------------------------------------------
// Window position

TEST_F(SettingsTest, TheWindowOpensAtTheStoredPlaceAndKeepsWhereItWasClosed) {
  prefs->WinLeft = 321;
  prefs->WinTop = 234;
  Open();
  EXPECT_EQ(W().Left(), 321);
  EXPECT_EQ(W().Top(), 234);
  // The window moves away from the stored 321 and 234, so that the values written at closing can
  // be told from the ones it opened with.
  W().SetLeft(40);
  W().SetTop(55);
  EXPECT_EQ(prefs->WinLeft, 321) << "stored only when the window closes";
  W().Close();
  EXPECT_EQ(prefs->WinLeft, 40);
  EXPECT_EQ(prefs->WinTop, 55);
  EXPECT_EQ(StoredInteger("WinLeft"), "40") << "closing the window quits and saves";
  EXPECT_EQ(StoredInteger("WinTop"), "55");
}

// ---------------------------------------------------------------------------------------------
// Colour swatches

// What the swatch shows now: its widget drawn into an image.
QImage Look(const char* swatch) {
  // grab paints the widget at the time of the call, so the picture does not depend on a pending
  // repaint. The fixed format gives opaque pixels that can be compared directly with qRgb values.
  return W().Control<platform::Canvas>(swatch).Widget()->grab().toImage().convertToFormat(
      QImage::Format_RGB32);
}

// Pixels of the image that differ from a black one-pixel frame around the colour.
int FramedColorMismatches(const QImage& image, platform::Color color) {
  // For the 28 by 20 swatch, 92 pixels belong to the frame and the other 468 to the colour. An
  // image without pixels would count 0 as well, which is why the paint test asserts the size
  // first.
  int wrong = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool frame = x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
      const QRgb want = frame ? qRgb(0, 0, 0) : qRgb(color.red, color.green, color.blue);
      wrong += image.pixel(x, y) != want;
    }
  }
  return wrong;
}

// Counts the swatch's paints, passing each on to the window's handler.
struct PaintCounter {
  explicit PaintCounter(const char* swatch) : canvas(W().Control<platform::Canvas>(swatch)) {
    original = canvas.Paint;
    canvas.Paint = [this](platform::Graphics& g) {
      ++paints;
      original(g);
    };
  }
  platform::Canvas& canvas;
  std::function<void(platform::Graphics&)> original;
  int paints = 0;
};

// Lets every posted repaint happen.
void Flush() {
  // Handling one event can post another, as a repaint request does, so a single round might stop
  // before the paint. Nothing here sleeps.
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

TEST_F(SettingsTest, SwatchesPaintTheirColourInsideAOnePixelBlackFrame) {
  prefs->FrameColor = platform::RGB(200, 30, 40);
  prefs->TimestampFontColor = platform::RGB(10, 200, 90);
  prefs->FileNameFontColor = platform::RGB(255, 255, 255);
  OpenOnMainPage();
  for (const ColorField& swatch : kSwatches) {
    SCOPED_TRACE(swatch.control);
    const QImage look = Look(swatch.control);
    ASSERT_EQ(look.size(), QSize(28, 20));
    EXPECT_EQ(FramedColorMismatches(look, prefs->*swatch.field), 0);
  }
}

TEST_F(SettingsTest, AConfirmedColourIsStoredAndShownAtOnce) {
  OpenOnMainPage();
  const platform::Color before[] = {platform::RGB(1, 2, 3), platform::RGB(4, 5, 6),
                                    platform::RGB(7, 8, 9)};
  const platform::Color chosen[] = {platform::RGB(51, 102, 153), platform::RGB(250, 0, 0),
                                    platform::RGB(0, 128, 255)};
  // Set after the window has opened, so the preset can match only if the click reads the field at
  // that time and not a value remembered from opening.
  for (std::size_t i = 0; i < std::size(kSwatches); ++i) prefs->*kSwatches[i].field = before[i];
  for (std::size_t i = 0; i < std::size(kSwatches); ++i) {
    const ColorField& swatch = kSwatches[i];
    SCOPED_TRACE(swatch.control);
    PaintCounter counter(swatch.control);
    // Calls of the round before are dropped so that the count of 1 belongs to this click. The
    // answer has to be set before the click, during which the picker asks for it.
    desktop.pickerCalls.clear();
    desktop.pickerAnswer = chosen[i];
    ClickSwatch(swatch.control, QPoint(300, -40));  // released far outside: the picker all the same
    ASSERT_EQ(desktop.pickerCalls.size(), 1u);
    EXPECT_EQ(desktop.pickerCalls[0].prompt, "Select a Color");
    EXPECT_EQ(desktop.pickerCalls[0].preset, before[i]) << "preset with the stored colour";
    EXPECT_EQ(prefs->*swatch.field, chosen[i]);
    Flush();
    // Checked before Look, whose grab paints the widget by itself and would make the count say
    // nothing about a repaint caused by the click.
    EXPECT_GT(counter.paints, 0) << "repainted";
    EXPECT_EQ(FramedColorMismatches(Look(swatch.control), chosen[i]), 0);
    // Looks at the later swatches, whose fields must still hold their before colours. The earlier
    // ones have already taken their chosen colours.
    for (std::size_t j = i + 1; j < std::size(kSwatches); ++j) {
      EXPECT_EQ(prefs->*kSwatches[j].field, before[j]) << "only its own field";
    }
  }
}

TEST_F(SettingsTest, ACancelledColourPickerChangesNothingAndDoesNotRepaint) {
  prefs->TimestampFontColor = platform::RGB(9, 99, 199);
  OpenOnMainPage();
  // Paints left over from opening the window happen here, before counting starts. Otherwise they
  // would be counted as repaints after the cancelled picker.
  Flush();
  PaintCounter counter("Canvas3");
  desktop.pickerAnswer.reset();
  ClickSwatch("Canvas3");
  ASSERT_EQ(desktop.pickerCalls.size(), 1u);
  EXPECT_EQ(prefs->TimestampFontColor, platform::RGB(9, 99, 199));
  Flush();
  EXPECT_EQ(counter.paints, 0);

  desktop.pickerAnswer = platform::RGB(1, 1, 1);  // the same wait shows a confirmed colour's repaint
  ClickSwatch("Canvas3");
  Flush();
  EXPECT_GT(counter.paints, 0);
}

// ---------------------------------------------------------------------------------------------
// Background chooser

std::shared_ptr<platform::FolderItem> PictureFile(const std::filesystem::path& path,
                                                  const char* format) {
  // Writes a real, small picture so that the chooser can load it. The format is given explicitly
  // and does not come from the file name; a failed save fails the test at this point.
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), format));
  return std::make_shared<platform::FolderItem>(path);
}

TEST_F(SettingsTest, TheBackgroundChooserStoresWhatTheDialogGives) {
  const auto folder = temp.Path();
  prefs->UseBackground = true;
  prefs->BackgroundFile = PictureFile(folder / "old.jpg", "JPEG");
  OpenOnMainPage();
  auto& label = W().Control<platform::StaticText>("BackgroundFileName");
  EXPECT_EQ(label.Text(), "old.jpg");

  // A picture by its name but plain text inside, to show that the extension is not enough for the
  // label to take the name.
  std::ofstream(folder / "notes.png") << "not a picture";
  struct Case {
    const char* name;
    std::shared_ptr<platform::FolderItem> answer;
    const char* label;
  };
  // Good and unusable answers alternate at first, so an empty label always follows a filled one
  // and cannot be a leftover. A null answer stands for a cancelled dialog, and the stored file
  // becomes null with it.
  const Case cases[] = {
      {"a PNG picture", PictureFile(folder / "back one.png", "PNG"), "back one.png"},
      {"cancelled", nullptr, ""},
      {"a JPEG picture", PictureFile(folder / "back.jpeg", "JPEG"), "back.jpeg"},
      {"no picture", std::make_shared<platform::FolderItem>(folder / "notes.png"), ""},
      {"a missing file", std::make_shared<platform::FolderItem>(folder / "gone.png"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both records are emptied so that entry 0 belongs to this round. The window stays open across
    // the rounds, which keeps the label reference taken above usable.
    desktop.dialogFilters.clear();
    labelWhileDialogShown.clear();
    desktop.dialogAnswer = c.answer;
    W().Control<platform::BevelButton>("SelectBackground").Push();
    ASSERT_EQ(desktop.dialogFilters.size(), 1u);
    EXPECT_EQ(desktop.dialogFilters[0], "image/jpeg;image/png");
    EXPECT_EQ(labelWhileDialogShown[0], "") << "emptied before the dialog opens";
    EXPECT_EQ(prefs->BackgroundFile, c.answer) << "stored whatever the dialog gave";
    EXPECT_EQ(label.Text(), c.label);
    EXPECT_TRUE(prefs->UseBackground) << "left alone";
    EXPECT_FALSE(Enabled("SheetWidth"));
    EXPECT_TRUE(Enabled("SelectBackground"));
  }
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(SettingsTest, TheBackgroundLabelShowsTheStoredFileNameWhenItOpens) {
  for (bool stored : {false, true}) {
    TearDown();
    SetUp();
    // No file of this name is made. At opening the stored name alone fills the label, whereas the
    // chooser leaves it empty for a missing file.
    if (stored)
      prefs->BackgroundFile = std::make_shared<platform::FolderItem>(temp.Path() / "sky.png");
    Open();
    EXPECT_EQ(W().Control<platform::StaticText>("BackgroundFileName").Text(),
              stored ? "sky.png" : "")
        << "the layout's \"File Name:\" replaced";
  }
}

// ---------------------------------------------------------------------------------------------
// Font menus

std::vector<std::string> Rows(platform::PopupMenu& menu) {
  std::vector<std::string> rows;
  for (int32_t i = 0; i < menu.ListCount(); ++i) rows.push_back(menu.List(i));
  return rows;
}

TEST_F(SettingsTest, FontMenusListTheInstalledFontsSortedWithoutDotNamesAndSelectTheStoredOnes) {
  // Of these eight names the two with a leading dot are dropped and six rows remain. The expected
  // order puts "arial" directly after the two "Arial" rows and before "Beta"; a plain byte order
  // would place it last, after "Zeta Sans".
  desktop.fontFamilies = {"Zeta Sans", ".Hidden UI", "arial",       "Arial",
                  "Beta",      "Arial",      ".LastResort", "DejaVu Sans"};
  prefs->TimestampFont = "Arial";
  prefs->FileNameFont = "Beta";
  OpenOnMainPage();
  const std::vector<std::string> expected{"Arial", "Arial",       "arial",
                                          "Beta",  "DejaVu Sans", "Zeta Sans"};
  EXPECT_EQ(Rows(Popup("TimestampFont")), expected) << "duplicates kept";
  EXPECT_EQ(Rows(Popup("FileNameFont")), expected);
  EXPECT_EQ(Popup("TimestampFont").ListIndex(), 1) << "the later of two equal rows";
  EXPECT_EQ(Popup("FileNameFont").ListIndex(), 3);
  EXPECT_EQ(prefs->TimestampFont, "Arial");
  EXPECT_EQ(prefs->FileNameFont, "Beta");

  // Rows count from 0 in the sorted list, so row 4 is "DejaVu Sans" and row 5 "Zeta Sans". Each
  // pick is followed by a look at what it stored.
  Pick("FileNameFont", 4);
  EXPECT_EQ(prefs->FileNameFont, "DejaVu Sans");
  EXPECT_EQ(prefs->TimestampFont, "Arial");
  Pick("TimestampFont", 5);
  EXPECT_EQ(prefs->TimestampFont, "Zeta Sans");
}

// An empty selection at opening must not be written back, or a font missing on one machine would
// be lost from the preferences.
TEST_F(SettingsTest, AStoredFontThatIsNotInstalledSelectsNothingAndIsKept) {
  desktop.fontFamilies = {"Liberation Sans", "DejaVu Serif", "arial"};
  prefs->FileNameFont = "No Such Font";
  OpenOnMainPage();  // TimestampFont keeps its default "Arial"; only "arial" is installed
  EXPECT_EQ(Popup("TimestampFont").ListCount(), 3);
  EXPECT_EQ(Popup("TimestampFont").ListIndex(), -1) << "names are compared letter for letter";
  EXPECT_EQ(Popup("FileNameFont").ListIndex(), -1);
  EXPECT_EQ(prefs->TimestampFont, "Arial");
  EXPECT_EQ(prefs->FileNameFont, "No Such Font");
}

}  // namespace
