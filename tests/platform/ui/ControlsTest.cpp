/*
 * Tests the controls in a real window: which changes raise an event, what out-of-range input does,
 * and how focus, drops, the mouse and timers reach the handlers. A test adds controls to the
 * fixture's window, sets handlers that record their calls, then acts through the control's own
 * methods or through Qt events sent to its widget. The two routes matter, because text set from
 * code and text typed by a user are treated differently. Where a result depends on the window
 * system or a timer, the test processes events until it is there.
 */
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"

namespace {

using platform::kNoIndex;

class TestWindow : public platform::Window {
 public:
  TestWindow() { SetContentSize(300, 200); }
  // The controls are destroyed here, while the window is still a TestWindow.
  ~TestWindow() override { DestroyControls(); }
};

class ControlsTest : public ::testing::Test, public quorvel_test::WithFramework {
 protected:

  // The window takes ownership and the caller gets a reference, which is good as long as the
  // window keeps the control.
  template <class T>
  T& Make(const std::string& name, int32_t index = kNoIndex) {
    return window.Add(std::make_unique<T>(window, name, index, window.Content()));
  }

  // Shows the window and gives it the keyboard, as a user's click would.
  void Activate() {
    window.show();
    // The focus tests need an active window, and activation may arrive with later events, so the
    // helper waits for it.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(quorvel_test::ProcessEventsUntil([&] { return window.isActiveWindow(); }));
  }

  // Sends one key press per character straight to the widget, so the field takes it as a user's
  // edit. The focus is not moved; the caller sets it first.
  void Type(platform::TextField& field, const QString& text) {
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(field.Widget(), &press);
    }
  }

  // The base classes are constructed before this member, so WithFramework is in place when the
  // window is made.
  TestWindow window;
};

TEST_F(ControlsTest, CheckBoxSetFromCodeRaisesActionOnlyOnChange) {
  auto& box = Make<platform::CheckBox>("Box");
  std::vector<bool> seen;
  box.Action = [&] { seen.push_back(box.Value()); };
  box.SetValue(true);
  box.SetValue(true);
  box.SetValue(false);
  // The second SetValue(true) changes nothing and is missing from the list.
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(ControlsTest, PopupMenuSetFromCodeRaisesChangeButFillingItDoesNot) {
  auto& popup = Make<platform::PopupMenu>("Popup");
  std::vector<int32_t> seen;
  // Records the row at the time of each event, so the list shows both how often and with what
  // state it was raised.
  popup.Change = [&] { seen.push_back(popup.ListIndex()); };

  popup.AddRows({"Arial", "Courier", "Times"});
  EXPECT_EQ(popup.ListCount(), 3);
  EXPECT_EQ(popup.ListIndex(), -1) << "filling selects nothing";
  EXPECT_EQ(popup.Text(), "");

  popup.SetListIndex(2);
  // Choosing the row that is already chosen raises nothing.
  popup.SetListIndex(2);
  EXPECT_EQ(popup.Text(), "Times");
  popup.SetListIndex(7);  // outside the rows: none selected
  EXPECT_EQ(popup.ListIndex(), -1);

  popup.SetListIndex(0);
  // Row 0 was chosen, so the index drops to -1 here, yet no Change follows.
  popup.DeleteAllRows();
  EXPECT_EQ(popup.ListCount(), 0);
  EXPECT_EQ(popup.ListIndex(), -1);
  popup.AddRow("Helvetica");
  EXPECT_EQ(popup.ListIndex(), -1);
  EXPECT_EQ(popup.List(0), "Helvetica");
  // Reading past the last row gives an empty text.
  EXPECT_EQ(popup.List(1), "");

  // One entry each for row 2, for 7 turned into -1, and for row 0; filling, repeating and emptying
  // left none.
  EXPECT_EQ(seen, (std::vector<int32_t>{2, -1, 0}));
}

TEST_F(ControlsTest, PopupMenuChosenByTheUserRaisesChange) {
  auto& popup = Make<platform::PopupMenu>("Popup");
  popup.AddRows({"PNG", "TIFF", "JPEG"});
  popup.SetListIndex(0);
  int changes = 0;
  popup.Change = [&] { ++changes; };
  // Goes past SetListIndex to the Qt widget, so the control has to notice the change by itself.
  static_cast<QComboBox*>(popup.Widget())->setCurrentIndex(2);  // what a pick in the list does
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(popup.Text(), "JPEG");
}

TEST_F(ControlsTest, TextFieldRaisesLostFocusWhenTheFocusMovesOn) {
  auto& first = Make<platform::TextField>("First");
  auto& second = Make<platform::TextField>("Second");
  second.SetBounds(0, 40, 60, 22);
  std::vector<std::string> written;
  first.LostFocus = [&] { written.push_back(first.Text()); };
  Activate();
  first.SetFocus();
  // The key presses must not start before the field really has the focus.
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([&] { return first.HasFocus(); }));
  Type(first, "12.5");
  EXPECT_TRUE(written.empty()) << "nothing is written while the field keeps the focus";
  second.SetFocus();
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([&] { return second.HasFocus(); }));
  // A single entry with the whole text: the field is written once on leaving, not per key.
  EXPECT_EQ(written, (std::vector<std::string>{"12.5"}));
}

