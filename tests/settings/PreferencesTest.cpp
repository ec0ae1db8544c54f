/*
 * Checks how the settings live through runs of the program: the defaults of a first start, what a
 * quit writes, and what becomes of files that are damaged, linked, out of reach or written by
 * other tools. A test prepares the file in a temporary settings folder, calls Start() to fill the
 * globals of MainModule, changes fields, and calls Quit() to save and drop them. Saved() then
 * reads the result through a document of its own. Start() has to come before Quit(), and a
 * reference from Start() must not be used after it.
 */
#include <gtest/gtest.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Desktop.h"
#include "store/TestSupport.h"
#include "store/plist.h"
#include "settings/MainModule.h"

namespace {

using testsupport::Joined;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The order in which a start asks for the keys. A key that is missing enters the document at that
// moment with its default, so this is also the order of a file made by a first run, and the order
// in which missing keys follow the ones an older file has.
const std::vector<std::string> kReadOrder{
    "GapSizeVertical", "GapSizeHorzontal", "PicsHeight", "PicsWidth", "SheetHeight", "SheetWidth",
    "PicType", "DoOpen", "FramePic", "FrameColor", "FramePicSize", "PageBorderBottom",
    "PageBorderLeft", "PageBorderRight", "PageBorderTop", "AddFilename", "FileNameFont", "FileNameFontColor",
    "FileNameSize", "AddTimestamp", "TimestampFont", "TimestampFontColor", "TimestampSize", "UseBackground",
    "BackgroundFile", "WinTop", "WinLeft"};

// The exact beginning of a saved XML file, compared byte for byte. It also heads the files that
// tests write by hand.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n";
const std::string kTail = "</dict>\n</plist>\n";

// The preferences folder is a temporary one; every test is one or more runs of the program.
class PreferencesTest : public testsupport::TempDirTest {
 protected:
  // The base goes first, since dir_ is its folder. XDG_CONFIG_HOME then points the settings there
  // instead of to the user's own, and the application name decides the file name that File()
  // expects. It is set for each test because one test changes it.
  void SetUp() override {
    TempDirTest::SetUp();
    testsupport::UseBuiltTools();
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    platform::SetApplicationName("Quorvel");
  }
  // The two globals outlive the fixture, so they are dropped here, or the next test would begin
  // with this one's settings and document.
  void TearDown() override {
    MainModule::Preferences = nullptr;
    MainModule::Prefs = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    TempDirTest::TearDown();
  }
  std::filesystem::path File() const { return Path("org.quorvel.Quorvel.plist"); }
  // Stands for a program start: a new MyPrefs, filled from the file. The reference belongs to the
  // global pointer, and the next Start() or Quit() replaces or drops that object.
  MyPrefs& Start() {
    MainModule::Preferences = std::make_shared<MyPrefs>();
    MainModule::ReadPreferences();
    return *MainModule::Preferences;
  }
  // Writing comes first, because it needs both globals. Dropping them afterwards means that the
  // next Start() can know only what is in the file.
  void Quit() {
    MainModule::WritePreferences();
    MainModule::Prefs = nullptr;
    MainModule::Preferences = nullptr;
  }
  // The saved file as the store reads it.
  std::shared_ptr<plistDict> Saved() {
    // The document is held in saved_ while the caller works with its root. A second call opens the
    // file anew and replaces the first document. A load error is reported here, but the root is
    // still returned.
    saved_ = std::make_unique<plist>(std::make_shared<platform::FolderItem>(File()));
    EXPECT_FALSE(saved_->error) << saved_->errorMessage;
    return saved_->root;
  }
  // The body is the inside of the root dictionary only; head and tail are added here.
  void WritePrefsFile(const std::string& body) { WriteFile(File(), kHead + body + kTail); }

