#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QImage>
#include <QMenuBar>
#include <QTimer>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls_support.h"
#include "support/MovieFixtures.h"

// The pages on a real screen: a private Xvfb, started before the toolkit connects, so that the
// window has a handle and page changes turn like a cube.

namespace {

using controls_test::W;
using controls_test::WindowTest;

// Starts Xvfb on a free display for this process and points DISPLAY at it. The server ends with
// the process (it outlives every X connection of the test, so none sees it go).
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    int pipe[2];
    if (::pipe(pipe) != 0) throw std::runtime_error("no pipe for Xvfb");
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      ::close(pipe[0]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
      }
      const std::string fd = std::to_string(pipe[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe[1]);
    std::string display;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(pipe[0]);
    if (child < 0 || display.empty()) throw std::runtime_error("Xvfb did not start");
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No desktop session behind this screen: the toolkit talks to no session bus.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }
};

[[maybe_unused]] const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The transition draws in a widget of its own above the content; none when none runs.
QWidget* Overlay() {
  for (QObject* child : W().children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr || widget == W().Content() || widget == W().QtMenuBar()) continue;
    if (widget->isVisible()) return widget;
  }
  return nullptr;
}

// Made before a page change, watches the window while the change runs (it blocks): whether a
// transition covered the content, and where the About page's blue texts were in each frame.
class TransitionWatch {
 public:
  TransitionWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Sample(); });
    timer_.start(15);
  }

  bool Seen() const { return seen_; }
  // +1 when the About page's texts moved down over the turn, -1 when they moved up, 0 when
  // that cannot be told.
  int AboutPageDirection() const {
    if (centres_.size() < 2) return 0;
    const double moved = centres_.back() - centres_.front();
    return moved > 10 ? 1 : moved < -10 ? -1 : 0;
  }

 private:
  void Sample() {
    QWidget* overlay = Overlay();
    if (overlay == nullptr) return;
    seen_ = true;
    const QImage frame = overlay->grab().toImage().convertToFormat(QImage::Format_RGB32);
    double sumY = 0;
    long count = 0;
    for (int y = 0; y < frame.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
      for (int x = 0; x < frame.width(); ++x) {
        if (qBlue(line[x]) >= 180 && qRed(line[x]) <= 80 && qGreen(line[x]) <= 80) {
          sumY += y;
          ++count;
        }
      }
    }
    if (count > 400) centres_.push_back(sumY / static_cast<double>(count));
  }

  QTimer timer_;
  bool seen_ = false;
  std::vector<double> centres_;
};

class PageTransitionTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Open();
    ASSERT_TRUE(quorvel_test::ProcessEventsUntil([] { return W().IsOnScreen(); }));
  }
  static platform::PagePanel& Panel() { return W().Control<platform::PagePanel>("PagePanel1"); }
  // The splash timer's period ends, as a single shot's does once: stopped, so that its own three
  // seconds (a slow build takes that long) cannot turn the page again in the middle of a test.
  static void TimerFires() {
    W().Control<platform::Timer>("Timer1").SetMode(platform::Timer::Mode::Off);
    W().Timer1_Action();
  }
  static void ChooseAbout() { ::MenuBar1()->FindItem("FileAbout")->Trigger(); }
};

TEST_F(PageTransitionTest, TheSplashTurnsDownToTheMainPageAndAboutTurnsBackUp) {
  TransitionWatch toMain;
  TimerFires();
  EXPECT_TRUE(toMain.Seen());
  EXPECT_EQ(toMain.AboutPageDirection(), 1) << "downward toward the later page";
  EXPECT_EQ(Panel().Value(), 1);
  EXPECT_TRUE(Overlay() == nullptr) << "the change returns when the turn is over";

  TransitionWatch toAbout;
  ChooseAbout();
  EXPECT_TRUE(toAbout.Seen());
  EXPECT_EQ(toAbout.AboutPageDirection(), -1) << "upward toward the earlier page";
  EXPECT_EQ(Panel().Value(), 0);
  EXPECT_TRUE(Overlay() == nullptr);

  TransitionWatch again;
  ChooseAbout();
  EXPECT_FALSE(again.Seen()) << "already on the About page";
}

TEST_F(PageTransitionTest, AChangeWithoutAWindowHandleKeepsTheOlderPageToCompareWith) {
  W().hide();
  TransitionWatch hidden;
  TimerFires();
  EXPECT_FALSE(hidden.Seen());
  EXPECT_EQ(Panel().Value(), 1) << "the page changes all the same";

  W().show();
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([] { return W().IsOnScreen(); }));
  TransitionWatch about;
  ChooseAbout();
  EXPECT_EQ(Panel().Value(), 0);
  EXPECT_FALSE(about.Seen()) << "page 0 is the page of the last animated change";

  TransitionWatch main;
  TimerFires();
  EXPECT_TRUE(main.Seen()) << "the timer's change tries again";
  EXPECT_EQ(main.AboutPageDirection(), 1);
  EXPECT_EQ(Panel().Value(), 1);
}

}  // namespace

namespace {

// A movie handed over while the page turns waits for the turn to end: the turn runs its course
// and only then is the movie loaded and its sheet made.
TEST_F(PageTransitionTest, AMovieHandedOverDuringTheTurnWaitsForItsEnd) {
  prefs->DoOpen = false;
  const auto movie = quorvel_test::CopyFixture(quorvel_test::Fixture::PngMov, temp.Path());
  auto& list = W().Control<platform::Listbox>("List");
  TheApp().OpenDocuments({std::make_shared<platform::FolderItem>(movie)});

  TransitionWatch toMain;
  TimerFires();  // the change runs the whole turn before it returns
  EXPECT_TRUE(toMain.Seen());
  EXPECT_EQ(toMain.AboutPageDirection(), 1) << "the turn ran its course";
  EXPECT_TRUE(Overlay() == nullptr);
  EXPECT_EQ(list.ListCount(), 0) << "the movie waited for the turn to end";

  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([&list] { return list.ListCount() == 1; }));
  EXPECT_TRUE(std::filesystem::exists(temp.Path() / "png.tiff")) << "then its sheet was made";
  EXPECT_TRUE(desktop.messages.empty());
}

}  // namespace
