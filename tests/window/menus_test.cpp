/*
 * Drives the menu bar of an opened window and checks it twice over: as the program's own items and
 * as the Qt actions behind them. Items are found by name in the one shared bar and triggered, and
 * the effects are read back from the window's fields, the desktop clipboard, the preferences and
 * the stored settings. Each test opens the window before it looks at the menus.
 */
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>

#include <string>
#include <vector>

#include "controls_support.h"
#include "platform/ui/Menu.h"

namespace {

using controls_test::W;
using controls_test::WindowTest;

using MenusTest = WindowTest;

platform::MenuItem* Item(const char* name) { return ::MenuBar1()->FindItem(name); }

TEST_F(MenusTest, TheWindowShowsTheOneBarAndFindsEachItemByName) {
  Open();
  ASSERT_EQ(W().MenuBar(), ::MenuBar1().get());
  // An assertion that stops the test, since the next lines index entries 0 and 1 of the bar.
  ASSERT_EQ(W().MenuBar()->Count(), 2);
  EXPECT_EQ(W().MenuBar()->Item(0)->Count(), 2);
  EXPECT_EQ(W().MenuBar()->Item(1)->Count(), 8);

  using Accessor = platform::MenuItem* (Window1::*)();
  // Member pointers let one loop pair each window accessor with the name its item must carry.
  const std::pair<Accessor, const char*> accessors[] = {
      {&Window1::FileMenu, "FileMenu"},
      {&Window1::EditMenu, "EditMenu"},
      {&Window1::EditUndo, "EditUndo"},
      {&Window1::UntitledMenu1, "UntitledMenu1"},
      {&Window1::EditCut, "EditCut"},
      {&Window1::EditCopy, "EditCopy"},
      {&Window1::EditPaste, "EditPaste"},
      {&Window1::EditClear, "EditClear"},
      {&Window1::UntitledMenu0, "UntitledMenu0"},
      {&Window1::EditSelectAll, "EditSelectAll"},
  };
  for (const auto& [accessor, name] : accessors) {
    platform::MenuItem* item = (W().*accessor)();
    ASSERT_NE(item, nullptr) << name;
    EXPECT_EQ(item->Name(), name);
    // Comparing pointers shows that accessor and lookup give the same object, not two items with
    // equal names.
    EXPECT_EQ(item, Item(name));
  }
  ASSERT_NE(W().FileAbout(), nullptr);
  EXPECT_EQ(W().FileAbout(), Item("FileAbout"));
  ASSERT_NE(W().FileQuit(), nullptr);
  EXPECT_EQ(W().FileQuit(), Item("FileQuit"));
  EXPECT_EQ(W().UntitledMenu0()->Text(), "-");
  EXPECT_EQ(W().EditSelectAll()->KeyboardShortcut(), "Cmd+A");
}

TEST_F(MenusTest, AboutIsEnabledAndTheFileMenuHiddenAfterEveryEnablingPass) {
  Open();
  platform::MenuItem* file = Item("FileMenu");
  platform::MenuItem* about = Item("FileAbout");
  EXPECT_TRUE(about->Enabled()) << "from the pass made when the window opened";
  EXPECT_FALSE(file->Visible());

  // Four routes that must each end in an enabling pass. The aboutToShow signals are emitted by
  // hand, so no menu has to pop up.
  const std::vector<std::pair<const char*, std::function<void()>>> passes{
      {"the window's event", [] { W().Event_EnableMenuItems(); }},
      {"the application menu about to show",
       [] { emit ::MenuBar1()->ApplicationMenu()->aboutToShow(); }},
      {"the Edit menu about to show", [] { emit Item("EditMenu")->Menu()->aboutToShow(); }},
      {"a command chosen", [] { Item("EditCopy")->Trigger(); }},
  };
  for (const auto& [name, pass] : passes) {
    SCOPED_TRACE(name);
    // Both states are first turned the wrong way round, so the checks below can hold only if this
    // very pass put them right.
    about->SetEnabled(false);
    file->SetVisible(true);
    pass();
    EXPECT_TRUE(about->Enabled());
    EXPECT_TRUE(about->Action()->isEnabled());
    EXPECT_FALSE(file->Visible());
    EXPECT_FALSE(file->Action()->isVisible());
    EXPECT_TRUE(Item("EditCut")->Enabled()) << "nothing is disabled";
  }
}

TEST_F(MenusTest, AboutAndQuitShowInTheApplicationMenuBesideEdit) {
  Open();
  std::vector<std::string> shown;
  // Qt keeps hidden actions in the list, so they are filtered out here to leave what the user
  // sees.
  for (QAction* action : W().QtMenuBar()->actions()) {
    if (action->isVisible()) shown.push_back(action->text().toStdString());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Quorvel", "&Edit"}));
  std::vector<std::string> appMenu;
  for (QAction* action : ::MenuBar1()->ApplicationMenu()->actions()) {
    appMenu.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  }
  EXPECT_EQ(appMenu, (std::vector<std::string>{"About Quorvel", "-", "&Quit"}));
  EXPECT_EQ(Item("FileQuit")->Action()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
}

// A field's own cut, copy and paste go through the desktop's clipboard, as in any other program.
std::string DesktopClipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

TEST_F(MenusTest, EditCommandsWorkOnTheFocusedNumberFieldAndCountAsTyping) {
  OpenOnMainPage();
  Focus("PageBorderTop");
  // Selecting everything first makes the cut take the whole text, 150, and leaves the field empty
  // for the undo to refill.
  Item("EditSelectAll")->Trigger();
  Item("EditCut")->Trigger();
  EXPECT_EQ(Text("PageBorderTop"), "");
  EXPECT_EQ(DesktopClipboard(), "150");
  Item("EditUndo")->Trigger();
  EXPECT_EQ(Text("PageBorderTop"), "150");

  Focus("SheetWidth");
  Item("EditSelectAll")->Trigger();
  Item("EditCopy")->Trigger();
  EXPECT_EQ(DesktopClipboard(), "1536");
  Focus("PageBorderTop");
  Item("EditSelectAll")->Trigger();
  // Clear must leave the clipboard alone: the paste that follows still has to find the 1536 copied
  // from SheetWidth.
  Item("EditClear")->Trigger();
  EXPECT_EQ(Text("PageBorderTop"), "");
  Item("EditPaste")->Trigger();
  EXPECT_EQ(Text("PageBorderTop"), "1536");
  EXPECT_EQ(prefs->PageBorderTop, 150) << "the field still has the focus";

  Item("FileQuit")->Trigger();  // quits through the window's close path with the field focused
  EXPECT_TRUE(W().IsClosed());
  // Quitting must commit the edit still pending in the focused field: the preference was 150 a
  // moment ago, and now both it and the stored value are 1536.
  EXPECT_EQ(prefs->PageBorderTop, 1536);
  EXPECT_EQ(StoredInteger("PageBorderTop"), "1536");
}

TEST_F(MenusTest, QuitFromTheMenuSavesTheWindowsPlace) {
  Open();
  // Two different numbers, so that a mix-up of left and top would show.
  W().SetLeft(77);
  W().SetTop(66);
  Item("FileQuit")->Trigger();
  EXPECT_TRUE(TheApp().Quitting());
  EXPECT_EQ(StoredInteger("WinLeft"), "77");
  EXPECT_EQ(StoredInteger("WinTop"), "66");
}

}  // namespace