  std::unique_ptr<plist> saved_;
};

// Shared by the tests in which nothing usable can be read: no file, a file that is no property
// list, and a device at the path.
void ExpectDefaults(const MyPrefs& p) {
  EXPECT_EQ(p.SheetWidth, 1536);
  EXPECT_TRUE(p.AddTimestamp);
  EXPECT_EQ(p.WinTop, 100);
  EXPECT_EQ(p.WinLeft, 100);
  EXPECT_TRUE(p.AddFilename);
  EXPECT_EQ(p.PicsHeight, 6);
  EXPECT_EQ(p.PicsWidth, 4);
  EXPECT_EQ(p.SheetHeight, 2048);
  EXPECT_EQ(p.PageBorderTop, 150);
  EXPECT_EQ(p.GapSizeHorzontal, 50);
  EXPECT_EQ(p.PicType, 1);
  EXPECT_TRUE(p.DoOpen);
  EXPECT_EQ(p.FrameColor, platform::RGB(0, 0, 0));
  EXPECT_EQ(p.PageBorderBottom, 50);
  EXPECT_EQ(p.PageBorderLeft, 50);
  EXPECT_EQ(p.PageBorderRight, 50);
  EXPECT_EQ(p.GapSizeVertical, 50);
  EXPECT_TRUE(p.FramePic);
  EXPECT_EQ(p.FileNameFont, "Arial");
  EXPECT_EQ(p.FileNameSize, 48);
  EXPECT_EQ(p.FileNameFontColor, platform::RGB(0, 0, 0));
  EXPECT_EQ(p.TimestampFont, "Arial");
  EXPECT_EQ(p.TimestampFontColor, platform::RGB(0, 0, 0));
  EXPECT_EQ(p.TimestampSize, 24);
  EXPECT_EQ(p.FramePicSize, 1);
  EXPECT_EQ(p.BackgroundFile, nullptr);
  EXPECT_FALSE(p.UseBackground);
}

TEST_F(PreferencesTest, FirstStartGivesTheDefaultsAndQuitWritesAllKeys) {
  ExpectDefaults(Start());
  EXPECT_FALSE(std::filesystem::exists(File()));  // nothing is written before quit
  Quit();

  const std::shared_ptr<plistDict> root = Saved();
  // All the keys are in the file although no setting was changed.
  EXPECT_EQ(root->types.Keys(), kReadOrder);
  // Each comparison adds 0 or 1. The sums 16, 5 and 6 make up the 27 keys, so no key has another
  // type. The six strings are two fonts, three colours and the background path.
  int integers = 0, booleans = 0, strings = 0;
  for (const std::string& key : kReadOrder) {
    const std::string type = root->GetType(key);
    integers += type == "integer";
    booleans += type == "boolean";
    strings += type == "string";
  }
  EXPECT_EQ(integers, 16);
  EXPECT_EQ(booleans, 5);
  EXPECT_EQ(strings, 6);
  EXPECT_EQ(root->GetString("BackgroundFile"), "");
  EXPECT_EQ(root->GetString("FrameColor"), "&H000000");
  EXPECT_EQ(root->GetString("FileNameFont"), "Arial");
  EXPECT_EQ(root->GetInteger("SheetHeight"), 2048);
  EXPECT_FALSE(root->GetBoolean("UseBackground"));
  const std::string text = ReadFile(File());
  EXPECT_EQ(text.substr(0, kHead.size()), kHead);
  EXPECT_NE(text.find("\t<key>GapSizeVertical</key>\n\t<integer>50</integer>\n"), std::string::npos);

  // Any XML property-list reader takes the file.
  const platform::RunResult read = testsupport::Python(
      "import plistlib, sys\n"
      "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
      "print(len(d), d['FrameColor'], d['WinLeft'], d['DoOpen'], repr(d['BackgroundFile']))\n",
      {File().string()});
  // Printing the path with repr tells an empty string, shown as '', from other values that would
  // print as nothing.
  EXPECT_EQ(read.output, "27 &H000000 100 True ''\n");
}

// The file keeps its mode and a link at its name (dotfiles kept elsewhere) stays a link; what a
// save cut short left beside the file is gone at the next start, a live writer's is not touched.
TEST_F(PreferencesTest, TheFileKeepsItsModeAndLinkAndLeftoversGoAtStart) {
  // The modes are set with chmod, so the umask of the test run has no part in them. A save that
  // put a new file in place without copying the mode would show in at least one of the three.
  for (const mode_t mode : {0600, 0640, 0755}) {
    WritePrefsFile("\t<key>PicsWidth</key>\n\t<integer>7</integer>\n");
    ASSERT_EQ(::chmod(File().c_str(), mode), 0);
    Start().PicsWidth = 9;
    Quit();
    EXPECT_EQ(Saved()->GetInteger("PicsWidth"), 9);
    struct stat info {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type, which stat returns in the same
    // number.
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
  }

  std::filesystem::create_directory(Path("dotfiles"));
  const auto real = Path("dotfiles") / "prefs.plist";
  // The real file moves to another folder and a link takes its old name, so from here on saving
  // has to work at the link's target.
  std::filesystem::rename(File(), real);
  std::filesystem::create_symlink(real, File());
  // A leftover lies beside the real file, not beside the link, and is named after the real file: a
  // dot, "prefs.plist", then ".qvtmp-" and six characters.
  const auto stale = Path("dotfiles") / ".prefs.plist.qvtmp-Ab12Cd";
  WriteFile(stale, "half a save");
  Start();
  EXPECT_FALSE(std::filesystem::exists(stale));
  MainModule::Preferences->PicsWidth = 5;
  Quit();
  EXPECT_TRUE(std::filesystem::is_symlink(File()));
  EXPECT_EQ(Saved()->GetInteger("PicsWidth"), 5);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Path("dotfiles"))) names.push_back(entry.path().filename());
  // The folder holds the settings file alone, so the save left no temporary file of its own behind
  // either.
  EXPECT_EQ(names, std::vector<std::string>{"prefs.plist"});
}

// Zero and a negative number come back as they are; neither is taken for a missing value or
// replaced by a default.
TEST_F(PreferencesTest, SettingsSurviveARunUnchanged) {
  MyPrefs& p = Start();
  p.SheetWidth = 0;
  p.PicsWidth = -3;
  p.AddTimestamp = false;
  p.FileNameFont = "Liberation Serif";
  p.FrameColor = platform::RGB(255, 128, 1);
  p.TimestampFontColor = platform::RGB(0x33, 0x66, 0x99);
  p.PicType = 3;
  p.WinLeft = 640;
  Quit();
  // Two hexadecimal digits for each part, in upper case and with leading zeros: 255, 128, 1 give
  // FF, 80, 01.
  EXPECT_EQ(Saved()->GetString("FrameColor"), "&HFF8001");

  const MyPrefs& again = Start();
  EXPECT_EQ(again.SheetWidth, 0);
  EXPECT_EQ(again.PicsWidth, -3);
  EXPECT_FALSE(again.AddTimestamp);
  EXPECT_EQ(again.FileNameFont, "Liberation Serif");
  EXPECT_EQ(again.FrameColor, platform::RGB(255, 128, 1));
  EXPECT_EQ(again.TimestampFontColor, platform::RGB(51, 102, 153));
  EXPECT_EQ(again.PicType, 3);
  EXPECT_EQ(again.WinLeft, 640);
  EXPECT_EQ(again.WinTop, 100);
}

