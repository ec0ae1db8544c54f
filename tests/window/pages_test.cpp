/*
 * Checks the texts made at opening and the single-shot timer that leads from page 0 of the panel
 * to page 1. The window opens on page 0 with the timer running; when it fires, page 1 is shown,
 * and FileAbout returns to page 0 and starts the timer again. The tests shorten the period and
 * process events until the page changes.
 */
#include <regex>
#include <string>

#include "controls_support.h"
#include "platform/core/Date.h"

// The pages on a platform without a screen: no window handle, so every page change is plain.

namespace {

using controls_test::W;
using controls_test::WindowTest;

class PagesTest : public WindowTest {
 protected:
  // Static, so that the lambdas without captures passed to ProcessEventsUntil can call it.
  static platform::PagePanel& Panel() { return W().Control<platform::PagePanel>("PagePanel1"); }
  static platform::Timer& Timer() { return W().Control<platform::Timer>("Timer1"); }
  static std::string Label(const char* name) {
    return W().Control<platform::StaticText>(name).Text();
  }
  // The splash timer, made quick so that the test need not wait its three seconds.
  static void QuickTimer() {
    Timer().SetPeriod(20);
    Timer().Reset();
  }
  static void ChooseAbout() { ::MenuBar1()->FindItem("FileAbout")->Trigger(); }
};

TEST_F(PagesTest, TheAboutTextsAreMadeWhenTheWindowOpens) {
  // Set before Open, because the text holding the year is made while the window opens.
  desktop.now = 1939200000;  // 15 June 2031
  Open();
  const class App& app = ::App();
  EXPECT_EQ(Label("VersieText"), "Version " + std::to_string(app.MajorVersion()) + "." +
                                     std::to_string(app.MinorVersion()) + "." +
                                     std::to_string(app.BugVersion()) + "." +
                                     std::to_string(app.NonReleaseVersion()));
  // The check above takes its numbers from the application, so it survives a version change; this
  // one fixes the shape by itself: four groups of digits, as in 1.0.2.7.
  EXPECT_TRUE(std::regex_match(Label("VersieText"), std::regex(R"(Version \d+\.\d+\.\d+\.\d+)")))
      << Label("VersieText");
  // This date does not follow the clock set above, while the year in CompileText1 does.
  EXPECT_EQ(Label("CompileText"), "Compiled on Friday, August 20, 2010");
  EXPECT_NE(Label("CompileText1").find("2031"), std::string::npos) << Label("CompileText1");
  EXPECT_NE(Label("CompileText1"), "Untitled");
  EXPECT_FALSE(Label("CompileText2").empty());
  EXPECT_NE(Label("CompileText2"), "Untitled");
  EXPECT_EQ(Label("VersieText1"), "Quorvel");

  desktop.now = 1970000000;  // 2032: the text stays what it was at start
  QCoreApplication::processEvents();
  EXPECT_NE(Label("CompileText1").find("2031"), std::string::npos);
}

TEST_F(PagesTest, TheSplashGivesWayToTheMainPageAndAboutBringsItBack) {
  Open();
  EXPECT_EQ(Panel().Value(), 0);
  EXPECT_TRUE(Timer().Running());
  EXPECT_EQ(Timer().Period(), 3000);
  EXPECT_EQ(Timer().GetMode(), platform::Timer::Mode::Single);

  QuickTimer();
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([] { return Panel().Value() == 1; }));
  EXPECT_FALSE(Panel().Page(1)->isHidden());
  EXPECT_FALSE(Timer().Running()) << "single shot";

  // Called on the window directly to see the returned value; the second round goes through the
  // menu item.
  EXPECT_TRUE(W().HandleMenuCommand("FileAbout")) << "the window handles the command";
  EXPECT_EQ(Panel().Value(), 0);
  EXPECT_FALSE(Panel().Page(0)->isHidden());
  EXPECT_TRUE(Timer().Running()) << "restarted";
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([] { return Panel().Value() == 1; }));

  ChooseAbout();  // through the menu item
  EXPECT_EQ(Panel().Value(), 0);
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([] { return Panel().Value() == 1; }));
}

TEST_F(PagesTest, AboutWhileTheAboutPageIsShownOnlyRestartsTheTimer) {
  Open();
  QuickTimer();
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([] { return Panel().Value() == 1; }));
  // Done before the counter below is installed, so this change of page is not counted.
  Panel().SetValue(0);  // the About page with the timer stopped
  ASSERT_FALSE(Timer().Running());
  int changes = 0;
  // The window's own handler is kept and called from the counting one, so page changes still have
  // their usual effect.
  const std::function<void()> handler = Panel().Change;
  Panel().Change = [&] {
    ++changes;
    handler();
  };

  ChooseAbout();
  EXPECT_EQ(Panel().Value(), 0);
  EXPECT_EQ(changes, 0) << "no page change";
  EXPECT_TRUE(Timer().Running()) << "the timer alone was restarted";
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([] { return Panel().Value() == 1; }));
  // The one change counted is the timer's step from page 0 to page 1.
  EXPECT_EQ(changes, 1);
}

}  // namespace