TEST_F(ControlsTest, CommitPendingEditWritesOnlyATypedEditOfTheFocusedField) {
  auto& first = Make<platform::TextField>("First");
  auto& second = Make<platform::TextField>("Second");
  int firstWrites = 0, secondWrites = 0;
  first.LostFocus = [&] { ++firstWrites; };
  second.LostFocus = [&] { ++secondWrites; };
  Activate();
  first.SetFocus();
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([&] { return first.HasFocus(); }));

  first.CommitPendingEdit();
  EXPECT_EQ(firstWrites, 0) << "nothing typed yet";
  first.SetText("set by code");
  // The field has the focus and a new text, but no key was pressed.
  first.CommitPendingEdit();
  EXPECT_EQ(firstWrites, 0) << "text from code is no pending edit";

  Type(first, "7");
  // Asking the other field must neither write it nor use up the edit waiting in the first.
  second.CommitPendingEdit();
  EXPECT_EQ(secondWrites, 0) << "not the focused field";
  // The window passes the request on to the field that has the focus.
  window.CommitPendingEdit();
  EXPECT_EQ(firstWrites, 1);
  // The typed 7 lands behind the text that was set from code.
  EXPECT_EQ(first.Text(), "set by code7");
  first.CommitPendingEdit();
  EXPECT_EQ(firstWrites, 1) << "written once";
}

TEST_F(ControlsTest, DragItemWalksTheDropInOrder) {
  // The entry without a file keeps its place in the walk, so the handler sees three items.
  platform::DragItem item({std::make_shared<platform::FolderItem>("/m/one.mov"), nullptr,
                           std::make_shared<platform::FolderItem>("/m/three.avi")});
  std::vector<std::string> walk;
  // The item starts on its first entry, so it is read before the first NextItem; a plain while
  // loop would skip one.
  do {
    walk.push_back(item.FolderItemAvailable() ? item.FolderItem()->Name() : "(no file)");
  } while (item.NextItem());
  EXPECT_EQ(walk, (std::vector<std::string>{"one.mov", "(no file)", "three.avi"}));
  // At the end NextItem keeps answering false.
  EXPECT_FALSE(item.NextItem());

  // A drop without entries can be asked the same questions and answers no file.
  platform::DragItem empty({});
  EXPECT_FALSE(empty.FolderItemAvailable());
  EXPECT_EQ(empty.FolderItem(), nullptr);
  EXPECT_FALSE(empty.NextItem());
}