// Every field has a value of its own, so a field stored under another field's key, or not
// stored at all, shows. With the keys taken out of the document before quitting, the file lists
// them in the order of writing.
TEST_F(PreferencesTest, EveryFieldIsWrittenUnderItsOwnKeyInTheWriteOrder) {
  // The file has to exist, and its path to be longer than ten characters, or the next start would
  // not take it as the background.
  const std::filesystem::path picture = Path("own background.png");
  WriteFile(picture, "x");
  MyPrefs& p = Start();
  p.AddFilename = false;
  p.AddTimestamp = false;
  p.GapSizeHorzontal = 11;
  p.GapSizeVertical = 12;
  p.PicsHeight = 13;
  p.PicsWidth = 14;
  p.SheetHeight = 15;
  p.SheetWidth = 16;
  p.PicType = 2;
  p.DoOpen = false;
  p.FramePic = false;
  p.FrameColor = platform::RGB(1, 2, 3);
  p.FramePicSize = 7;
  p.FileNameFont = "Name Font";
  p.FileNameFontColor = platform::RGB(4, 5, 6);
  p.FileNameSize = 17;
  p.PageBorderBottom = 18;
  p.PageBorderLeft = 19;
  p.PageBorderRight = 20;
  p.PageBorderTop = 21;
  p.TimestampFont = "Stamp Font";
  p.TimestampFontColor = platform::RGB(7, 8, 9);
  p.TimestampSize = 22;
  // Each of the five switches is set to the opposite of its default, so one that was not stored
  // would come back wrong. This is the only one that goes on.
  p.UseBackground = true;
  p.BackgroundFile = std::make_shared<platform::FolderItem>(picture);
  p.WinTop = 23;
  p.WinLeft = 24;
  // Start() has already put every key into the document in reading order, and a write to an
  // existing key keeps its place. Only with the document empty does the order of writing show.
  for (const std::string& key : kReadOrder) MainModule::Prefs->root->Remove(key);
  ASSERT_EQ(MainModule::Prefs->root->count(), 0);
  Quit();

  const std::shared_ptr<plistDict> root = Saved();
  EXPECT_EQ(root->types.Keys(),
            (std::vector<std::string>{"AddFilename", "AddTimestamp", "GapSizeHorzontal", "GapSizeVertical",
                                      "PicsHeight", "PicsWidth", "SheetHeight", "SheetWidth", "PicType", "DoOpen",
                                      "FramePic", "FrameColor", "FramePicSize", "FileNameFont", "FileNameFontColor",
                                      "FileNameSize", "PageBorderBottom", "PageBorderLeft", "PageBorderRight",
                                      "PageBorderTop", "TimestampFont", "TimestampFontColor", "TimestampSize",
                                      "UseBackground", "BackgroundFile", "WinTop", "WinLeft"}));
  const std::vector<std::pair<std::string, int32_t>> integers{
      {"GapSizeHorzontal", 11}, {"GapSizeVertical", 12}, {"PicsHeight", 13},      {"PicsWidth", 14},
      {"SheetHeight", 15},      {"SheetWidth", 16},      {"PicType", 2},          {"FramePicSize", 7},
      {"FileNameSize", 17},     {"PageBorderBottom", 18}, {"PageBorderLeft", 19}, {"PageBorderRight", 20},
      {"PageBorderTop", 21},    {"TimestampSize", 22},   {"WinTop", 23},          {"WinLeft", 24}};
  for (const auto& [key, value] : integers) {
    EXPECT_EQ(root->GetType(key), "integer") << key;
    EXPECT_EQ(root->GetInteger(key), value) << key;
  }
  // Only UseBackground was switched on, so comparing the key with that name gives the expected
  // value.
  for (const std::string key : {"AddFilename", "AddTimestamp", "DoOpen", "FramePic", "UseBackground"}) {
    EXPECT_EQ(root->GetType(key), "boolean") << key;
    EXPECT_EQ(root->GetBoolean(key), key == "UseBackground") << key;
  }
  EXPECT_EQ(root->GetString("FileNameFont"), "Name Font");
  EXPECT_EQ(root->GetString("TimestampFont"), "Stamp Font");
  EXPECT_EQ(root->GetString("FrameColor"), "&H010203");
  EXPECT_EQ(root->GetString("FileNameFontColor"), "&H040506");
  EXPECT_EQ(root->GetString("TimestampFontColor"), "&H070809");
  EXPECT_EQ(root->GetString("BackgroundFile"), picture.string());

  // A second start checks the other direction: each key also has to be read into the field it was
  // written from.
  const MyPrefs& again = Start();
  EXPECT_FALSE(again.AddFilename);
  EXPECT_FALSE(again.AddTimestamp);
  EXPECT_EQ(again.GapSizeHorzontal, 11);
  EXPECT_EQ(again.GapSizeVertical, 12);
  EXPECT_EQ(again.PicsHeight, 13);
  EXPECT_EQ(again.PicsWidth, 14);
  EXPECT_EQ(again.SheetHeight, 15);
  EXPECT_EQ(again.SheetWidth, 16);
  EXPECT_EQ(again.PicType, 2);
  EXPECT_FALSE(again.DoOpen);
  EXPECT_FALSE(again.FramePic);
  EXPECT_EQ(again.FrameColor, platform::RGB(1, 2, 3));
  EXPECT_EQ(again.FramePicSize, 7);
  EXPECT_EQ(again.FileNameFont, "Name Font");
  EXPECT_EQ(again.FileNameFontColor, platform::RGB(4, 5, 6));
  EXPECT_EQ(again.FileNameSize, 17);
  EXPECT_EQ(again.PageBorderBottom, 18);
  EXPECT_EQ(again.PageBorderLeft, 19);
  EXPECT_EQ(again.PageBorderRight, 20);
  EXPECT_EQ(again.PageBorderTop, 21);
  EXPECT_EQ(again.TimestampFont, "Stamp Font");
  EXPECT_EQ(again.TimestampFontColor, platform::RGB(7, 8, 9));
  EXPECT_EQ(again.TimestampSize, 22);
  EXPECT_TRUE(again.UseBackground);
  ASSERT_NE(again.BackgroundFile, nullptr);
  EXPECT_EQ(again.BackgroundFile->ShellPath(), picture.string());
  EXPECT_EQ(again.WinTop, 23);
  EXPECT_EQ(again.WinLeft, 24);
}

