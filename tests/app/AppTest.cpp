/*
 * Checks the program at three depths: the tables and resources it is built from, an application
 * object run inside the test process, and the built program run as a separate process. The
 * in-process tests share a fixture that makes the application, then its window, and runs the event
 * loop until an action quits it. WatchedApp notes what state the window is in when the
 * application's own open and close events arrive. The process tests see the program from outside:
 * its socket, its exit code and its preferences file.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/Startup.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ProcessSupport.h"
#include "platform/ui/UiTestSupport.h"
#include "settings/MainModule.h"
#include "window/BuildInfo.h"
#include "window/FileTypes.h"
#include "window/MenuBar1.h"
#include "window/Window1.h"

namespace {

TEST(FileTypesTest, TheFourTypesAreMadeAndDeclared) {
  quorvel_test::TestFramework();
  _InitFileTypes();
  struct Expected {
    std::shared_ptr<platform::FileType>* global;
    const char* name;
    const char* extensions;
    const char* macType;
    const char* macCreator;
  };
  const Expected table[] = {
      {&FileTypes::pText, "text", "", "TEXT", "R*ch"},
      {&FileTypes::pVideoQuicktime, "video/quicktime", ".moov;.mov;.qt;.avi;.mpg", "????", "????"},
      {&FileTypes::pJpeg, "image/jpeg", ".jfif;.jpe;.jpeg;.jpg", "JPEG", "prvw"},
      {&FileTypes::pPng, "image/png", ".png", "PNGf", "ogle"},
  };
  for (const Expected& row : table) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(*row.global, nullptr);
    const platform::FileType& type = **row.global;
    EXPECT_EQ(type.Name, row.name);
    EXPECT_EQ(type.Extensions, row.extensions);
    EXPECT_EQ(type.MacType, row.macType);
    EXPECT_EQ(type.MacCreator, row.macCreator);
    // Pointers are compared, so the lookup by name must hand out the very object the global holds,
    // not an equal copy.
    EXPECT_EQ(platform::KnownFileType(row.name), *row.global) << "declared by its name";
  }
  EXPECT_EQ(&FileTypes::VideoQuicktime(), FileTypes::pVideoQuicktime.get());
  EXPECT_EQ(FileTypes::Jpeg() + FileTypes::Png(), "image/jpeg;image/png");
  const std::string movies = platform::OpenDialogFilter(FileTypes::VideoQuicktime().Name);
  EXPECT_EQ(movies.rfind("Movies (*.", 0), 0u) << movies;
  // mp4 and mkv are not among the extensions declared above, so the dialog filter has to offer
  // more than the type itself lists. The space after each pattern makes it match whole: "*.mpg "
  // is not satisfied by "*.mpga".
  for (const char* listed : {"*.moov ", "*.mov ", "*.qt ", "*.avi ", "*.mpg ", "*.mp4 ", "*.mkv "}) {
    EXPECT_NE(movies.find(listed), std::string::npos) << listed;
  }
  EXPECT_TRUE(movies.ends_with(");;All files (*)")) << movies;
}

TEST(BuildDateTest, EachCallGivesANewDateOfTheBuild) {
  std::shared_ptr<platform::Date> first = BuildDate();
  // The first date is changed before the second is asked for; if both calls shared one object, the
  // second would report 1999.
  first->SetYear(1999);
  std::shared_ptr<platform::Date> second = BuildDate();
  EXPECT_NE(first, second);
  EXPECT_EQ(second->Year(), 2010);
  EXPECT_EQ(second->Month(), 8);
  EXPECT_EQ(second->Day(), 20);
  EXPECT_EQ(second->Hour(), 14);
  EXPECT_EQ(second->Minute(), 9);
  EXPECT_EQ(second->Second(), 29);
  EXPECT_EQ(second->LongDate(), "Friday, August 20, 2010");
}

TEST(ProductPictureTest, ComesFromTheResourcesFolderOnceAndIsKept) {
  quorvel_test::TestFramework();
  std::shared_ptr<platform::Picture> picture = Quorvel();
  ASSERT_NE(picture, nullptr) << "Quorvel.png in share/quorvel of the build";
  EXPECT_EQ(picture->Width(), 128);
  EXPECT_EQ(picture->Height(), 128);
  EXPECT_EQ(Quorvel(), picture);
}

TEST(MenuBar1Test, OneBarWithTheFileAndEditMenus) {
  quorvel_test::TestFramework();
  // The function MenuBar1 hides the class of the same name, so the type has to be written with the
  // word class.
  std::shared_ptr<class MenuBar1> bar = MenuBar1();
  EXPECT_EQ(MenuBar1(), bar) << "built once";
  ASSERT_EQ(bar->Count(), 2);
  EXPECT_EQ(bar->Item(0)->Count(), 2);
  EXPECT_EQ(bar->Item(1)->Count(), 8);

  using Kind = platform::MenuItem::Kind;
  struct Row {
    const char* menu;
    const char* name;
    Kind kind;
    const char* text;
    const char* shortcut;
  };
  // The order of rows matters within a menu: it is the order the items must have there. Rows with
  // a null menu are the menus themselves, looked up directly on the bar.
  const Row rows[] = {
      {nullptr, "FileMenu", Kind::Normal, "&File", ""},
      {"FileMenu", "FileQuit", Kind::QuitMenuItem, "&Quit", "Cmd+Q"},
      {"FileMenu", "FileAbout", Kind::AppleMenuItem, "About Quorvel", ""},
      {nullptr, "EditMenu", Kind::Normal, "&Edit", ""},
      {"EditMenu", "EditUndo", Kind::Normal, "&Undo", "Cmd+Z"},
      {"EditMenu", "UntitledMenu1", Kind::Normal, "-", ""},
      {"EditMenu", "EditCut", Kind::Normal, "Cu&t", "Cmd+X"},
      {"EditMenu", "EditCopy", Kind::Normal, "&Copy", "Cmd+C"},
      {"EditMenu", "EditPaste", Kind::Normal, "&Paste", "Cmd+V"},
      {"EditMenu", "EditClear", Kind::Normal, "&Delete", ""},
      {"EditMenu", "UntitledMenu0", Kind::Normal, "-", ""},
      {"EditMenu", "EditSelectAll", Kind::Normal, "Select &All", "Cmd+A"},
  };
  int position[2] = {0, 0};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::MenuItem* parent = row.menu ? bar->Child(row.menu) : bar.get();
    ASSERT_NE(parent, nullptr);
    platform::MenuItem* item = parent->Child(row.name);
    ASSERT_NE(item, nullptr);
    if (row.menu) {
      // Each menu counts its own rows: FileQuit is compared with Item(0) of FileMenu, FileAbout
      // with Item(1), and EditUndo starts again at Item(0) of EditMenu. Top-level rows skip this
      // step, so they are found by name but their order is not compared.
      int& at = position[std::string(row.menu) == "FileMenu" ? 0 : 1];
      EXPECT_EQ(parent->Item(at++), item) << "in the order of the table";
    }
    EXPECT_EQ(item->GetKind(), row.kind);
    EXPECT_EQ(item->Text(), row.text);
    EXPECT_EQ(item->KeyboardShortcut(), row.shortcut);
    EXPECT_TRUE(item->AutoEnable());
  }
}

// The real application object, with its events watched.
class WatchedApp : public App {
 public:
  // Reads the window's state before App::Event_Open runs, so the base handler cannot influence the
  // answer, and looks for the preferences after it returns.
  void Event_Open() override {
    windowOpenedBeforeApp = ::Window1().IsOpened();
    App::Event_Open();
    preferencesMade = MainModule::Preferences != nullptr;
  }
  void Event_Close() override {
    windowClosedBeforeApp = ::Window1().IsClosed();
    App::Event_Close();
  }
  // Each flag starts at the value that fails its check, so an event that never arrives is noticed
  // as well as one that comes in the wrong order.
  bool windowOpenedBeforeApp = true;
  bool preferencesMade = false;
  bool windowClosedBeforeApp = false;
};

class StartUpTest : public ::testing::Test {
 protected:
  // The order counts: the settings folder is redirected before the application exists, so that its
  // settings land in the temporary folder, and the application is made before the window, because
  // TheApplication throws until there is one.
  void SetUp() override {
    quorvel_test::TestFramework();
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    _InitFileTypes();
    app = std::make_unique<WatchedApp>();
    app->SetMenuBar(::MenuBar1());
    _MakeDefaultView();
  }
  // Windows go first because they work for the application object.
  void TearDown() override {
    platform::ReleaseWindows();
    app.reset();
  }

  // Queues the action with a zero timer, so it fires only once the event loop runs, and returns
  // the exit code of the run. The guard ends a run that hangs after 20 seconds with code 99, which
  // a caller expecting 0 reports as a failure. The guard is local, so it cannot fire into a later
  // run.
  int RunThen(std::function<void()> action) {
    QTimer::singleShot(0, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    return app->Run();
  }

  std::vector<std::filesystem::path> PreferenceFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(config.Path())) {
      if (entry.path().extension() == ".plist") files.push_back(entry.path());
    }
    return files;
  }

  quorvel_test::TempFolder config;
  std::unique_ptr<WatchedApp> app;
};

TEST_F(StartUpTest, EveryWayOfQuittingSavesTheSettingsAfterTheWindowClosed) {
  struct Path {
    const char* name;
    std::function<void()> quit;
  };
  // The lambdas look up the window and the menu bar when they are called, not when the table is
  // built, so each one reaches the window made by the latest SetUp.
  const Path paths[] = {
      {"Quit button",
       [] { ::Window1().Control<platform::PushButton>("SelectMovie1").Push(); }},
      {"Quit menu item", [] { ::MenuBar1()->FindItem("FileQuit")->Trigger(); }},
      {"close box", [] { ::Window1().close(); }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    // Each way of quitting needs a fresh application and window, so the fixture is taken down and
    // set up again by hand. The folder in config outlives this, so the files of the previous round
    // are deleted; otherwise they would pass for newly written settings.
    TearDown();
    for (const auto& file : PreferenceFiles()) std::filesystem::remove(file);
    SetUp();
    // The Quit button sits on the main page, shown after the splash; a user reaches it there.
    if (std::string(path.name) == "Quit button") {
      ::Window1().Control<platform::PagePanel>("PagePanel1").SetValue(1);
    }
    EXPECT_EQ(RunThen(path.quit), 0);
    EXPECT_FALSE(app->windowOpenedBeforeApp) << "the application opens first";
    EXPECT_TRUE(app->preferencesMade);
    EXPECT_TRUE(app->windowClosedBeforeApp) << "the window closes first";
    EXPECT_EQ(PreferenceFiles().size(), 1u) << "the settings were written";
  }
}

TEST_F(StartUpTest, TheWindowIsBuiltOnceAndOpensAfterTheApplication) {
  class Window1* built = &::Window1();
  _MakeDefaultView();
  // A second _MakeDefaultView must find the existing window: same address, and still one entry in
  // the window list.
  EXPECT_EQ(&::Window1(), built);
  EXPECT_EQ(platform::Windows().size(), 1u);
  RunThen([] { App().Quit(0); });
  EXPECT_TRUE(built->IsOpened());
  EXPECT_EQ(::App().AutoQuit(), true);
}

TEST_F(StartUpTest, DocumentsThatAreNoMoviesArePassedOver) {
  const std::filesystem::path text = config.Path() / "notes.txt";
  std::ofstream(text) << "not a movie";
  app->OpenDocuments({std::make_shared<platform::FolderItem>(text)});
  // The inner timer puts the quit one step further back in the event queue, giving work already
  // queued for the document a chance to run first.
  EXPECT_EQ(RunThen([] { QTimer::singleShot(0, [] { App().Quit(0); }); }), 0);
  EXPECT_EQ(::Window1().Control<platform::Listbox>("List").ListCount(), 0);
  EXPECT_FALSE(::Window1().Control<platform::PushButton>("MakeSheet").Enabled());
}

// The built program, run as the desktop runs it.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(runtime());
    // Owner-only access is what the XDG base directory specification demands of a runtime folder.
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
    std::filesystem::create_directories(config());
  }
  std::filesystem::path runtime() const { return temp.Path() / "runtime"; }
  std::filesystem::path config() const { return temp.Path() / "config"; }
  std::filesystem::path preferences() const { return config() / "org.quorvel.Quorvel.plist"; }
  std::map<std::string, std::string> Environment() const {
    // Both folders lie in the temporary folder, so the socket and settings stay apart from those
    // of a program the user is running. The offscreen platform lets Qt start without a display.
    return {{"XDG_RUNTIME_DIR", runtime().string()},
            {"XDG_CONFIG_HOME", config().string()},
            {"QT_QPA_PLATFORM", "offscreen"}};
  }
  static std::string Program() {
    const char* build = std::getenv("QUORVEL_BUILD_DIR");
    return std::string(build != nullptr ? build : ".") + "/bin/quorvel";
  }
  bool WaitForSocket() const {
    const auto socket = runtime() / ("quorvel-" + std::to_string(getuid()));
    // Polls up to 1500 times at 20 ms, about 30 seconds, and returns as soon as the socket file
    // exists.
    for (int i = 0; i < 1500; ++i) {
      if (std::filesystem::exists(socket)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  quorvel_test::TempFolder temp;
};

TEST_F(ProgramTest, TerminatingTheProgramSavesTheSettings) {
  const std::filesystem::path text = temp.Path() / "readme.txt";
  std::ofstream(text) << "no movie";
  quorvel_test::Process program(Program(), {text.string()}, Environment());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitForSocket());
  // The pause gives the running program time to write its settings too early, which the next check
  // would catch.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(preferences())) << "written only at quit";
  program.Signal(SIGTERM);
  // Exit code 0 means the signal led to an ordinary quit; the default action of SIGTERM would kill
  // the process before it could save anything.
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_TRUE(std::filesystem::exists(preferences()));
}

TEST_F(ProgramTest, ASecondStartHandsOverAndEnds) {
  quorvel_test::Process first(Program(), {}, Environment());
  // Without this wait the second process could start before the first has its socket, and would
  // then have nobody to hand over to.
  ASSERT_TRUE(WaitForSocket());
  quorvel_test::Process second(Program(), {(temp.Path() / "other.txt").string()}, Environment());
  EXPECT_EQ(second.Wait(), 0);
  // This has to be checked while the first process still runs, because that one writes the same
  // file when it quits.
  EXPECT_FALSE(std::filesystem::exists(preferences())) << "the second start ran no application";
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_TRUE(std::filesystem::exists(preferences()));
}

}  // namespace