// Sends a drag over target and drops it there, as the window does for a drop under the pointer.
void DragAndDrop(QWidget* target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  // The enter event goes first, since Qt delivers a drop only where the drag was accepted. Both
  // events point to the same data, which lives until the function returns.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
}

TEST_F(ControlsTest, AcceptedDropsRaiseDropObjectWithTheFilesInOrder) {
  auto& panel = window.Add(std::make_unique<platform::PagePanel>(window, "Panel", kNoIndex,
                                                                  window.Content(), 1));
  panel.SetBounds(0, 0, 300, 200);
  // The list is a child of the panel's page, so a drop it does not take can pass up to the panel.
  // The button is a child of the window's content and has no such parent.
  auto& list = window.Add(std::make_unique<platform::Listbox>(window, "List", kNoIndex, panel.Page(0)));
  list.SetBounds(10, 10, 200, 60);
  auto& button = window.Add(std::make_unique<platform::PushButton>(window, "Button", kNoIndex, window.Content()));
  button.SetBounds(220, 10, 60, 20);
  std::vector<std::string> seen;
  auto recorder = [&](const std::string& who) {
    // The name is copied into the handler, which outlives the call that made it; the list of
    // entries is shared by all three.
    return [&seen, who](platform::DragItem& item, int32_t) {
      seen.push_back(who);
      do {
        seen.push_back(item.FolderItemAvailable() ? item.FolderItem()->ShellPath() : "-");
      } while (item.NextItem());
    };
  };
  panel.DropObject = recorder("panel");
  list.DropObject = recorder("list");
  button.DropObject = recorder("button");
  // Only the panel and the list ask for files. The button has a handler but does not ask, which
  // the last part relies on.
  panel.AcceptFileDrop("video/quicktime");
  list.AcceptFileDrop("video/quicktime");
  // A scroll area receives its drops on an inner viewport, which Qt gives this object name.
  QWidget* viewport = list.Widget()->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
  ASSERT_NE(viewport, nullptr);
  // The middle entry is no local file and has to show up as "-" between the two others. The last
  // one checks that a space in a name survives.
  const QList<QUrl> urls{QUrl::fromLocalFile("/movies/b.mov"), QUrl("https://example.org/x.mov"),
                         QUrl::fromLocalFile("/movies/a b.avi")};

  DragAndDrop(viewport, urls);
  // The handler may run after the drop event has returned, so the test waits for its first entry.
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"list", "/movies/b.mov", "-", "/movies/a b.avi"}));

  // Qt gives no drag to a disabled widget: a drop on the disabled list reaches the panel.
  seen.clear();
  list.SetEnabled(false);
  DragAndDrop(viewport, {QUrl::fromLocalFile("/movies/c.mpg")});
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"panel", "/movies/c.mpg"}));

  seen.clear();
  DragAndDrop(button.Widget(), urls);
  // There is no entry to wait for, so the pending events are run once to give a wrong call its
  // chance.
  QCoreApplication::processEvents();
  EXPECT_TRUE(seen.empty()) << "a control that did not ask for drops gets none";
}

TEST_F(ControlsTest, ControlsAreFoundByNameAndIndex) {
  // Indexes 0 and 2 leave a gap at 1, which must not be filled by a neighbour.
  Make<platform::StaticText>("Label", 0);
  Make<platform::StaticText>("Label", 2);
  Make<platform::PushButton>("Button");
  EXPECT_NE(window.Find<platform::StaticText>("Label", 2), nullptr);
  EXPECT_EQ(window.Find<platform::StaticText>("Label", 1), nullptr);
  EXPECT_EQ(window.Find<platform::StaticText>("Label"), nullptr) << "an array member needs its index";
  EXPECT_EQ(window.Find<platform::CheckBox>("Button"), nullptr) << "wrong class";
  // A search by base class finds the button too.
  EXPECT_NE(window.Find<platform::RectControl>("Button"), nullptr);
  // Find answers a missing control with null, Control with an exception.
  EXPECT_THROW(window.Control<platform::StaticText>("Label", 9), std::out_of_range);
}