TEST_F(PreferencesTest, AnExistingFileKeepsItsOrderAndItsUnknownKeys) {
  // The colours come in two spellings: an escaped ampersand with an upper-case H, and a bare
  // ampersand with a lower-case h and two digits too many. Both are read.
  WritePrefsFile(
      "\t<key>WinLeft</key>\n\t<integer>5</integer>\n"
      "\t<key>Unknown</key>\n\t<string>keep me</string>\n"
      "\t<key>PicsWidth</key>\n\t<integer>7</integer>\n"
      "\t<key>TimestampFontColor</key>\n\t<string>&amp;H336699</string>\n"
      "\t<key>FileNameFontColor</key>\n\t<string>&h33aabbff</string>\n");
  const MyPrefs& p = Start();
  EXPECT_EQ(p.WinLeft, 5);
  EXPECT_EQ(p.PicsWidth, 7);
  // Characters 3 to 8 are the colour; what follows them is ignored.
  EXPECT_EQ(p.FileNameFontColor, platform::RGB(0x33, 0xAA, 0xBB));
  EXPECT_EQ(p.TimestampFontColor, platform::RGB(0x33, 0x66, 0x99));
  Quit();

  const std::shared_ptr<plistDict> root = Saved();
  // The five keys of the file stay where they were, the unknown one among them. The loop then adds
  // the others in reading order, since each enters the document when the start looks for it.
  std::vector<std::string> expected{"WinLeft", "Unknown", "PicsWidth", "TimestampFontColor", "FileNameFontColor"};
  for (const std::string& key : kReadOrder) {
    if (key != "WinLeft" && key != "PicsWidth" && key != "TimestampFontColor" && key != "FileNameFontColor") {
      expected.push_back(key);
    }
  }
  EXPECT_EQ(root->types.Keys(), expected);
  EXPECT_EQ(root->GetString("Unknown"), "keep me");
  // The colour is written back in the program's own form, so "&h33aabbff" becomes "&H33AABB".
  EXPECT_EQ(root->GetString("FileNameFontColor"), "&H33AABB");
}

// Each pair of characters is read by itself. "&H12" has only a red pair, so green and blue are 0.
// In "&HzzFF" the pair zz is no number and gives 0, while FF still counts as green.
TEST_F(PreferencesTest, ColourTextIsReadByCharacterPairs) {
  struct Case {
    const char* text;
    platform::Color color;
  };
  const Case cases[] = {{"&H336699", platform::RGB(51, 102, 153)},
                        {"&H000000", platform::RGB(0, 0, 0)},
                        {"&HFFFFFF", platform::RGB(255, 255, 255)},
                        {"&H12", platform::RGB(0x12, 0, 0)},
                        {"&HzzFF", platform::RGB(0, 0xFF, 0)}};
  for (const Case& c : cases) {
    WritePrefsFile(std::string("\t<key>FrameColor</key>\n\t<string>") + c.text + "</string>\n");
    EXPECT_EQ(Start().FrameColor, c.color) << c.text;
    // Drops the document without a quit, so nothing is written; the next case puts down a file of
    // its own anyway.
    MainModule::Prefs = nullptr;
  }
}

TEST_F(PreferencesTest, BackgroundTextsOfTenCharactersOrFewerAreNotTaken) {
  const std::filesystem::path picture = Path("background.png");
  WriteFile(picture, "not really a picture; the rule only looks for the file");
  struct Case {
    std::string text;
    // Whether BackgroundFile is set after the start, and in the next field whether UseBackground
    // is still on. Every case stores the switch as on.
    bool taken;
    bool useBackground;
  };
  // Texts of up to ten characters, the empty one included, are passed over and leave the switch
  // alone. A longer text is looked up, and when it leads to no file the switch is turned off.
  const Case cases[] = {
      {"/x/abc.png", false, true},           // 10 characters: ignored, the switch as stored
      {"/x/abcd.png", false, false},         // 11 characters naming no file
      {"relative/p.png", false, false},      // no shell path at all
      {picture.string(), true, true},        // an existing file
      {"", false, true},
  };
  for (const Case& c : cases) {
    WritePrefsFile("\t<key>UseBackground</key>\n\t<true/>\n\t<key>BackgroundFile</key>\n\t<string>" + c.text +
                   "</string>\n");
    const MyPrefs& p = Start();
    EXPECT_EQ(p.BackgroundFile != nullptr, c.taken) << c.text;
    if (p.BackgroundFile) {
      EXPECT_EQ(p.BackgroundFile->ShellPath(), c.text);
    }
    EXPECT_EQ(p.UseBackground, c.useBackground) << c.text;
    Quit();
    // The key keeps its text whatever was taken.
    EXPECT_EQ(Saved()->GetString("BackgroundFile"), c.text);
  }
}

