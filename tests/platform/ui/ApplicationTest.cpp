/*
 * Runs an application with one window in a real event loop and checks the order in which their
 * events arrive. The application, the window and its controls write to one shared log, which the
 * fixture owns. A test hands RunThen an action that starts inside the loop and in the end quits,
 * or sets onDocument to quit on a given document. After Run returns, the log is compared with the
 * start-up entries, those of the test and the closing entries.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/core/Desktop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "platform/ui/YieldPoint.h"

namespace {

using Log = std::vector<std::string>;

// Holds the log by reference, so the log must outlive it.
class RecordingApp : public platform::Application {
 public:
  explicit RecordingApp(Log& log) : log_(log) {}
  void Event_Open() override { log_.push_back("app open"); }
  void Event_Close() override { log_.push_back("app close"); }
  void Event_OpenDocument(std::shared_ptr<platform::FolderItem> item) override {
    log_.push_back("document " + item->Name());
    // The entry is written before the callback runs, so it stands ahead of anything the callback
    // logs or causes.
    if (onDocument) onDocument(item->Name());
  }
  std::function<void(const std::string&)> onDocument;

 private:
  Log& log_;
};

class RecordingWindow : public platform::Window {
 public:
  // Box is added before Field, and the start-up log expects their Open events in that same order.
  explicit RecordingWindow(Log& log) : log_(log) {
    SetContentSize(200, 100);
    auto& box = Add(std::make_unique<platform::CheckBox>(*this, "Box", platform::kNoIndex, Content()));
    box.Open = [this] { log_.push_back("box open"); };
    auto& field = Add(std::make_unique<platform::TextField>(*this, "Field", platform::kNoIndex, Content()));
    field.SetBounds(10, 40, 80, 22);
    field.Open = [this] { log_.push_back("field open"); };
    // The text is looked up when the event comes, so the entry shows what the field holds at that
    // moment.
    field.LostFocus = [this] { log_.push_back("field lost focus " + Control<platform::TextField>("Field").Text()); };
  }
  // The handlers capture this and write to log_, so the controls are destroyed while this part of
  // the object still exists.
  ~RecordingWindow() override { DestroyControls(); }
  void Event_Open() override { log_.push_back("window open"); }
  void Event_Close() override { log_.push_back("window close"); }
  void AddMenuHandlers(platform::Window&) override { log_.push_back("menu handlers"); }

 private:
  Log& log_;
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel_test::TestFramework();
    app = std::make_unique<RecordingApp>(log);
    // AdoptWindow takes over the window; the fixture keeps a plain pointer to it for the tests.
    window = &static_cast<RecordingWindow&>(
        platform::AdoptWindow(std::make_unique<RecordingWindow>(log)));
  }
  void TearDown() override {
    // The windows are released before the application object goes, the reverse of the order in
    // SetUp.
    platform::ReleaseWindows();
    app.reset();
  }

  // Runs the application; action runs once the loop is up.
  int RunThen(std::function<void()> action, std::vector<std::shared_ptr<platform::FolderItem>> documents = {}) {
    // A timer of zero fires only once events are processed, so the action starts inside Run and
    // not before it.
    QTimer::singleShot(0, [action] { action(); });
    // A guard: a quit path that fails must not hang the test.
    QTimer guard;
    guard.setSingleShot(true);
    // The code 99 differs from the 0 and 3 that the tests quit with, so a forced end shows up in
    // those that check the code.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    return app->Run(std::move(documents));
  }

  // Declared first and so destroyed last, since the application and the window refer to it.
  Log log;
  std::unique_ptr<RecordingApp> app;
  RecordingWindow* window = nullptr;
};

// What a run logs before any document or action: the application opens first, and the window's own
// Open comes after those of its controls.
const Log kStart{"app open", "menu handlers", "box open", "field open", "window open"};
const Log kEnd{"window close", "app close"};

Log Concat(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One way to end the program, with the name that a failure shows.
struct QuitPath {
  const char* name;
  std::function<void(platform::Application&, platform::Window&)> quit;
};

TEST_F(ApplicationTest, EveryQuitPathClosesTheWindowBeforeTheApplication) {
  const QuitPath paths[] = {
      {"Quit", [](platform::Application& a, platform::Window&) { a.Quit(0); }},
      {"close box", [](platform::Application&, platform::Window& w) { w.close(); }},
      {"Quit menu item",
       [](platform::Application&, platform::Window&) {
         // The item sits in no menu and is given no application, so Trigger has to find the
         // running one by itself.
         platform::QuitMenuItem item;
         item.SetName("FileQuit");
         item.Trigger();
       }},
  };
  for (const QuitPath& path : paths) {
    SCOPED_TRACE(path.name);
    // The test framework calls SetUp once per test, but each path needs an unused application and
    // window. The log is cleared in between, so that entries from the teardown do not count for
    // the next run.
    TearDown();
    log.clear();
    SetUp();
    app->SetAutoQuit(true);
    const int code = RunThen([&] { path.quit(*app, *window); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(log, Concat(kStart, kEnd));
    // The closed window can still be asked, because it is held until ReleaseWindows in TearDown.
    EXPECT_TRUE(window->IsClosed());
  }
}

TEST_F(ApplicationTest, ClosingTheWindowWithoutAutoQuitKeepsRunning) {
  app->SetAutoQuit(false);
  const int code = RunThen([&] {
    window->close();
    // The question is put off to a later turn of the loop, which gives a quit caused by the close
    // the time to show itself.
    QTimer::singleShot(0, [&] {
      log.push_back(app->Quitting() ? "quitting" : "still running");
      app->Quit(3);
    });
  });
  EXPECT_EQ(code, 3);
  // The window's close is logged once, although Quit comes after the window has already closed.
  EXPECT_EQ(log, Concat(kStart, {"window close", "still running", "app close"}));
}

TEST_F(ApplicationTest, CommandLineDocumentsArriveInOrderAfterStartUp) {
  // The names are out of alphabetical order, so a sorted delivery would fail.
  std::vector<std::shared_ptr<platform::FolderItem>> documents{
      std::make_shared<platform::FolderItem>("/tmp/b.mov"),
      std::make_shared<platform::FolderItem>("/tmp/a.mov"),
      std::make_shared<platform::FolderItem>("/tmp/c.txt")};
  app->onDocument = [&](const std::string& name) {
    if (name == "c.txt") app->Quit(0);
  };
  RunThen([] {}, documents);
  EXPECT_EQ(log, Concat(Concat(kStart, {"document b.mov", "document a.mov", "document c.txt"}), kEnd));
}

TEST_F(ApplicationTest, ADocumentIsHandledToItsEndBeforeTheNext) {
  std::vector<std::shared_ptr<platform::FolderItem>> documents{
      std::make_shared<platform::FolderItem>("/tmp/first.mov"),
      std::make_shared<platform::FolderItem>("/tmp/second.mov")};
  app->onDocument = [&](const std::string& name) {
    // The inner loop gives the second document 50 ms in which it could break in; its entry would
    // then stand before "first done".
    if (name == "first.mov") {
      // A handler that runs events of its own, as a message box does.
      QEventLoop inner;
      QTimer::singleShot(50, &inner, &QEventLoop::quit);
      inner.exec();
      log.push_back("first done");
    } else {
      app->Quit(0);
    }
  };
  RunThen([] {}, documents);
  EXPECT_EQ(log, Concat(Concat(kStart, {"document first.mov", "first done", "document second.mov"}), kEnd));
}

TEST_F(ApplicationTest, DocumentsHandedOverLaterJoinTheQueue) {
  app->onDocument = [&](const std::string& name) {
    if (name == "late.avi") app->Quit(0);
  };
  // The run starts without documents, so this one can only come through the call made while the
  // loop is running.
  RunThen([&] { app->OpenDocuments({std::make_shared<platform::FolderItem>("/tmp/late.avi")}); });
  EXPECT_EQ(log, Concat(Concat(kStart, {"document late.avi"}), kEnd));
}

TEST_F(ApplicationTest, QuitWritesTheEditOfTheFocusedFieldBeforeTheWindowCloses) {
  app->SetAutoQuit(true);
  RunThen([&] {
    auto& field = window->Control<platform::TextField>("Field");
    window->activateWindow();
    field.SetFocus();
    // As typed by the user: the edit is pending until the field loses the focus.
    QWidget* widget = field.Widget();
    // The keys go straight to the widget as user input, which text set from code would not be. The
    // key code is 0 because the character travels in the event's text.
    for (QChar c : QStringLiteral("42")) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(widget, &press);
    }
    app->Quit(0);
  });
  // Stepping back three entries from the end needs at least three in the log.
  ASSERT_GE(log.size(), 3u);
  // Only the tail is compared: the edit is written first, while the window is still open to
  // receive it.
  EXPECT_EQ(Log(log.end() - 3, log.end()),
            (Log{"field lost focus 42", "window close", "app close"}));
}

TEST_F(ApplicationTest, VersionComesFromTheBuild) {
  EXPECT_EQ(app->MajorVersion(), 1);
  EXPECT_EQ(app->MinorVersion(), 0);
  EXPECT_EQ(app->BugVersion(), 0);
  EXPECT_EQ(app->NonReleaseVersion(), 1);
}

TEST_F(ApplicationTest, OneApplicationObjectAtATime) {
  EXPECT_EQ(platform::CurrentApplication(), app.get());
  Log other;
  // The object from SetUp still exists, so the second constructor has to throw.
  EXPECT_THROW(RecordingApp second(other), std::logic_error);
}

TEST_F(ApplicationTest, WaitCursorIsAnOverrideUntilTheArrowComesBack) {
  app->SetMouseCursor(platform::Cursor::Wait);
  // Qt keeps override cursors on a stack. Setting the wait cursor twice must not stack two, or the
  // single return to the arrow below would leave one in force.
  app->SetMouseCursor(platform::Cursor::Wait);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  app->SetMouseCursor(platform::Cursor::StandardPointer);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace

namespace {

// Work on the user-interface thread passes the yield point until the window system has been let
// in once. Meanwhile a document handed over, a timer that is due and a call the layer puts off
// all wait; they come, in their order, once the work is done.
TEST_F(ApplicationTest, TheYieldPointRunsNothingOfTheProgram) {
  // Set along with the log entry, so that the wait further down can tell that the timer has fired.
  bool timerFired = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] { log.push_back("timer"); timerFired = true; });
  RunThen([&] {
    app->OpenDocuments({std::make_shared<platform::FolderItem>("/tmp/waiting.mov")});
    timer.start(0);
    bool letIn = false;
    // This queued call is the probe: it runs when events are let in and notes whether that
    // happened within the yield point. The call it hands to WhenIdle from there must still wait
    // for the end of the work.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          letIn = platform::InYieldPoint();
          platform::WhenIdle([&] { log.push_back("put off"); });
        },
        Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    while (!letIn && clock.elapsed() < 10000) platform::YieldPoint();
    EXPECT_TRUE(letIn) << "the yield point lets the window system in";
    log.push_back("work done");
    // Four entries are due after the start-up ones: the end of the work, the document, the put-off
    // call and the timer. Quitting before they are in would mix the closing entries with them.
    quorvel_test::ProcessEventsUntil([&] { return timerFired && log.size() >= kStart.size() + 4; });
    app->Quit(0);
  });
  const Log middle(log.begin() + static_cast<std::ptrdiff_t>(kStart.size()),
                   log.begin() + static_cast<std::ptrdiff_t>(kStart.size()) + 4);
  // Only the first place is fixed here; the other three entries are looked for anywhere in the
  // range.
  ASSERT_EQ(middle.front(), "work done") << "nothing of the program ran during the work";
  EXPECT_NE(std::find(middle.begin(), middle.end(), "document waiting.mov"), middle.end());
  EXPECT_NE(std::find(middle.begin(), middle.end(), "put off"), middle.end());
  EXPECT_NE(std::find(middle.begin(), middle.end(), "timer"), middle.end());
}

}  // namespace