TEST_F(ControlsTest, PlacesAreInWindowContentCoordinatesWhateverTheParent) {
  auto& panel = window.Add(std::make_unique<platform::PagePanel>(window, "Panel", kNoIndex,
                                                                  window.Content(), 2));
  panel.SetBounds(3, 3, 290, 190);
  auto& group = window.Add(std::make_unique<platform::GroupBox>(window, "Group", kNoIndex, panel.Page(1)));
  group.SetBounds(13, 20, 200, 100);
  auto& box = window.Add(std::make_unique<platform::CheckBox>(window, "Box", kNoIndex, group.Widget()));
  // Given in window coordinates: with the group at 13, 20 the widget lands at 20 - 13 = 7 and 30 -
  // 20 = 10 inside it.
  box.SetBounds(20, 30, 90, 20);
  EXPECT_EQ(box.Left(), 20);
  EXPECT_EQ(box.Top(), 30);
  EXPECT_EQ(box.Widget()->pos(), QPoint(7, 10)) << "relative to the group box";
  EXPECT_EQ(group.Left(), 13);
}

TEST_F(ControlsTest, PagePanelShowsOnePageAndRaisesChangeOnAChange) {
  auto& panel = window.Add(std::make_unique<platform::PagePanel>(window, "Panel", kNoIndex,
                                                                  window.Content(), 2));
  panel.SetBounds(0, 0, 300, 200);
  std::vector<int32_t> changes;
  panel.Change = [&] { changes.push_back(panel.Value()); };
  EXPECT_EQ(panel.Value(), 0);
  // The window is not shown in this test, so isVisible would be false for both pages; isHidden
  // tells which one was put away.
  EXPECT_FALSE(panel.Page(0)->isHidden());
  EXPECT_TRUE(panel.Page(1)->isHidden());
  panel.SetValue(1);
  panel.SetValue(1);
  // There are two pages, so 5 is out of range: the page stays at 1 and no event comes.
  panel.SetValue(5);
  EXPECT_EQ(changes, (std::vector<int32_t>{1}));
  EXPECT_TRUE(panel.Page(0)->isHidden());
  EXPECT_FALSE(panel.Page(1)->isHidden());
  // The page has the full size of the panel.
  EXPECT_EQ(panel.Page(1)->size(), QSize(300, 200));
}

TEST_F(ControlsTest, CanvasClaimedPressDeliversTheReleaseWhereverItHappens) {
  auto& canvas = Make<platform::Canvas>("Canvas");
  canvas.SetBounds(10, 10, 28, 20);
  std::vector<std::string> seen;
  bool claim = false;
  canvas.MouseDown = [&](int32_t x, int32_t y) {
    seen.push_back("down " + std::to_string(x) + "," + std::to_string(y));
    // The answer tells the canvas whether the handler claims the press; MouseUp follows only when
    // it does.
    return claim;
  };
  canvas.MouseUp = [&](int32_t x, int32_t y) {
    seen.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  };
  auto click = [&](QPoint down, QPoint up) {
    QMouseEvent press(QEvent::MouseButtonPress, down, canvas.Widget()->mapToGlobal(down),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas.Widget(), &press);
    // The last but one argument lists the buttons still held after the event, hence none here and
    // the left one in the press.
    QMouseEvent release(QEvent::MouseButtonRelease, up, canvas.Widget()->mapToGlobal(up),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas.Widget(), &release);
  };
  click({3, 4}, {5, 6});
  claim = true;
  click({1, 2}, {200, -40});
  // The unclaimed first press has no "up". The claimed one gets its release far outside the 28 x
  // 20 canvas, in coordinates that still count from the canvas's corner and so may be negative.
  EXPECT_EQ(seen, (std::vector<std::string>{"down 3,4", "down 1,2", "up 200,-40"}));
}