// Three starts with the picture there, gone and back. The path has to last through the middle one,
// in which the program holds no background file at all.
TEST_F(PreferencesTest, ADeletedBackgroundIsSwitchedOffButItsPathKept) {
  const std::filesystem::path picture = Path("sheet background.png");
  WriteFile(picture, "x");
  MyPrefs& p = Start();
  p.BackgroundFile = std::make_shared<platform::FolderItem>(picture);
  p.UseBackground = true;
  Quit();
  EXPECT_EQ(Saved()->GetString("BackgroundFile"), picture.string());

  // Removed between two runs, so the next start finds a stored path that leads nowhere.
  std::filesystem::remove(picture);
  const MyPrefs& next = Start();
  EXPECT_EQ(next.BackgroundFile, nullptr);
  EXPECT_FALSE(next.UseBackground);
  Quit();
  // BackgroundFile was null at this quit, yet the stored path was not overwritten with an empty
  // text. The switch was written, as off.
  EXPECT_EQ(Saved()->GetString("BackgroundFile"), picture.string());
  EXPECT_FALSE(Saved()->GetBoolean("UseBackground"));

  // Back again: the next start takes it once more.
  WriteFile(picture, "x");
  MyPrefs& later = Start();
  // Only the file is asked for here; the switch was saved as off by the run before.
  ASSERT_NE(later.BackgroundFile, nullptr);
  EXPECT_EQ(later.BackgroundFile->ShellPath(), picture.string());
}

// The type in the file wins. Reading converts where the getter can, so "9" gives 9 and 12 gives
// "12", while a boolean getter gives false for the text "true". Writing a value of another type is
// refused, so the three changes made below do not reach the file.
TEST_F(PreferencesTest, AKeyOfAnotherTypeKeepsItsValueAndType) {
  WritePrefsFile(
      "\t<key>DoOpen</key>\n\t<string>true</string>\n"
      "\t<key>PicsWidth</key>\n\t<string>9</string>\n"
      "\t<key>FileNameFont</key>\n\t<integer>12</integer>\n");
  MyPrefs& p = Start();
  EXPECT_FALSE(p.DoOpen);        // a boolean getter over a string
  EXPECT_EQ(p.PicsWidth, 9);      // numbers are read from any scalar
  EXPECT_EQ(p.FileNameFont, "12");
  p.DoOpen = true;
  p.PicsWidth = 2;
  p.FileNameFont = "Other";
  Quit();
  const std::shared_ptr<plistDict> root = Saved();
  EXPECT_EQ(root->GetType("DoOpen"), "string");
  EXPECT_EQ(root->GetString("DoOpen"), "true");
  EXPECT_EQ(root->GetType("PicsWidth"), "string");
  EXPECT_EQ(root->GetString("PicsWidth"), "9");
  EXPECT_EQ(root->GetType("FileNameFont"), "integer");
  EXPECT_EQ(root->GetInteger("FileNameFont"), 12);
}

// The text cannot be parsed, so the run goes on as if there were no file, and the quit writes a
// complete new one with the keys in reading order, as after a first start.
TEST_F(PreferencesTest, AFileThatIsNoPropertyListGivesDefaultsAndIsReplacedAtQuit) {
  WriteFile(File(), "this is not\na property list\n");
  ExpectDefaults(Start());
  Quit();
  const std::string text = ReadFile(File());
  EXPECT_EQ(text.substr(0, kHead.size()), kHead);
  EXPECT_EQ(Saved()->types.Keys(), kReadOrder);
}

// The application name is part of the file name, so 999 stays in the first file, and the other
// application starts with its default of 1536. Going back to the first name finds 999 again.
TEST_F(PreferencesTest, AnotherApplicationNameUsesAnotherFile) {
  Start().SheetWidth = 999;
  Quit();
  platform::SetApplicationName("Other");
  EXPECT_EQ(Start().SheetWidth, 1536);
  Quit();
  EXPECT_TRUE(std::filesystem::exists(Path("org.quorvel.Other.plist")));
  platform::SetApplicationName("Quorvel");
  EXPECT_EQ(Start().SheetWidth, 999);
}

// The form the file had at the start is kept at the quit, and the settings go through both
// conversions unharmed, including a false and a text with an ampersand.
TEST_F(PreferencesTest, ABinaryPreferencesFileStaysBinaryWithItsNewValues) {
  const platform::RunResult made = testsupport::Python(
      "import plistlib, sys\n"
      "open(sys.argv[1], 'wb').write(plistlib.dumps({'SheetWidth': 800, 'FramePic': False,"
      " 'TimestampFontColor': '&H336699'}, fmt=plistlib.FMT_BINARY))\n",
      {File().string()});
  ASSERT_TRUE(made.started && made.exitCode == 0) << made.output;
  MyPrefs& p = Start();
  EXPECT_EQ(p.SheetWidth, 800);
  EXPECT_FALSE(p.FramePic);
  EXPECT_EQ(p.TimestampFontColor, platform::RGB(51, 102, 153));
  p.SheetWidth = 801;
  Quit();
  // Binary property lists begin with these six letters, XML ones with "<?xml" or a tag.
  EXPECT_EQ(ReadFile(File()).substr(0, 6), "bplist");
  // The temporary copy stays beside the file after the quit; other tests here rely on this name.
  EXPECT_TRUE(std::filesystem::exists(Path("org.quorvel.Quorvel.plist temp")));
  const MyPrefs& next = Start();
  EXPECT_EQ(next.SheetWidth, 801);
  EXPECT_FALSE(next.FramePic);
  EXPECT_EQ(next.TimestampFontColor, platform::RGB(51, 102, 153));
}

