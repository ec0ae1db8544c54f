/*
 * Exercises menus, dialogs, font listing and screen transitions against real Qt objects, with a
 * recording desktop in place of the user where an answer is needed. The menu tests share a fixture
 * that opens a window with a small menu bar; they find items by name, trigger them, and then look
 * at the QAction or the text field behind them. The dialog tests declare file types first, because
 * the filter text is built from what has been declared under each type name. The test framework
 * has to be started before windows or dialogs are used, so the fixture and the standalone tests
 * begin with it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <string>
#include <utility>
#include <vector>

#include "UiTestSupport.h"
#include "platform/core/Desktop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Window.h"
#include "support/RecordingDesktop.h"

namespace {

using platform::kNoIndex;

class MenuWindow : public platform::Window {
 public:
  MenuWindow() {
    SetContentSize(200, 80);
    Add(std::make_unique<platform::TextField>(*this, "Field", kNoIndex, Content()));
  }
  // Controls are destroyed here, while the MenuWindow part of the object still exists; by the time
  // the base destructor runs, that part is gone.
  ~MenuWindow() override { DestroyControls(); }
  void Event_EnableMenuItems() override {
    ++enablingPasses;
    // FindItem returns null for a name the bar lacks, hence the check.
    if (auto* about = MenuBar()->FindItem("FileAbout")) about->SetEnabled(true);
  }
  int enablingPasses = 0;
};

// Each top-level menu is appended before its children, since Child has to find it by name. Quit is
// added ahead of About on purpose to the same File menu, so the order seen later in the
// application menu cannot come from the order of appending.
std::shared_ptr<platform::MenuBar> SmallBar() {
  auto bar = std::make_shared<platform::MenuBar>();
  auto file = std::make_shared<platform::MenuItem>();
  file->SetName("FileMenu");
  file->SetText("&File");
  bar->Append(file);
  auto quit = std::make_shared<platform::QuitMenuItem>();
  quit->SetName("FileQuit");
  quit->SetText("&Quit");
  quit->SetKeyboardShortcut("Cmd+Q");
  bar->Child("FileMenu")->Append(quit);
  auto about = std::make_shared<platform::AppleMenuItem>();
  about->SetName("FileAbout");
  about->SetText("About Quorvel");
  bar->Child("FileMenu")->Append(about);
  auto edit = std::make_shared<platform::MenuItem>();
  edit->SetName("EditMenu");
  edit->SetText("&Edit");
  bar->Append(edit);
  // These are plain items with no handler attached, and the same string serves as name and text.
  // The tests rely on them reaching the focused field all the same.
  for (const char* name : {"EditCut", "EditPaste", "EditSelectAll"}) {
    auto item = std::make_shared<platform::MenuItem>();
    item->SetName(name);
    item->SetText(name);
    bar->Child("EditMenu")->Append(item);
  }
  return bar;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel_test::TestFramework();
    // AdoptWindow takes over the unique_ptr, so this pointer is borrowed: it must not be deleted
    // here, nor used once TearDown has released the windows.
    window = &static_cast<MenuWindow&>(platform::AdoptWindow(std::make_unique<MenuWindow>()));
    window->SetMenuBar(SmallBar());
    window->OpenWindow();
    QApplication::setActiveWindow(window);
    // The result of the wait is not asserted; tests that depend on focus wait for the field's
    // HasFocus themselves.
    quorvel_test::ProcessEventsUntil([&] { return window->isActiveWindow(); });
  }
  void TearDown() override { platform::ReleaseWindows(); }

  // Writes a separator as "-", so one vector comparison covers both the order of the items and the
  // grouping. Mnemonic ampersands stay in the text.
  std::vector<std::string> Titles(const QList<QAction*>& actions) {
    std::vector<std::string> titles;
    for (QAction* action : actions) {
      titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    return titles;
  }

  MenuWindow* window = nullptr;
};

TEST_F(MenuTest, AboutAndQuitGoIntoTheApplicationMenu) {
  QMenuBar* bar = window->QtMenuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(Titles(bar->actions()), (std::vector<std::string>{"Quorvel", "&File", "&Edit"}));
  QMenu* appMenu = window->MenuBar()->ApplicationMenu();
  EXPECT_EQ(Titles(appMenu->actions()), (std::vector<std::string>{"About Quorvel", "-", "&Quit"}));
  // In the model both items are still children of the File menu, which is why FindItem reaches
  // them below, but their actions are not placed in its Qt menu.
  EXPECT_TRUE(window->MenuBar()->Child("FileMenu")->Menu()->actions().isEmpty());
  QAction* quit = window->MenuBar()->FindItem("FileQuit")->Action();
  EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q)) << "Cmd+ is Ctrl+ here";
}

TEST_F(MenuTest, VisibleAndEnabledReachTheQtMenus) {
  platform::MenuItem* file = window->MenuBar()->Child("FileMenu");
  file->SetVisible(false);
  EXPECT_FALSE(file->Action()->isVisible());
  platform::MenuItem* cut = window->MenuBar()->FindItem("EditCut");
  cut->SetEnabled(false);
  EXPECT_FALSE(cut->Action()->isEnabled());
  EXPECT_EQ(window->MenuBar()->FindItem("Nothing"), nullptr);
  EXPECT_EQ(window->MenuBar()->Child("EditCut"), nullptr) << "Child looks one level down only";
}

TEST_F(MenuTest, ABoundHandlerThatHandlesTheCommandComesFirst) {
  std::vector<std::string> seen;
  // Captured by reference, so changing it later changes what the same handler answers on the
  // second trigger.
  bool handled = true;
  window->AddMenuHandler("EditSelectAll", [&] {
    seen.push_back("handler");
    return handled;
  });
  auto& field = window->Control<platform::TextField>("Field");
  field.SetText("abc");
  field.SetFocus();
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([&] { return field.HasFocus(); }));
  auto* edit = static_cast<QLineEdit*>(field.Widget());
  // Clears any selection that was there already, so that selected text afterwards can only come
  // from the command.
  edit->deselect();

  // Opening and focusing the window may already have run passes, so the count is compared with its
  // value just before the trigger.
  const int passes = window->enablingPasses;
  window->MenuBar()->FindItem("EditSelectAll")->Action()->trigger();
  EXPECT_EQ(window->enablingPasses, passes + 1) << "the enabling pass runs first";
  EXPECT_FALSE(edit->hasSelectedText()) << "handled: the standard action does not run";
  handled = false;
  window->MenuBar()->FindItem("EditSelectAll")->Trigger();
  EXPECT_EQ(edit->selectedText(), QStringLiteral("abc"));
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(MenuTest, EditCommandsActOnTheFocusedField) {
  auto& field = window->Control<platform::TextField>("Field");
  field.SetText("contact");
  field.SetFocus();
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([&] { return field.HasFocus(); }));
  window->MenuBar()->FindItem("EditSelectAll")->Trigger();
  window->MenuBar()->FindItem("EditCut")->Trigger();
  EXPECT_EQ(field.Text(), "");
  EXPECT_EQ(platform::CurrentClipboard().Text(), "contact");
  // The cut left the field empty. The first paste gives "contact" and the second "contactcontact",
  // so pasting neither empties the clipboard nor replaces the text just pasted.
  window->MenuBar()->FindItem("EditPaste")->Trigger();
  window->MenuBar()->FindItem("EditPaste")->Trigger();
  EXPECT_EQ(field.Text(), "contactcontact");
}

TEST_F(MenuTest, ShowingAMenuRunsTheEnablingPass) {
  platform::MenuItem* about = window->MenuBar()->FindItem("FileAbout");
  about->SetEnabled(false);
  // Emitting the signal by hand stands for the menu opening, without a popup that would have to be
  // closed again. The window's Event_EnableMenuItems then turns About back on.
  emit window->MenuBar()->ApplicationMenu()->aboutToShow();
  EXPECT_TRUE(about->Enabled());
  EXPECT_TRUE(about->Action()->isEnabled());
}

TEST(DialogsTest, FilterNamesTheTypesAndTheirExtensions) {
  quorvel_test::TestFramework();
  platform::DeclareFileType(std::make_shared<platform::FileType>(
      platform::FileType{"image/jpeg", ".jfif;.jpe;.jpeg;.jpg", "JPEG", "prvw"}));
  platform::DeclareFileType(
      std::make_shared<platform::FileType>(platform::FileType{"image/png", ".png", "PNGf", "ogle"}));
  const platform::FileType jpeg = *platform::KnownFileType("image/jpeg");
  const platform::FileType png = *platform::KnownFileType("image/png");
  EXPECT_EQ(jpeg + png, "image/jpeg;image/png");
  // Each extension is listed in lower and upper case, so .jpg yields *.jpg and *.JPG; the two
  // types share one filter, their names joined by a comma.
  EXPECT_EQ(platform::OpenDialogFilter(jpeg + png),
            "image/jpeg, image/png (*.jfif *.JFIF *.jpe *.JPE *.jpeg *.JPEG *.jpg *.JPG *.png *.PNG)");
  EXPECT_EQ(platform::OpenDialogFilter("no/such"), "All files (*)");
  // Codes that match any file add a filter that lists every file, after the type's own.
  platform::DeclareFileType(std::make_shared<platform::FileType>(
      platform::FileType{"text/anything", ".txt", "????", "????"}));
  EXPECT_EQ(platform::OpenDialogFilter("text/anything"), "text/anything (*.txt *.TXT);;All files (*)");
  EXPECT_EQ(platform::KnownFileType("no/such"), nullptr);
}

// The patterns of one filter ("Name (*.a *.b)") and its name.
static std::pair<QString, QStringList> SplitFilter(const QString& filter) {
  const qsizetype open = filter.indexOf('(');
  // Text without a closing pattern list comes back whole as the name, with no patterns.
  if (open < 0 || !filter.endsWith(')')) return {filter, {}};
  // "Movies (*.mov *.MOV)" splits into "Movies" and the two patterns; chopped(1) drops the closing
  // bracket.
  return {filter.left(open).trimmed(), filter.mid(open + 1).chopped(1).split(' ', Qt::SkipEmptyParts)};
}

// A video type whose codes match any file offers the movies people have, whatever the type's own
// list of extensions, then every file.
TEST(DialogsTest, AVideoTypeThatTakesAnyFileOffersTheMoviesPeopleHave) {
  quorvel_test::TestFramework();
  platform::DeclareFileType(std::make_shared<platform::FileType>(
      platform::FileType{"video/quicktime", ".moov;.mov", "????", "????"}));
  platform::DeclareFileType(
      std::make_shared<platform::FileType>(platform::FileType{"image/png", ".png", "PNGf", "ogle"}));
  const QStringList kinds = {"mp4", "m4v", "mkv", "webm", "mov", "qt",  "avi", "mpg", "mpeg", "vob",
                             "ts",  "m2ts", "mts", "flv", "wmv", "asf", "ogv", "3gp", "dv",  "mxf",
                             "moov"};
  struct Case {
    const char* types;
    const char* name;
    QStringList alsoListed;
  };
  // In the second row the image type keeps its own name and extension while the video type turns
  // into "Movies", both within the first filter.
  for (const Case& row : {Case{"video/quicktime", "Movies", {}},
                          Case{"image/png;video/quicktime", "image/png, Movies", {"png"}}}) {
    SCOPED_TRACE(row.types);
    const QStringList filters = QString::fromStdString(platform::OpenDialogFilter(row.types)).split(";;");
    // Asserted rather than expected, because both entries are indexed below.
    ASSERT_EQ(filters.size(), 2);
    auto [name, patterns] = SplitFilter(filters[0]);
    EXPECT_EQ(name, row.name);
    for (const QString& kind : kinds + row.alsoListed) {
      EXPECT_TRUE(patterns.contains("*." + kind)) << kind.toStdString();
      EXPECT_TRUE(patterns.contains("*." + kind.toUpper())) << kind.toStdString();
    }
    // removeDuplicates returns how many entries it removed. An extension such as mov, which is in
    // the type's own list and among the common movie kinds, must appear once.
    EXPECT_EQ(patterns.removeDuplicates(), 0);
    EXPECT_EQ(filters[1], "All files (*)");
  }
}

TEST(DialogsTest, TheDesktopAnswersInPlaceOfTheDialogs) {
  quorvel_test::TestFramework();
  quorvel_test::RecordingDesktop desktop;
  desktop.dialogAnswer = std::make_shared<platform::FolderItem>("/tmp/chosen.mov");
  auto chosen = platform::GetOpenFolderItem("video/quicktime");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->ShellPath(), "/tmp/chosen.mov");
  // The desktop receives the type names as the caller gave them, not the finished filter text.
  EXPECT_EQ(desktop.dialogFilters, std::vector<std::string>{"video/quicktime"});

  desktop.pickerAnswer = platform::RGB(200, 100, 50);
  platform::Color colour = platform::RGB(0, 0, 0);
  EXPECT_TRUE(platform::SelectColor(colour, "Select a Color"));
  EXPECT_EQ(colour, platform::RGB(200, 100, 50));
  // An empty answer stands for a cancelled picker: the call returns false and the caller's colour
  // keeps its value, which was also passed in as the preset.
  desktop.pickerAnswer.reset();
  platform::Color kept = platform::RGB(1, 2, 3);
  EXPECT_FALSE(platform::SelectColor(kept, "Select a Color"));
  EXPECT_EQ(kept, platform::RGB(1, 2, 3));
  ASSERT_EQ(desktop.pickerCalls.size(), 2u);
  EXPECT_EQ(desktop.pickerCalls[1].prompt, "Select a Color");
  EXPECT_EQ(desktop.pickerCalls[1].preset, platform::RGB(1, 2, 3));
}

TEST(FontsTest, IteratorWalksTheInstalledFamiliesOnce) {
  quorvel_test::TestFramework();
  {
    // The inner block ends the recording desktop's life, so the check after it sees the real font
    // list.
    quorvel_test::RecordingDesktop desktop;
    desktop.fontFamilies = {"Zapf", ".Hidden", "Arial"};
    platform::ATSFontIteratorMBS fonts;
    std::vector<std::string> names;
    while (auto font = fonts.NextFont()) names.push_back(font->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Zapf", ".Hidden", "Arial"}));
    // Asking again after the end still gives null; the iterator does not start over.
    EXPECT_EQ(fonts.NextFont(), nullptr);
  }
  EXPECT_FALSE(platform::InstalledFontFamilies().empty()) << "the real list comes from fontconfig";
}

TEST(TransitionTest, NoScreenMeansNoTransition) {
  quorvel_test::TestFramework();
  MenuWindow window;
  window.show();
  platform::CGSConnectionMBS connection;
  EXPECT_EQ(connection.CGSWindow(window), nullptr) << "the offscreen platform has no screen";

  // Win is left unset while type and option are filled in, so the missing window is what makes the
  // request fail.
  platform::CGSTransitionRequestMBS request;
  request.TransitionType = 7;
  request.TransitionOption = 0;
  EXPECT_EQ(connection.NewTransition(request), nullptr) << "no window in the request";
}

}  // namespace