TEST_F(ControlsTest, ListboxHeadingsWidthsAndCells) {
  auto& list = Make<platform::Listbox>("List");
  list.SetBounds(0, 0, 377, 60);
  list.SetHeadings({"Name", "Size", "Filesize", "Framecount"});
  list.SetColumnWidths("*,80,80,80");
  // The star column gets its width from the layout, so the window is shown before widths are read.
  window.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(list.ColumnCount(), 4);
  EXPECT_EQ(list.Heading(3), "Framecount");
  EXPECT_EQ(list.ColumnWidth(1), 80);
  EXPECT_EQ(list.ColumnWidth(3), 80);
  const auto* tree = list.Widget();
  // Three columns of 80 make 240. The sum is compared with the viewport and not with the 377 of
  // the control, as a frame can take some of that.
  EXPECT_EQ(list.ColumnWidth(0) + 240, static_cast<const QAbstractScrollArea*>(tree)->viewport()->width())
      << "the first column takes what the others leave";

  EXPECT_EQ(list.LastIndex(), -1);
  list.AddRow("");
  list.SetCell(list.LastIndex(), 3, "1542");
  // Row 4 does not exist; the write is dropped and adds no row, so the count stays at 1.
  list.SetCell(4, 0, "ignored");
  EXPECT_EQ(list.ListCount(), 1);
  EXPECT_EQ(list.Cell(0, 3), "1542");
  // Reading outside the columns or rows gives an empty text.
  EXPECT_EQ(list.Cell(0, 9), "");
  EXPECT_EQ(list.Cell(3, 0), "");
  list.DeleteAllRows();
  EXPECT_EQ(list.ListCount(), 0);
  EXPECT_EQ(list.LastIndex(), -1);
}

TEST_F(ControlsTest, SystemFontNamesAreTheSameFontsInControlsAndInPictures) {
  auto& label = Make<platform::StaticText>("Label");
  const auto picture = platform::NewPicture(200, 40, 24);
  ASSERT_NE(picture, nullptr);
  platform::Graphics& g = picture->Graphics();
  // The label is given no size, so the widths below agree only if size 0 in a picture means the
  // size a control has by itself.
  g.SetTextSize(0);
  const std::string text = "Make Sheet 1536 x 2048";
  for (const char* name : {"System", "SmallSystem", ""}) {
    label.SetTextFont(name);
    g.SetTextFont(name);
    const QFont font = label.Widget()->font();
    // An equal width for a text of mixed letters and digits stands for the same font at the same
    // size.
    EXPECT_EQ(QFontMetrics(font).horizontalAdvance(QString::fromStdString(text)), g.StringWidth(text))
        << '"' << name << '"';
    // QFontInfo reports the font really in use, where QFont would only repeat the name asked for.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans")) << '"' << name << '"';
  }
}

TEST_F(ControlsTest, SingleShotTimerFiresOnceAndResetStartsItAgain) {
  auto& timer = window.Add(std::make_unique<platform::Timer>(window, "Timer", kNoIndex));
  int fired = 0;
  timer.Action = [&] { ++fired; };
  timer.SetPeriod(5);
  // Choosing the mode sets the timer going; no separate start is needed.
  timer.SetMode(platform::Timer::Mode::Single);
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([&] { return fired == 1; }));
  // After firing the timer is at rest but keeps its mode, which is why Reset can start it again.
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(timer.GetMode(), platform::Timer::Mode::Single);
  timer.Reset();
  EXPECT_TRUE(timer.Running());
  ASSERT_TRUE(quorvel_test::ProcessEventsUntil([&] { return fired == 2; }));
  timer.SetMode(platform::Timer::Mode::Off);
  // With the mode off, Reset starts nothing.
  timer.Reset();
  EXPECT_FALSE(timer.Running());
}

}  // namespace