// A link at the name of the binary file's temporary copy, dangling or to a file of someone
// else's, is replaced by the copy: nothing is written through it, at the start or at the quit.
TEST_F(PreferencesTest, TheBinaryFilesCopyNeverWritesThroughALink) {
  const platform::RunResult made = testsupport::Python(
      "import plistlib, sys\n"
      "open(sys.argv[1], 'wb').write(plistlib.dumps({'SheetWidth': 800}, fmt=plistlib.FMT_BINARY))\n",
      {File().string()});
  ASSERT_TRUE(made.started && made.exitCode == 0) << made.output;
  // The link targets lie in a folder of their own, away from the settings file and its copy.
  const std::filesystem::path elsewhere = dir_ / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  for (const bool dangling : {true, false}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    const std::filesystem::path outside = elsewhere / "target";
    if (!dangling) WriteFile(outside, "someone's file");
    const std::filesystem::path temporary = Path("org.quorvel.Quorvel.plist temp");
    // On the second pass this takes away the copy left by the first one; on the first pass there
    // is nothing to remove, which is no error.
    std::filesystem::remove(temporary);
    std::filesystem::create_symlink(outside, temporary);
    MyPrefs& p = Start();
    EXPECT_EQ(p.SheetWidth, 800);
    // The start has just put its own copy in place of the link, so the link has to be made again
    // for the quit to meet one too.
    std::filesystem::remove(temporary);
    std::filesystem::create_symlink(outside, temporary);  // put back while the program ran
    Quit();
    EXPECT_EQ(ReadFile(File()).substr(0, 6), "bplist");
    EXPECT_FALSE(std::filesystem::is_symlink(temporary));
    // Writing through a dangling link would create its target, so the target must still be
    // missing; an existing target must still have its old text.
    if (dangling) {
      EXPECT_FALSE(std::filesystem::exists(outside));
    } else {
      EXPECT_EQ(ReadFile(outside), "someone's file");
    }
    std::filesystem::remove(outside);
  }
}

// Files written by other programs (see preferences_files.py): after a run every key the user
// had is there with the same value, as plistlib and libplist read the saved file.
class PreferencesFromOtherWritersTest : public PreferencesTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Runs the helper script with a command, the name of the writer under test and the settings
  // path, and returns what it printed. The checks are EXPECTs because an ASSERT can only stand in
  // a function that returns void.
  std::string Files(const std::string& command) {
    const char* source = std::getenv("QUORVEL_TEST_SOURCE_DIR");
    EXPECT_NE(source, nullptr);
    const platform::RunResult run = platform::RunProgram(
        testsupport::PythonProgram(), {std::string(source) + "/tests/settings/preferences_files.py", command, GetParam(), File().string()});
    EXPECT_TRUE(run.started && run.exitCode == 0) << run.output;
    return run.output;
  }
};

TEST_P(PreferencesFromOtherWritersTest, EveryValueSurvivesARun) {
  Files("make");
  // Noted before the run, so that the form of the file can be compared after the quit.
  const bool binary = ReadFile(File()).substr(0, 6) == "bplist";
  const MyPrefs& p = Start();
  EXPECT_FALSE(MainModule::Prefs->error) << MainModule::Prefs->errorMessage;
  const std::string name = GetParam();
  // The value 3 for PicsHeight is not asked of the nested files and the one with an empty root;
  // they still go through the checks that follow.
  if (!name.starts_with("nested") && name != "empty-root") {
    EXPECT_EQ(p.PicsHeight, 3);
  }
  Quit();
  EXPECT_EQ(ReadFile(File()).substr(0, 6) == "bplist", binary);
  EXPECT_EQ(Files("check"), "same\n");
  // A file that cannot be read is kept aside under this name, so its absence shows that the
  // program took the file as it was.
  EXPECT_FALSE(std::filesystem::exists(Path("org.quorvel.Quorvel.plist.unreadable")));
}

