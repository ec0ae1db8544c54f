/*
 * Checks the window as it is built, before it is opened: its controls, texts, places, starting
 * states, bound events and Tab order. The accessor builds the window when a test first asks for it
 * and then returns the same one. Tests reach a control by name, and by index within a control
 * array, and look through to the Qt widget beneath where the control itself does not tell enough.
 * No test here calls OpenWindow, so the text fields and font menus are still empty.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <set>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiTestSupport.h"
#include "window/BuildInfo.h"
#include "window/FileTypes.h"
#include "window/MenuBar1.h"
#include "window/Window1.h"

namespace {

using platform::kNoIndex;

class Window1LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel_test::TestFramework();
    FileTypes::_Initialize();
  }
  // Each test builds the window afresh: the splash timer's test turns the page.
  void TearDown() override { platform::ReleaseWindows(); }
  // The accessor function and the class share the name Window1, and the function hides the class.
  // The word class picks the type, and the call with :: picks the function. The tests below need
  // the same word wherever they name the type.
  static class Window1& W() { return ::Window1(); }
};

TEST_F(Window1LayoutTest, BuiltOnceByTheAccessor) {
  class Window1& first = W();
  // Counted before the second access, so controls added by a repeated build would show.
  const std::size_t controls = first.Controls().size();
  EXPECT_EQ(&W(), &first);
  EXPECT_EQ(first.Controls().size(), controls);
  EXPECT_EQ(platform::Windows().size(), 1u);
  EXPECT_EQ(controls, 71u) << "every control of the layout, the timer among them";
}

TEST_F(Window1LayoutTest, FixedSizeTitledWindowWithTheMenuBar) {
  class Window1& w = W();
  EXPECT_EQ(w.Width(), 819);
  EXPECT_EQ(w.Height(), 378);
  EXPECT_EQ(w.Content()->size(), QSize(819, 378));
  w.adjustSize();
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "not resizable";
  EXPECT_EQ(w.Title(), "Quorvel");
  const Qt::WindowFlags flags = w.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  // Compared by address: the window must carry the shared menu bar itself, not one that merely
  // looks the same.
  EXPECT_EQ(w.MenuBar(), ::MenuBar1().get());
}

TEST_F(Window1LayoutTest, StartsOnTheAboutPageWithItsStartingStates) {
  class Window1& w = W();
  EXPECT_EQ(w.Control<platform::PagePanel>("PagePanel1").Value(), 0);
  EXPECT_EQ(w.Control<platform::PagePanel>("PagePanel1").PanelCount(), 2);
  EXPECT_FALSE(w.Control<platform::PushButton>("MakeSheet").Enabled());
  EXPECT_FALSE(w.Control<platform::Listbox>("List").Enabled());
  for (const char* name : {"SheetWidth", "SheetHeight", "PicsWidth", "PicsHeight", "GapSizeH",
                           "GapSizeV", "PageBorderTop", "PageBorderBottom", "PageBorderLeft",
                           "PageBorderRight", "TimestampSize", "FileNameSize"}) {
    SCOPED_TRACE(name);
    auto& field = w.Control<platform::TextField>(name);
    EXPECT_EQ(field.Text(), "");
    // alignment() combines horizontal and vertical bits, so the horizontal one is tested by itself
    // instead of comparing the whole value. The unchecked cast relies on a TextField wrapping a
    // QLineEdit.
    EXPECT_TRUE(static_cast<QLineEdit*>(field.Widget())->alignment() & Qt::AlignHCenter);
  }
  for (const char* name : {"ImageBorder", "AddTimestamp", "AddFilename", "DoOpen", "UseBackground"}) {
    EXPECT_FALSE(w.Control<platform::CheckBox>(name).Value()) << name;
  }
  EXPECT_EQ(w.Control<platform::PopupMenu>("TimestampFont").ListCount(), 0);
  EXPECT_EQ(w.Control<platform::PopupMenu>("FileNameFont").ListCount(), 0);
  auto& thickness = w.Control<platform::PopupMenu>("BorderThickness");
  // Rows count from 0 and the texts from 1, so row n shows n + 1: row 0 is "1" and row 8 is "9".
  EXPECT_EQ(thickness.ListCount(), 9);
  EXPECT_EQ(thickness.ListIndex(), 0);
  EXPECT_EQ(thickness.Text(), "1");
  EXPECT_EQ(thickness.List(8), "9");
  auto& type = w.Control<platform::PopupMenu>("PicType");
  EXPECT_EQ(type.ListIndex(), 0);
  EXPECT_EQ(type.Text(), "PNG");
  EXPECT_EQ(type.List(1), "TIFF");
  EXPECT_EQ(type.List(2), "JPEG");
  EXPECT_EQ(type.List(3), "BMP");
}

TEST_F(Window1LayoutTest, TheLabelArrayHasExactlyItsMembers) {
  class Window1& w = W();
  // The indexes have gaps at 1, 8 and 9, so code that walks this array cannot simply count up from
  // 0 to the number of labels.
  const std::vector<std::pair<int32_t, std::string>> members{
      {0, "Size of Page:"}, {2, "Pixels"},       {3, "Number of Pictures:"},
      {4, "x"},             {5, "Width"},        {6, "Height"},
      {7, "Background File:"}, {10, "Horizontal:"}, {11, "x"},
      {12, "Save as:"},     {13, "Pixels"},      {14, "Color:"},
      {15, "Page Border"},  {16, "Top:"},        {17, "Bottom:"},
      {18, "Left:"},        {19, "Right:"},      {20, "Picture Gap"},
      {21, "Vertical:"},    {22, "Size:"},       {23, "Size:"},
      {24, "Color:"},       {25, "Color:"}};
  for (const auto& [index, text] : members) {
    auto* label = w.Find<platform::StaticText>("StaticText1", index);
    // Fatal, because the lines below use the pointer.
    ASSERT_NE(label, nullptr) << index;
    EXPECT_EQ(label->Text(), text) << index;
    // The label must be of the window's own nested class, not a plain StaticText.
    EXPECT_NE(dynamic_cast<class Window1::StaticText1*>(label), nullptr);
  }
  // The three gaps, the index just past the last and a negative one: Find must give null for these
  // and not a neighbouring label.
  for (int32_t absent : {1, 8, 9, 26, -1}) {
    EXPECT_EQ(w.Find<platform::Control>("StaticText1", absent), nullptr) << absent;
  }
  // The count catches what the two lists cannot: one more label with an index in neither, such as
  // 27, would make it 24.
  int count = 0;
  for (const auto& control : w.Controls()) count += control->Name() == "StaticText1";
  EXPECT_EQ(count, 23);
}

// What a user reads, and where: each control's text and the page or group it shows in.
struct Shown {
  const char* name;
  int32_t index;
  const char* text;  // caption or label text; nullptr: none to check
  // Object name of the Qt widget that directly holds the control; the pages are named after their
  // panel, as in PagePanel1.page0.
  const char* parent;
};

TEST_F(Window1LayoutTest, ControlsShowTheirTextsOnTheirPagesAndGroups) {
  class Window1& w = W();
  const Shown shown[] = {
      {"SelectMovie1", kNoIndex, "Quit", "PagePanel1.page1"},
      {"MakeSheet", kNoIndex, "Make Sheet", "PagePanel1.page1"},
      {"SelectMovie", kNoIndex, "Select Movie", "PagePanel1.page1"},
      {"List", kNoIndex, nullptr, "GroupBox4"},
      {"ImageBorder", kNoIndex, "Image Border", "GroupBox5"},
      {"Canvas1", kNoIndex, nullptr, "GroupBox5"},
      {"TimestampFont", kNoIndex, nullptr, "GroupBox3"},
      {"StaticText1", 23, "Size:", "GroupBox3"},
      {"StaticText1", 15, "Page Border", "GroupBox6"},
      {"DoOpen", kNoIndex, "Open When Done", "GroupBox1"},
      {"GroupBox8", kNoIndex, nullptr, "PagePanel1.page0"},
      {"VersieText1", kNoIndex, "Quorvel", "GroupBox8"},
      {"Canvas5", kNoIndex, nullptr, "GroupBox8"},
      {"UseBackground", kNoIndex, "Use Background", "GroupBox9"},
      {"SelectBackground", kNoIndex, "...", "GroupBox9"},
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.name + (s.index == kNoIndex ? "" : "(" + std::to_string(s.index) + ")"));
    auto& control = w.Control<platform::RectControl>(s.name, s.index);
    // Just the nearest parent is compared, so a control that moved from a group to the page around
    // it fails even where it looks the same.
    EXPECT_EQ(control.Widget()->parentWidget()->objectName().toStdString(), s.parent);
    if (s.text == nullptr) continue;
    // The text goes by different names, Text for a label and Caption for a button or check box, so
    // the type is found by casting first.
    if (auto* label = dynamic_cast<platform::StaticText*>(&control)) {
      EXPECT_EQ(label->Text(), s.text);
    } else if (auto* button = dynamic_cast<platform::PushButton*>(&control)) {
      EXPECT_EQ(button->Caption(), s.text);
    } else {
      // Whatever is neither label nor button is taken for a check box, so a row of another type
      // needs a null text, as the canvases have, or a branch of its own.
      EXPECT_EQ(w.Control<platform::CheckBox>(s.name).Caption(), s.text);
    }
  }
}

// Nothing a user should see is cut off: every control lies whole inside the page or group
// that holds it, and the pages inside the window.
TEST_F(Window1LayoutTest, EveryControlLiesWholeInsideWhatHoldsIt) {
  class Window1& w = W();
  int checked = 0;
  for (const auto& control : w.Controls()) {
    auto* rect = dynamic_cast<platform::RectControl*>(control.get());
    // What has no widget has no place to check; the count at the end guards against passing over
    // nearly everything this way.
    if (rect == nullptr || rect->Widget() == nullptr) continue;
    const QWidget* widget = rect->Widget();
    const QWidget* parent = widget->parentWidget();
    ASSERT_NE(parent, nullptr) << control->Name();
    // geometry() is given in the parent's own coordinates and rect() starts at 0,0, so the two
    // compare directly. In a parent 819 wide the columns run from 0 to 818: a control at x 800
    // fits with a width of 19 but not of 20.
    EXPECT_TRUE(parent->rect().contains(widget->geometry()))
        << control->Name() << " at " << widget->geometry().x() << "," << widget->geometry().y()
        << " " << widget->width() << "x" << widget->height() << " in "
        << parent->objectName().toStdString() << " of " << parent->width() << "x"
        << parent->height();
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

TEST_F(Window1LayoutTest, TextStyles) {
  class Window1& w = W();
  for (const char* name : {"VersieText", "CompileText", "CompileText2", "CompileText1", "VersieText1"}) {
    SCOPED_TRACE(name);
    auto* label = static_cast<QLabel*>(w.Control<platform::StaticText>(name).Widget());
    EXPECT_TRUE(label->font().bold());
    // pixelSize() is -1 for a font set in points, so this also shows that the size does not depend
    // on the screen's resolution.
    EXPECT_EQ(label->font().pixelSize(), 24) << "24 points of the layout are 24 pixels";
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
  }
  struct Align {
    int32_t index;
    Qt::Alignment alignment;
  };
  for (const Align& a : {Align{13, Qt::AlignLeft}, Align{23, Qt::AlignRight}, Align{20, Qt::AlignHCenter}}) {
    auto* label = static_cast<QLabel*>(w.Control<platform::StaticText>("StaticText1", a.index).Widget());
    EXPECT_TRUE(label->alignment() & a.alignment) << a.index;
    EXPECT_FALSE(label->font().bold());
  }
  auto& list = w.Control<platform::Listbox>("List");
  // The system fonts are sized for the layout's fixed places, whatever the desktop's font.
  const QFont system = w.Control<platform::RectControl>("SelectMovie").Widget()->font();
  EXPECT_EQ(list.Widget()->font().family(), system.family());
  EXPECT_EQ(system.pixelSize(), 13);
  EXPECT_EQ(list.Widget()->font().pixelSize(), 11) << "the small system font";
  EXPECT_EQ(list.ColumnCount(), 4);
  EXPECT_EQ(list.Heading(0), "Name");
  EXPECT_EQ(list.Heading(1), "Size");
  EXPECT_EQ(list.Heading(2), "Filesize");
  EXPECT_EQ(list.Heading(3), "Framecount");
  EXPECT_EQ(list.ColumnWidth(2), 80);
  EXPECT_EQ(list.ListCount(), 0);
}

TEST_F(Window1LayoutTest, TheAboutCanvasesShowTheProductPicture) {
  class Window1& w = W();
  // Checked first, since two missing pictures would compare as equal below.
  ASSERT_NE(Quorvel(), nullptr);
  EXPECT_EQ(w.Control<platform::Canvas>("Canvas4").Backdrop(), Quorvel());
  EXPECT_EQ(w.Control<platform::Canvas>("Canvas5").Backdrop(), Quorvel());
  EXPECT_EQ(w.Control<platform::Canvas>("Canvas1").Backdrop(), nullptr);
}

TEST_F(Window1LayoutTest, SplashTimerRunsSingleShotForThreeSeconds) {
  auto& timer = W().Control<platform::Timer>("Timer1");
  EXPECT_NE(dynamic_cast<class Window1::Timer1*>(&timer), nullptr);
  EXPECT_EQ(timer.GetMode(), platform::Timer::Mode::Single);
  EXPECT_EQ(timer.Period(), 3000);
  EXPECT_TRUE(timer.Running());
  // The handler is called directly, so the test need not wait for the period to pass.
  timer.Action();
  EXPECT_EQ(W().Control<platform::PagePanel>("PagePanel1").Value(), 1) << "the main page";
}

TEST_F(Window1LayoutTest, HandledEventsAreBoundAndOthersAreNot) {
  class Window1& w = W();
  auto rect = [&](const char* name, int32_t index = kNoIndex) -> platform::RectControl& {
    return w.Control<platform::RectControl>(name, index);
  };
  // An event converts to true when a handler is set; nothing is called here.
  EXPECT_TRUE(w.Control<platform::PagePanel>("PagePanel1").Change);
  EXPECT_TRUE(rect("PagePanel1").Open);
  EXPECT_TRUE(rect("PagePanel1").DropObject);
  EXPECT_TRUE(rect("SelectMovie").DropObject);
  EXPECT_TRUE(rect("List").DropObject);
  EXPECT_FALSE(rect("MakeSheet").DropObject);
  EXPECT_FALSE(rect("MakeSheet").Open);
  EXPECT_TRUE(w.Control<platform::PushButton>("MakeSheet").Action);
  for (const char* name : {"Canvas1", "Canvas2", "Canvas3"}) {
    auto& swatch = w.Control<platform::Canvas>(name);
    EXPECT_TRUE(swatch.Paint && swatch.MouseDown && swatch.MouseUp) << name;
    // With NoFocus a click on a swatch does not take the keyboard from a field being edited, so it
    // does not set off that field's LostFocus.
    EXPECT_EQ(swatch.Widget()->focusPolicy(), Qt::NoFocus) << name;
  }
  for (const char* name : {"Canvas4", "Canvas5"}) {
    auto& picture = w.Control<platform::Canvas>(name);
    EXPECT_FALSE(picture.Paint || picture.MouseDown || picture.MouseUp || picture.Open) << name;
  }
  EXPECT_TRUE(w.Control<platform::TextField>("SheetWidth").LostFocus);
  EXPECT_TRUE(rect("SheetWidth").Open);
  EXPECT_TRUE(w.Control<platform::PopupMenu>("TimestampFont").Change);
  EXPECT_FALSE(rect("TimestampFont").Open);
  EXPECT_TRUE(rect("VersieText").Open);
  // VersieText and VersieText1 share their text style, but of the two just the first has an Open
  // handler.
  EXPECT_FALSE(rect("VersieText1").Open);
  EXPECT_TRUE(rect("BackgroundFileName").Open);
  EXPECT_FALSE(w.Control<platform::PushButton>("SelectBackground").Open);
  EXPECT_TRUE(w.Control<platform::PushButton>("SelectBackground").Action);
  for (const auto& control : w.Controls()) {
    // rfind with position 0 tests whether the name starts with GroupBox, and so covers the groups
    // whatever their number.
    if (control->Name() == "StaticText1" || control->Name().rfind("GroupBox", 0) == 0) {
      auto* rectControl = dynamic_cast<platform::RectControl*>(control.get());
      EXPECT_FALSE(control->Open || rectControl->DropObject) << control->Name() << control->Index();
      EXPECT_EQ(rectControl->Widget()->focusPolicy(), Qt::NoFocus);
    }
  }
}

TEST_F(Window1LayoutTest, TabFollowsTheTabColumnWithinEachGroup) {
  class Window1& w = W();
  auto widget = [&](const char* name) { return w.Control<platform::RectControl>(name).Widget(); };
  // Qt's focus chain can also run through widgets that are no controls of the layout, such as
  // inner parts of a compound widget; this set tells them apart.
  std::set<QWidget*> controls;
  for (const auto& control : w.Controls()) {
    if (auto* r = dynamic_cast<platform::RectControl*>(control.get())) controls.insert(r->Widget());
  }
  // Where Tab goes from a control: the next control in the chain that takes the focus by Tab.
  auto next = [&](const char* name) {
    QWidget* at = widget(name)->nextInFocusChain();
    // The chain is a ring, so the search ends at the starting widget at the latest and returns it
    // when nothing else takes Tab. The policy is tested by its TabFocus bit because StrongFocus
    // and WheelFocus contain that bit too.
    while (at != widget(name) && !(controls.count(at) && (at->focusPolicy() & Qt::TabFocus))) {
      at = at->nextInFocusChain();
    }
    return at;
  };
  // GroupBox1: SheetWidth 0, SheetHeight 1, PicsWidth 2, PicsHeight 3, PicType 13, DoOpen 14.
  const std::vector<const char*> chain{"SheetWidth", "SheetHeight", "PicsWidth", "PicsHeight",
                                       "PicType", "DoOpen"};
  for (std::size_t i = 1; i < chain.size(); ++i) {
    EXPECT_EQ(next(chain[i - 1]), widget(chain[i])) << chain[i - 1];
  }
  // GroupBox6 runs Top, Bottom, Left, Right although Bottom sits to the left of its label.
  EXPECT_EQ(next("PageBorderTop"), widget("PageBorderBottom"));
  EXPECT_EQ(next("PageBorderBottom"), widget("PageBorderLeft"));
  // The search above would pass over this button, as its policy lacks the TabFocus bit.
  EXPECT_EQ(widget("SelectBackground")->focusPolicy(), Qt::NoFocus);
}

}  // namespace