INSTANTIATE_TEST_SUITE_P(Writers, PreferencesFromOtherWritersTest,
                         ::testing::Values("plistlib-xml", "plistlib-binary", "libplist-binary", "libplist-xml",
                                           "hand-tabs", "hand-blanks", "hand-crlf", "hand-cr", "nested-at-limit-xml",
                                           "nested-at-limit-binary", "blanks-between-elements", "empty-key-element",
                                           "comment-before-plist", "booleans-with-end-tags",
                                           "keys-ending-in-line-breaks-xml", "keys-ending-in-line-breaks-binary",
                                           "duplicate-keys", "hexadecimal-integers", "one-line", "one-line-crlf-head",
                                           "plist-and-root-on-one-line", "indented-root", "empty-root",
                                           "blanks-inside-tags", "cdata-and-comments-in-values", "raw-greater-than",
                                           "doctype-with-internal-subset"),
                         [](const ::testing::TestParamInfo<const char*>& writer) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "hand-crlf" becomes "hand_crlf".
                           std::string name = writer.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// Settings written in forms the program itself does not write mean what they say, and a change
// made to them is saved.
TEST_F(PreferencesTest, SettingsInOtherWritersFormsKeepTheirMeaningAndTakeChanges) {
  // Every value has an unusual form: booleans with end tags, blanks and a tab between elements, a
  // hexadecimal number where 0x600 is 6 times 256, so 1536, a number with a plus sign, an
  // underscore and a line break that means 2000, and a CDATA part that joins the text after it
  // into one font name.
  WriteFile(File(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
            "<key>AddTimestamp</key><true></true> <key>DoOpen</key><false ></false>\t<key>PicsWidth</key> "
            "<integer>3</integer><key>SheetWidth</key><integer>0x600</integer><key>SheetHeight</key>"
            "<integer> +2_000\n</integer><key>FileNameFont</key><string><![CDATA[Liberation]]> Sans</string>"
            "</dict></plist>");
  MyPrefs& p = Start();
  EXPECT_FALSE(MainModule::Prefs->error) << MainModule::Prefs->errorMessage;
  EXPECT_TRUE(p.AddTimestamp);
  EXPECT_FALSE(p.DoOpen);
  EXPECT_EQ(p.PicsWidth, 3);
  EXPECT_EQ(p.SheetWidth, 1536);
  EXPECT_EQ(p.SheetHeight, 2000);
  EXPECT_EQ(p.FileNameFont, "Liberation Sans");
  p.AddTimestamp = false;
  p.DoOpen = true;
  p.SheetWidth = 1600;
  Quit();
  // Reads the file the program has now written itself; PicsWidth, which was not changed, has to be
  // there too.
  const MyPrefs& next = Start();
  EXPECT_FALSE(next.AddTimestamp);
  EXPECT_TRUE(next.DoOpen);
  EXPECT_EQ(next.PicsWidth, 3);
  EXPECT_EQ(next.SheetWidth, 1600);
  Quit();
}

// Damaged files, two runs in a row each: the settings are saved both times, every damaged file
// is kept aside under a name of its own, and nothing kept is overwritten.
TEST_F(PreferencesTest, DamagedFilesAreKeptAsideAndTheSettingsAreSavedEveryTime) {
  // Writes all the samples in one go: broken bytes, files cut short, lists whose root is an array,
  // and 1001 dictionaries wrapped around a small one. An array root is valid XML or binary, but it
  // has no keys to read. The recursion limit is raised so that plistlib itself can write the deep
  // one.
  const platform::RunResult made = testsupport::Python(
      "import plistlib, sys\n"
      "good = plistlib.dumps({'SheetWidth': 800, 'Mine': 'x'}, fmt=plistlib.FMT_BINARY)\n"
      "array = plistlib.dumps(['SheetWidth', 800], fmt=plistlib.FMT_BINARY)\n"
      "deep = {'leaf': 1}\n"
      "for _ in range(1001): deep = {'k': deep}\n"
      "sys.setrecursionlimit(20000)\n"
      "files = {'binary-garbage': b'bplist00' + bytes(range(200)), 'binary-truncated': good[:len(good) // 2],\n"
      "         'binary-array-root': array, 'binary-too-deep': plistlib.dumps(deep, fmt=plistlib.FMT_BINARY),\n"
      "         'text-garbage': b'\\x00\\xff not a plist', 'text-truncated': plistlib.dumps({'SheetWidth': 800, 'A': 'b' * 50})[:-40],\n"
      "         'text-array-root': plistlib.dumps(['SheetWidth', 800])}\n"
      "for name, data in files.items(): open(sys.argv[1] + '/' + name, 'wb').write(data)\n",
      {dir_.string()});
  ASSERT_TRUE(made.started && made.exitCode == 0) << made.output;
  for (const char* name : {"binary-garbage", "binary-truncated", "binary-array-root", "binary-too-deep", "text-garbage",
                           "text-truncated", "text-array-root"}) {
    SCOPED_TRACE(name);
    const std::string damaged = ReadFile(Path(name));
    for (int run = 1; run <= 2; ++run) {
      // The damaged bytes are put back for the second run, so each run meets the same damage while
      // the copy kept by the run before is still there.
      WriteFile(File(), damaged);
      MyPrefs& p = Start();
      EXPECT_EQ(p.SheetWidth, 1536);
      // Gives 1001 and 1002, so the value of the first run cannot pass for that of the second.
      p.SheetWidth = 1000 + run;
      Quit();
      // This start reads the good file just saved, so it must neither report an error nor keep
      // anything aside. That is why a third kept copy must not exist below.
      EXPECT_EQ(Start().SheetWidth, 1000 + run);
      EXPECT_FALSE(MainModule::Prefs->error) << MainModule::Prefs->errorMessage;
      Quit();
    }
    EXPECT_EQ(ReadFile(Path("org.quorvel.Quorvel.plist.unreadable")), damaged);
    EXPECT_EQ(ReadFile(Path("org.quorvel.Quorvel.plist.unreadable-2")), damaged);
    EXPECT_FALSE(std::filesystem::exists(Path("org.quorvel.Quorvel.plist.unreadable-3")));
    // A temporary copy may be left over, but it must not hold the damaged bytes.
    EXPECT_FALSE(std::filesystem::exists(Path("org.quorvel.Quorvel.plist temp")) &&
                 ReadFile(Path("org.quorvel.Quorvel.plist temp")) == damaged);
    // Clears everything this sample left, so that the kept copies of the next one are counted from
    // the first name again. Removing a name that does not exist does nothing.
    for (const char* left : {"org.quorvel.Quorvel.plist.unreadable", "org.quorvel.Quorvel.plist.unreadable-2",
                             "org.quorvel.Quorvel.plist", "org.quorvel.Quorvel.plist temp"}) {
      std::filesystem::remove(Path(left));
    }
  }
}

// A path that holds no regular file is neither read nor replaced, and nothing waits on it.
TEST_F(PreferencesTest, AFifoOrDeviceAtThePathIsLeftAlone) {
  // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here, so
  // a start that tried would hang instead of failing.
  ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
  EXPECT_EQ(Start().SheetWidth, 1536);
  Quit();
  EXPECT_TRUE(std::filesystem::is_fifo(File()));
  std::filesystem::remove(File());
  // The device never reaches an end, so reading it whole would not finish. The link also shows
  // whether a save would replace it.
  std::filesystem::create_symlink("/dev/zero", File());
  ExpectDefaults(Start());
  Quit();
  EXPECT_TRUE(std::filesystem::is_symlink(File()));
  EXPECT_EQ(std::filesystem::read_symlink(File()), "/dev/zero");
  // The link is all there is in the folder: no copy kept aside and no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

// A settings folder that cannot be entered: the program starts with the defaults, says so
// naming the folder, and the quit neither fails nor writes anywhere else.
struct BlockedFolder {
  // Shown when a check fails; its first word also tells the test which case needs a second user.
  const char* name;
  // Makes the folder at the path; true when the test must run without root's rights.
  bool (*make)(const std::filesystem::path& folder);
};

// The lambdas capture nothing, so they convert to the plain function pointers of the struct. What
// each returns follows from root's rights: a link loop stops root as well, while root walks
// through any folder mode.
const BlockedFolder kBlockedFolders[] = {
    {"a link that leads to itself",
     [](const std::filesystem::path& folder) {
       std::filesystem::create_symlink(folder, folder);
       return false;
     }},
    {"mode 000",
     [](const std::filesystem::path& folder) {
       std::filesystem::create_directory(folder);
       // With no rights at all not even the owner can enter, so this case also works when the
       // tests run as an ordinary user.
       std::filesystem::permissions(folder, std::filesystem::perms::none);
       return true;
     }},
    {"another user's, mode 0700 (left by a start with sudo)",
     [](const std::filesystem::path& folder) {
       std::filesystem::create_directory(folder);
       // The folder belongs to the user running the tests, so it is closed only to somebody else:
       // the child that has given up root.
       std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
       return true;
     }},
};

// Runs one start and quit in a child process, as the user nobody when this runs as root; gives
// back the start's error output and its SheetWidth, or the way the child ended.
std::string StartAndQuitInAChild(bool unprivileged) {
  // A child is needed because a process that gives up root through setuid cannot get it back, and
  // the tests after this one would have to go on without it.
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    // The order matters: once setuid has succeeded, the process may no longer change its groups.
    // If any step fails the child ends with 3, so the test never goes on with root's rights
    // unnoticed.
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(3);
    }
    // What escapes ends the child as it would end the program, not in the test framework.
    try {
      // Started inside the child and before the settings are read, so the messages of both the
      // start and the quit are caught.
      testing::internal::CaptureStderr();
      MainModule::Preferences = std::make_shared<MyPrefs>();
      MainModule::ReadPreferences();
      const std::string width = std::to_string(MainModule::Preferences->SheetWidth);
      MainModule::WritePreferences();
      // The width comes first on a line of its own, so the caller can cut it off at the first line
      // break and look for messages in the rest.
      const std::string said = "SheetWidth " + width + "\n" + testing::internal::GetCapturedStderr();
      [[maybe_unused]] const ssize_t written = ::write(pipe[1], said.data(), said.size());
    } catch (...) {
      ::_exit(4);
    }
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string said;
  char buffer[4096];
  // Reads until the pipe ends, which needs the parent's own write end closed beforehand. Reading
  // comes before waiting, because a child with more output than the pipe holds would block in
  // write and never end.
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // What the child managed to say stays in front of the way it ended, so the failure shows both.
  if (!WIFEXITED(status)) return said + "ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return said + "exit " + std::to_string(WEXITSTATUS(status));
  return said;
}

TEST_F(PreferencesTest, AFolderThatCannotBeEnteredGivesTheDefaultsAndSaysSo) {
  // Lets other users pass through the temporary folder. Otherwise the child without rights would
  // be stopped here already, and not at the folder the case is about.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_exec);
  for (const BlockedFolder& blocked : kBlockedFolders) {
    SCOPED_TRACE(blocked.name);
    const std::filesystem::path folder = Path("config");
    const bool unprivileged = blocked.make(folder);
    // The folder would belong to the same user as the child, who could enter it, so the case is
    // left out.
    if (unprivileged && ::geteuid() != 0 && std::string(blocked.name).starts_with("another")) {
      // Without root there is no other user to own it; mode 000 covers the same ground.
      std::filesystem::remove(folder);
      continue;
    }
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const std::string said = StartAndQuitInAChild(unprivileged);
    EXPECT_EQ(said.substr(0, said.find('\n')), "SheetWidth 1536") << said;
    // The text stops at the opening bracket, so the reason given after it is not compared.
    EXPECT_NE(said.find("Quorvel: the settings cannot be read or saved: the folder " + folder.string() +
                        " cannot be entered ("),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("the program starts with the default settings"), std::string::npos) << said;
    std::error_code ignored;
    // Setting permissions follows links and would fail on the one that leads to itself, so a link
    // is skipped. A real folder gets its rights back before it is removed.
    if (!std::filesystem::is_symlink(folder)) std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // A folder with something in it cannot be removed. The error is dropped because the folder
    // would then turn up in the listing that follows and fail the test there.
    std::filesystem::remove(folder, ignored);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) left.push_back(entry.path().filename());
    EXPECT_TRUE(left.empty()) << Joined(left);
  }
}

}  // namespace

namespace {

// When the conversion back to binary fails the settings are still saved, in XML form, and the
// message at quit says so.
TEST_F(PreferencesTest, TheMessageAtQuitSaysWhatBecameOfTheSettings) {
  const platform::RunResult made = testsupport::Python(
      "import plistlib, sys\n"
      "open(sys.argv[1], 'wb').write(plistlib.dumps({'SheetWidth': 800}, fmt=plistlib.FMT_BINARY))\n",
      {File().string()});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // Copied into a string before setenv changes the variable, since the pointer from getenv may not
  // last beyond that.
  const std::string path = std::getenv("PATH");
  // The start still has the full PATH, so the binary file is read normally; only the conversion at
  // the quit is meant to fail.
  Start().SheetWidth = 801;
  setenv("PATH", "/nonexistent", 1);  // the tool is gone before the quit
  testing::internal::CaptureStderr();
  Quit();
  const std::string message = testing::internal::GetCapturedStderr();
  // Put back before the checks, so that the next start and later tests find their tools again.
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(message, "Quorvel: the settings were saved in XML form, not binary (Could not convert " +
                         Path("org.quorvel.Quorvel.plist temp").string() + " to binary1)\n");
  // The file is now XML, and the changed width can be read from it, so the failed conversion cost
  // only the binary form.
  EXPECT_EQ(Start().SheetWidth, 801);
  Quit();
}

}  // namespace
