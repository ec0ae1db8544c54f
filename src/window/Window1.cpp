/*
 * Builds the main window from a table of rows, each describing one control with its parent, place,
 * texts and event handlers. The constructor sets up the window itself, then creates the controls
 * in two steps that split the same table. Builder looks up each parent by name in the window, so a
 * parent's row has to come before its children's. Once both halves exist, the keyboard order is
 * worked out from the finished widget tree. The functions at the end give access to the
 * application object and to the window, which is built on first request.
 */
#include "window/Window1.h"

#include <QWidget>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <variant>

#include "platform/ui/Application.h"
#include "window/BuildInfo.h"
#include "window/MenuBar1.h"

using platform::TextAlign;

namespace {

// ---------------------------------------------------------------------------------------------
// The layout table: every control in the order it is made (a parent before its children), with
// its place in window content coordinates, its keyboard order among its parent's children, its
// texts, state and style, and the handlers bound to its events.

enum class Kind {
  // A new kind needs its own case in Builder::Make: the control pointer starts as null there and
  // is used right after the switch.
  PagePanel, PushButton, BevelButton, CheckBox, PopupMenu, TextField, StaticText, Canvas,
  Listbox, GroupBox, Timer
};

// The event decides which handler signature Bind expects. Open, Action, Change and LostFocus take
// a PlainHandler; DropObject, Paint, MouseDown and MouseUp each have their own type.
enum class Event { Open, Action, Change, LostFocus, DropObject, Paint, MouseDown, MouseUp };

using PlainHandler = void (Window1::*)();
using DropHandler = void (Window1::*)(platform::DragItem&, int32_t);
using PaintHandler = void (Window1::*)(platform::Graphics&);
using MouseDownHandler = bool (Window1::*)(int32_t, int32_t);
using MouseUpHandler = void (Window1::*)(int32_t, int32_t);
using Handler =
    std::variant<PlainHandler, DropHandler, PaintHandler, MouseDownHandler, MouseUpHandler>;

// The compiler does not check that the handler suits the event. Bind checks it while the window is
// being built and throws on a mismatch.
struct Binding {
  Event event;
  Handler handler;
};

constexpr platform::Color kBlue{0, 0, 255};
constexpr int32_t kAboutTextSize = 24;

// The defaults describe a plain, enabled, left-aligned control without events, so a row names only
// what differs. Some fields are read for certain kinds only, as Make's cases show.
struct Row {
  Kind kind;
  std::string name;
  // Name and index together identify a control. The numbered labels share the name StaticText1 and
  // differ only here.
  int32_t index = platform::kNoIndex;
  std::string parent;  // "" for the window
  // Counted from 0; -1 means that the parent's own widget holds the control instead of a page.
  int32_t page = -1;   // the page of the parent PagePanel
  // Nested controls use window coordinates too: List at 20, 274 lies 7 to the right of and 10
  // below the corner of its parent GroupBox4 at 13, 264.
  int32_t left = 0, top = 0, width = 0, height = 0;
  // Compared only among children of the same parent. Equal values keep the order of the table.
  int32_t tab = -1;
  std::string text;               // caption or label text
  std::vector<std::string> rows;  // popup rows; list headings
  int32_t selected = -1;          // popup row selected at start
  bool enabled = true;
  TextAlign align = TextAlign::Left;
  bool aboutText = false;         // bold, 24 points, blue
  std::string font = "System";
  std::string columnWidths;
  bool productPicture = false;    // the canvas's backdrop
  int32_t pages = 0;              // of a PagePanel
  int32_t period = 0;             // of a Timer, single shot
  std::vector<Binding> events;
};

using W = class Window1;

// g++ 12 warns about members left to their defaults in designated initializers; the defaults are
// the point of them here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
std::vector<Row> MakeLayoutTable() {
  const std::vector<std::string> digits{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  std::vector<Row> t;
  // The helpers append to t by reference and are used only inside this function. Each label needs
  // an index of its own, because ApplyTabOrder finds it again by name and index; 1, 8 and 9 are
  // free among 0 to 25.
  auto label = [&t](int32_t index, const char* parent, int32_t l, int32_t tp, int32_t w,
                    int32_t h, int32_t tab, const char* text, TextAlign align) {
    t.push_back({.kind = Kind::StaticText, .name = "StaticText1", .index = index, .parent = parent,
                 .left = l, .top = tp, .width = w, .height = h, .tab = tab, .text = text,
                 .align = align});
  };
  // Number fields bind no handler for single keystrokes: an entry reaches the window's method when
  // the field loses focus.
  auto numberField = [&t](const char* name, const char* parent, int32_t l, int32_t tp, int32_t w,
                          int32_t tab, PlainHandler open, PlainHandler lostFocus) {
    t.push_back({.kind = Kind::TextField, .name = name, .parent = parent, .left = l, .top = tp,
                 .width = w, .height = 22, .tab = tab, .align = TextAlign::Center,
                 .events = {{Event::Open, open}, {Event::LostFocus, lostFocus}}});
  };
  // A colour swatch is a small canvas: one method paints it and two others receive the mouse press
  // and release.
  auto swatch = [&t](const char* name, const char* parent, int32_t l, int32_t tp, int32_t tab,
                     PaintHandler paint, MouseDownHandler down, MouseUpHandler up) {
    t.push_back({.kind = Kind::Canvas, .name = name, .parent = parent, .left = l, .top = tp,
                 .width = 28, .height = 20, .tab = tab,
                 .events = {{Event::Paint, paint}, {Event::MouseDown, down},
                            {Event::MouseUp, up}}});
  };
  auto aboutText = [&t](const char* name, int32_t l, int32_t tp, int32_t w, int32_t tab,
                        const char* text, std::optional<PlainHandler> open) {
    // Built as a named row instead of directly in the table, because the Open binding is added
    // only when a handler was given. VersieText1 passes none and so has no events.
    Row row{.kind = Kind::StaticText, .name = name, .parent = "GroupBox8", .left = l, .top = tp,
            .width = w, .height = 42, .tab = tab, .text = text, .align = TextAlign::Center,
            .aboutText = true};
    if (open) row.events = {{Event::Open, *open}};
    t.push_back(std::move(row));
  };
  // Each group box sits on a page of PagePanel1: GroupBox8 on page 0, the others on page 1.
  auto group = [&t](const char* name, int32_t page, int32_t l, int32_t tp, int32_t w, int32_t h,
                    int32_t tab) {
    t.push_back({.kind = Kind::GroupBox, .name = name, .parent = "PagePanel1", .page = page,
                 .left = l, .top = tp, .width = w, .height = h, .tab = tab});
  };

  // Has to stay the first row, since the group boxes and the buttons after it look up its pages
  // while they are built.
  t.push_back({.kind = Kind::PagePanel, .name = "PagePanel1", .left = 3, .top = 3, .width = 814,
               .height = 371, .tab = 12, .pages = 2,
               .events = {{Event::Change, &W::PagePanel1_Change},
                          {Event::Open, &W::PagePanel1_Open},
                          {Event::DropObject, &W::PagePanel1_DropObject}}});
  // Despite its name, this is the Quit button; the button that selects a movie is SelectMovie,
  // without the 1.
  t.push_back({.kind = Kind::PushButton, .name = "SelectMovie1", .parent = "PagePanel1", .page = 1,
               .left = 720, .top = 338, .width = 87, .height = 20, .tab = 0, .text = "Quit",
               .events = {{Event::Action, &W::SelectMovie1_Action}}});
  t.push_back({.kind = Kind::PushButton, .name = "MakeSheet", .parent = "PagePanel1", .page = 1,
               .left = 280, .top = 338, .width = 126, .height = 20, .tab = 1, .text = "Make Sheet",
               .enabled = false, .events = {{Event::Action, &W::MakeSheet_Action}}});
  t.push_back({.kind = Kind::PushButton, .name = "SelectMovie", .parent = "PagePanel1", .page = 1,
               .left = 13, .top = 338, .width = 126, .height = 20, .tab = 2,
               .text = "Select Movie",
               .events = {{Event::Action, &W::SelectMovie_Action},
                          {Event::Open, &W::SelectMovie_Open},
                          {Event::DropObject, &W::SelectMovie_DropObject}}});
  group("GroupBox4", 1, 13, 264, 393, 56, 3);
  // For a list, rows holds the column headings, and columnWidths has one entry for each of the
  // four.
  t.push_back({.kind = Kind::Listbox, .name = "List", .parent = "GroupBox4", .left = 20,
               .top = 274, .width = 377, .height = 37, .tab = 0,
               .rows = {"Name", "Size", "Filesize", "Framecount"}, .enabled = false,
               .font = "SmallSystem", .columnWidths = "*,80,80,80",
               .events = {{Event::Open, &W::List_Open},
                          {Event::DropObject, &W::List_DropObject}}});
  group("GroupBox5", 1, 13, 209, 393, 43, 4);
  t.push_back({.kind = Kind::CheckBox, .name = "ImageBorder", .parent = "GroupBox5", .left = 20,
               .top = 221, .width = 109, .height = 20, .tab = 0, .text = "Image Border",
               .events = {{Event::Open, &W::ImageBorder_Open},
                          {Event::Action, &W::ImageBorder_Action}}});
  label(13, "GroupBox5", 183, 221, 45, 20, 1, "Pixels", TextAlign::Left);
  // Row 0 is selected at the start, so the popup first shows "1": the row number is one less than
  // the number shown.
  t.push_back({.kind = Kind::PopupMenu, .name = "BorderThickness", .parent = "GroupBox5",
               .left = 129, .top = 221, .width = 47, .height = 20, .tab = 2, .rows = digits,
               .selected = 0,
               .events = {{Event::Change, &W::BorderThickness_Change},
                          {Event::Open, &W::BorderThickness_Open}}});
  label(14, "GroupBox5", 324, 221, 45, 20, 3, "Color:", TextAlign::Left);
  swatch("Canvas1", "GroupBox5", 369, 221, 4, &W::Canvas1_Paint, &W::Canvas1_MouseDown,
         &W::Canvas1_MouseUp);
  group("GroupBox3", 1, 415, 264, 393, 56, 5);
  t.push_back({.kind = Kind::CheckBox, .name = "AddTimestamp", .parent = "GroupBox3", .left = 425,
               .top = 282, .width = 94, .height = 20, .tab = 1, .text = "Timestamp",
               .events = {{Event::Open, &W::AddTimestamp_Open},
                          {Event::Action, &W::AddTimestamp_Action}}});
  // The table gives this popup no rows and leaves selected at -1; FileNameFont is set up the same
  // way.
  t.push_back({.kind = Kind::PopupMenu, .name = "TimestampFont", .parent = "GroupBox3",
               .left = 682, .top = 283, .width = 117, .height = 20, .tab = 2,
               .events = {{Event::Change, &W::TimestampFont_Change}}});
  label(23, "GroupBox3", 527, 282, 35, 20, 3, "Size:", TextAlign::Right);
  numberField("TimestampSize", "GroupBox3", 565, 280, 32, 4, &W::TimestampSize_Open,
              &W::TimestampSize_LostFocus);
  label(25, "GroupBox3", 603, 282, 42, 20, 5, "Color:", TextAlign::Right);
  swatch("Canvas3", "GroupBox3", 648, 282, 6, &W::Canvas3_Paint, &W::Canvas3_MouseDown,
         &W::Canvas3_MouseUp);
  group("GroupBox7", 1, 415, 209, 393, 43, 6);
  t.push_back({.kind = Kind::CheckBox, .name = "AddFilename", .parent = "GroupBox7", .left = 424,
               .top = 220, .width = 94, .height = 20, .tab = 0, .text = "Filename",
               .events = {{Event::Open, &W::AddFilename_Open},
                          {Event::Action, &W::AddFilename_Action}}});
  t.push_back({.kind = Kind::PopupMenu, .name = "FileNameFont", .parent = "GroupBox7",
               .left = 682, .top = 220, .width = 117, .height = 20, .tab = 1,
               .events = {{Event::Change, &W::FileNameFont_Change}}});
  label(22, "GroupBox7", 527, 220, 35, 20, 2, "Size:", TextAlign::Right);
  numberField("FileNameSize", "GroupBox7", 565, 218, 32, 3, &W::FileNameSize_Open,
              &W::FileNameSize_LostFocus);
  label(24, "GroupBox7", 603, 220, 42, 20, 4, "Color:", TextAlign::Right);
  swatch("Canvas2", "GroupBox7", 648, 220, 5, &W::Canvas2_Paint, &W::Canvas2_MouseDown,
         &W::Canvas2_MouseUp);
  group("GroupBox2", 1, 415, 142, 393, 55, 7);
  numberField("GapSizeH", "GroupBox2", 497, 165, 41, 1, &W::GapSizeH_Open, &W::GapSizeH_LostFocus);
  label(10, "GroupBox2", 422, 167, 73, 20, 4, "Horizontal:", TextAlign::Right);
  label(20, "GroupBox2", 422, 144, 377, 20, 5, "Picture Gap", TextAlign::Center);
  label(21, "GroupBox2", 695, 166, 59, 20, 6, "Vertical:", TextAlign::Right);
  numberField("GapSizeV", "GroupBox2", 758, 164, 41, 7, &W::GapSizeV_Open, &W::GapSizeV_LostFocus);
  group("GroupBox6", 1, 415, 63, 393, 55, 8);
  label(15, "GroupBox6", 422, 66, 377, 20, 0, "Page Border", TextAlign::Center);
  label(16, "GroupBox6", 425, 89, 32, 20, 1, "Top:", TextAlign::Right);
  numberField("PageBorderTop", "GroupBox6", 457, 87, 38, 2, &W::PageBorderTop_Open,
              &W::PageBorderTop_LostFocus);
  numberField("PageBorderBottom", "GroupBox6", 563, 87, 38, 3, &W::PageBorderBottom_Open,
              &W::PageBorderBottom_LostFocus);
  label(17, "GroupBox6", 513, 89, 50, 20, 4, "Bottom:", TextAlign::Right);
  numberField("PageBorderLeft", "GroupBox6", 663, 87, 38, 5, &W::PageBorderLeft_Open,
              &W::PageBorderLeft_LostFocus);
  label(18, "GroupBox6", 613, 89, 50, 20, 6, "Left:", TextAlign::Right);
  numberField("PageBorderRight", "GroupBox6", 761, 87, 38, 7, &W::PageBorderRight_Open,
              &W::PageBorderRight_LostFocus);
  label(19, "GroupBox6", 711, 89, 50, 20, 8, "Right:", TextAlign::Right);
  group("GroupBox1", 1, 13, 62, 393, 134, 9);
  label(0, "GroupBox1", 20, 98, 147, 20, 0, "Size of Page:", TextAlign::Right);
  // Shares tab 0 with the "Size of Page:" label above; the stable sort in ApplyTabOrder keeps the
  // label first.
  numberField("SheetWidth", "GroupBox1", 173, 97, 65, 0, &W::SheetWidth_Open,
              &W::SheetWidth_LostFocus);
  numberField("SheetHeight", "GroupBox1", 265, 97, 65, 1, &W::SheetHeight_Open,
              &W::SheetHeight_LostFocus);
  label(2, "GroupBox1", 337, 99, 46, 20, 4, "Pixels", TextAlign::Left);
  label(3, "GroupBox1", 20, 131, 147, 20, 5, "Number of Pictures:", TextAlign::Right);
  // Comes before PicsWidth in the table but after it on the keyboard, with tab 3 against 2. Only
  // the tab column decides among siblings.
  numberField("PicsHeight", "GroupBox1", 265, 130, 65, 3, &W::PicsHeight_Open,
              &W::PicsHeight_LostFocus);
  label(4, "GroupBox1", 243, 132, 18, 20, 7, "x", TextAlign::Center);
  // Here the second half of the table begins (_CreateControls1).
  numberField("PicsWidth", "GroupBox1", 173, 130, 65, 2, &W::PicsWidth_Open,
              &W::PicsWidth_LostFocus);
  label(5, "GroupBox1", 173, 74, 65, 20, 9, "Width", TextAlign::Center);
  label(6, "GroupBox1", 265, 74, 65, 20, 10, "Height", TextAlign::Center);
  label(11, "GroupBox1", 243, 98, 18, 20, 11, "x", TextAlign::Center);
  label(12, "GroupBox1", 20, 164, 147, 20, 12, "Save as:", TextAlign::Right);
  // The row order has to match the case numbers 0 to 3 in SaveSheet, and the lowercased row text
  // becomes the file extension. Renaming or reordering a row therefore changes the files that are
  // written.
  t.push_back({.kind = Kind::PopupMenu, .name = "PicType", .parent = "GroupBox1", .left = 173,
               .top = 163, .width = 80, .height = 20, .tab = 13,
               .rows = {"PNG", "TIFF", "JPEG", "BMP"}, .selected = 0,
               .events = {{Event::Change, &W::PicType_Change}, {Event::Open, &W::PicType_Open}}});
  t.push_back({.kind = Kind::CheckBox, .name = "DoOpen", .parent = "GroupBox1", .left = 265,
               .top = 163, .width = 132, .height = 20, .tab = 14, .text = "Open When Done",
               .events = {{Event::Open, &W::DoOpen_Open}, {Event::Action, &W::DoOpen_Action}}});
  group("GroupBox8", 0, 13, 14, 793, 344, 0);
  aboutText("VersieText", 153, 79, 512, 0, "Versie 1.0", &W::VersieText_Open);
  aboutText("CompileText", 153, 136, 512, 1, "Gecompileerd op: ", &W::CompileText_Open);
  aboutText("CompileText2", 22, 194, 777, 2, "Untitled", &W::CompileText2_Open);
  aboutText("CompileText1", 22, 251, 777, 3, "Untitled", &W::CompileText1_Open);
  t.push_back({.kind = Kind::Canvas, .name = "Canvas4", .parent = "GroupBox8", .left = 22,
               .top = 23, .width = 129, .height = 128, .tab = 4, .productPicture = true});
  t.push_back({.kind = Kind::Canvas, .name = "Canvas5", .parent = "GroupBox8", .left = 670,
               .top = 23, .width = 129, .height = 128, .tab = 5, .productPicture = true});
  aboutText("VersieText1", 153, 22, 512, 6, "Quorvel", std::nullopt);
  group("GroupBox9", 1, 13, 13, 794, 43, 10);
  t.push_back({.kind = Kind::CheckBox, .name = "UseBackground", .parent = "GroupBox9", .left = 20,
               .top = 24, .width = 133, .height = 20, .tab = 0, .text = "Use Background",
               .events = {{Event::Open, &W::UseBackground_Open},
                          {Event::Action, &W::UseBackground_Action}}});
  label(7, "GroupBox9", 173, 25, 112, 20, 2, "Background File:", TextAlign::Right);
  t.push_back({.kind = Kind::BevelButton, .name = "SelectBackground", .parent = "GroupBox9",
               .left = 290, .top = 23, .width = 29, .height = 22, .tab = 3, .text = "...",
               .events = {{Event::Action, &W::SelectBackground_Action}}});
  t.push_back({.kind = Kind::StaticText, .name = "BackgroundFileName", .parent = "GroupBox9",
               .left = 326, .top = 25, .width = 473, .height = 20, .tab = 4, .text = "File Name:",
               .align = TextAlign::Left, .events = {{Event::Open, &W::BackgroundFileName_Open}}});
  // Has neither parent nor bounds, since Make and ApplyTabOrder both treat timers apart from the
  // visible controls.
  t.push_back({.kind = Kind::Timer, .name = "Timer1", .period = 3000,
               .events = {{Event::Action, &W::Timer1_Action}}});
  return t;
}
#pragma GCC diagnostic pop

// The table is made on the first call and kept, so the split point, the builder and the tab order
// all work on the same rows.
const std::vector<Row>& LayoutTable() {
  static const std::vector<Row> table = MakeLayoutTable();
  return table;
}

// Where _CreateControls1 takes over.
std::size_t SecondHalfStart() {
  const auto& table = LayoutTable();
  // The split hangs on the row's name, not on a count, so rows can be added on either side of it.
  // Renaming PicsWidth means changing it here too.
  auto it = std::find_if(table.begin(), table.end(),
                         [](const Row& row) { return row.name == "PicsWidth"; });
  // If no row matched, this would be the table's size: the first half would then build everything
  // and the second nothing.
  return static_cast<std::size_t>(it - table.begin());
}

// Narrows a control to the class that owns the event member. A row that binds an event its control
// does not have throws here with the row's name, while the window is being built.
template <class T>
T& As(platform::Control& control, const Row& row) {
  if (auto* typed = dynamic_cast<T*>(&control)) return *typed;
  throw std::logic_error("layout: " + row.name + " cannot take that event");
}

// Takes the handler out of the variant by its exact type. A method returning bool is held as a
// MouseDownHandler, so binding it to MouseUp throws instead of converting.
template <class H>
H Get(const Binding& binding, const Row& row) {
  if (const H* handler = std::get_if<H>(&binding.handler)) return *handler;
  throw std::logic_error("layout: handler of " + row.name + " has the wrong signature");
}

}  // namespace

// -----------------------------------------------------------------------------------------------

Window1::StaticText1::StaticText1(platform::Window& window, int32_t index, QWidget* parent)
    : platform::StaticText(window, "StaticText1", index, parent) {}

// The name is fixed here; the name in the table's timer row serves only for error messages.
Window1::Timer1::Timer1(platform::Window& window) : platform::Timer(window, "Timer1", platform::kNoIndex) {}

// The window's menu bar, size and title are set before any control is placed in it.
Window1::Window1(Key) {
  Layout();
  CreateControls();
}

// Called from the destructor's body, while the members of Window1 still exist, because the bound
// handlers hold a plain pointer to this window.
Window1::~Window1() { DestroyControls(); }

// The content size goes with the table's fixed coordinates: PagePanel1 ends at 3 + 814 = 817
// across and 3 + 371 = 374 down, just inside 819 x 378. Enlarging the panel means enlarging this
// too.
void Window1::Layout() {
  SetMenuBar(::MenuBar1());
  SetContentSize(819, 378);
  SetTitle("Quorvel");
  SetZoomable(false);
}

// The order matters: rows of the second half such as PicsWidth have GroupBox1, built in the first
// half, as their parent.
void Window1::CreateControls() {
  _CreateControls0();
  _CreateControls1();
}

namespace {

// Builds rows [first, last) of the table into the window, binding each handled event to the
// window's method.
class Builder {
 public:
  explicit Builder(W& window) : window_(window) {}

  // The range is half-open, and rows are made in table order, which is what puts parents before
  // children.
  void Build(std::size_t first, std::size_t last) {
    const auto& table = LayoutTable();
    for (std::size_t i = first; i < last && i < table.size(); ++i) Make(table[i]);
  }

 private:
  // Picks one of three places: the window's content for a row without a parent, a page for a row
  // with a page number, otherwise the parent's own widget. GroupBox4 thus goes onto page 1 of
  // PagePanel1, and List straight into GroupBox4.
  QWidget* ParentWidget(const Row& row) {
    if (row.parent.empty()) return window_.Content();
    if (row.page >= 0) return window_.Control<platform::PagePanel>(row.parent).Page(row.page);
    return window_.Control<platform::RectControl>(row.parent).Widget();
  }

  // Creates the control, applies what only its kind has, then the settings common to all visible
  // kinds, and binds the events last. Ownership goes to the window through Add, so the pointers
  // and references here only borrow the control.
  void Make(const Row& row) {
    // A timer has no widget, font or bounds, so it leaves before the parent lookup and the shared
    // settings.
    if (row.kind == Kind::Timer) {
      auto& timer = window_.Add(std::make_unique<W::Timer1>(window_));
      timer.SetPeriod(row.period);
      timer.SetMode(platform::Timer::Mode::Single);
      Bind(timer, row);
      return;
    }
    QWidget* parent = ParentWidget(row);
    platform::RectControl* control = nullptr;
    switch (row.kind) {
      case Kind::PagePanel:
        control = &window_.Add(
            std::make_unique<platform::PagePanel>(window_, row.name, row.index, parent, row.pages));
        break;
      case Kind::PushButton: {
        auto& button = window_.Add(
            std::make_unique<platform::PushButton>(window_, row.name, row.index, parent));
        button.SetCaption(row.text);
        control = &button;
        break;
      }
      case Kind::BevelButton: {
        auto& button = window_.Add(
            std::make_unique<platform::BevelButton>(window_, row.name, row.index, parent));
        button.SetCaption(row.text);
        control = &button;
        break;
      }
      case Kind::CheckBox: {
        auto& box = window_.Add(
            std::make_unique<platform::CheckBox>(window_, row.name, row.index, parent));
        box.SetCaption(row.text);
        control = &box;
        break;
      }
      case Kind::PopupMenu: {
        auto& popup = window_.Add(
            std::make_unique<platform::PopupMenu>(window_, row.name, row.index, parent));
        popup.AddRows(row.rows);
        // The rows have to be in place before one can be selected. The Change handler is not bound
        // yet, so this first selection does not reach the window's method.
        popup.SetListIndex(row.selected);
        control = &popup;
        break;
      }
      case Kind::TextField: {
        auto& field = window_.Add(
            std::make_unique<platform::TextField>(window_, row.name, row.index, parent));
        field.SetAlignment(row.align);
        control = &field;
        break;
      }
      case Kind::StaticText: {
        platform::StaticText* text = nullptr;
        // Rows with an index become the window's own StaticText1 class, whose constructor supplies
        // the name. The others, such as BackgroundFileName, are plain labels under their own
        // names.
        if (row.index != platform::kNoIndex) {
          text = &window_.Add(std::make_unique<W::StaticText1>(window_, row.index, parent));
        } else {
          text = &window_.Add(
              std::make_unique<platform::StaticText>(window_, row.name, row.index, parent));
        }
        text->SetText(row.text);
        text->SetAlignment(row.align);
        control = text;
        break;
      }
      case Kind::Canvas: {
        auto& canvas =
            window_.Add(std::make_unique<platform::Canvas>(window_, row.name, row.index, parent));
        if (row.productPicture) canvas.SetBackdrop(Quorvel());
        control = &canvas;
        break;
      }
      case Kind::Listbox: {
        auto& list =
            window_.Add(std::make_unique<platform::Listbox>(window_, row.name, row.index, parent));
        list.SetHeadings(row.rows);
        list.SetColumnWidths(row.columnWidths);
        control = &list;
        break;
      }
      case Kind::GroupBox:
        control = &window_.Add(
            std::make_unique<platform::GroupBox>(window_, row.name, row.index, parent));
        break;
      // Timers returned above; the case is here so that the switch names every kind.
      case Kind::Timer:
        break;
    }
    control->SetTextFont(row.font);
    if (row.aboutText) {
      control->SetTextSize(kAboutTextSize);
      control->SetBold(true);
      control->SetTextColor(kBlue);
    }
    control->SetBounds(row.left, row.top, row.width, row.height);
    control->SetEnabled(row.enabled);
    // Binding comes after the captions, selection, bounds and enabled state, so setting those
    // cannot call into the window through these handlers.
    Bind(*control, row);
  }

  void Bind(platform::Control& control, const Row& row) {
    // The handlers capture this window pointer and not the Builder, which is a temporary that is
    // gone long before an event arrives.
    W* w = &window_;
    for (const Binding& binding : row.events) {
      switch (binding.event) {
        case Event::Open:
          // Get runs now, when the closure is made, so a wrong signature shows up while the window
          // is built and not at the first event. The handler is only stored here, not called.
          control.Open = [w, m = Get<PlainHandler>(binding, row)] { (w->*m)(); };
          break;
        case Event::Action: {
          auto call = [w, m = Get<PlainHandler>(binding, row)] { (w->*m)(); };
          // Action is a separate member of several control classes, so each is tried in turn.
          // SelectBackground is a BevelButton without a branch of its own: it has to convert to
          // one of these classes, or As throws.
          if (auto* button = dynamic_cast<platform::PushButton*>(&control)) {
            button->Action = call;
          } else if (auto* box = dynamic_cast<platform::CheckBox*>(&control)) {
            box->Action = call;
          } else {
            As<platform::Timer>(control, row).Action = call;
          }
          break;
        }
        case Event::Change: {
          auto call = [w, m = Get<PlainHandler>(binding, row)] { (w->*m)(); };
          // Change is handled alike for the page panel and for popups; a control of another class
          // throws in As.
          if (auto* panel = dynamic_cast<platform::PagePanel*>(&control)) {
            panel->Change = call;
          } else {
            As<platform::PopupMenu>(control, row).Change = call;
          }
          break;
        }
        case Event::LostFocus:
          As<platform::TextField>(control, row).LostFocus =
              [w, m = Get<PlainHandler>(binding, row)] { (w->*m)(); };
          break;
        case Event::DropObject:
          // Bound at the level of RectControl, so different kinds can accept drops: the table uses
          // it for the page panel, a button and the list.
          As<platform::RectControl>(control, row).DropObject =
              [w, m = Get<DropHandler>(binding, row)](platform::DragItem& item, int32_t action) {
                (w->*m)(item, action);
              };
          break;
        case Event::Paint:
          As<platform::Canvas>(control, row).Paint =
              [w, m = Get<PaintHandler>(binding, row)](platform::Graphics& g) { (w->*m)(g); };
          break;
        case Event::MouseDown:
          As<platform::Canvas>(control, row).MouseDown =
              [w, m = Get<MouseDownHandler>(binding, row)](int32_t x, int32_t y) {
                // The method's answer goes back to the canvas, which is why MouseDown has a
                // handler type of its own.
                return (w->*m)(x, y);
              };
          break;
        case Event::MouseUp:
          As<platform::Canvas>(control, row).MouseUp =
              [w, m = Get<MouseUpHandler>(binding, row)](int32_t x, int32_t y) { (w->*m)(x, y); };
          break;
      }
    }
  }

  W& window_;

 public:
  // Keyboard order: the children of each parent by their tab column, a container's children
  // right after it.
  static void ApplyTabOrder(W& window) {
    // Grouped by the actual parent widget and not by the table's parent name, so controls on
    // different pages of the panel fall into separate groups. Every row is looked up in the
    // window, so both halves must have been built.
    std::map<QWidget*, std::vector<std::pair<int32_t, QWidget*>>> children;
    const auto& table = LayoutTable();
    for (const Row& row : table) {
      if (row.kind == Kind::Timer) continue;
      auto& control = window.Control<platform::RectControl>(row.name, row.index);
      children[control.Widget()->parentWidget()].push_back({row.tab, control.Widget()});
    }
    std::vector<QWidget*> order;
    // The lambda receives itself as self because it cannot refer to its own name while recursing.
    // It goes depth first: a container's fields follow it before its next sibling.
    auto walk = [&](auto&& self, QWidget* parent) -> void {
      auto it = children.find(parent);
      if (it == children.end()) return;
      // A copy is sorted, so the map keeps the table's order.
      auto list = it->second;
      std::stable_sort(list.begin(), list.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [tab, widget] : list) {
        (void)tab;
        // A widget that Tab cannot reach stays out of the chain, but its children are still
        // visited.
        if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget);
        self(self, widget);
        // A page panel's pages hold its children.
        for (QObject* child : widget->children()) {
          // Pages are not rows themselves, so they are found among the panel's child objects,
          // keeping only widgets that hold table controls. In this table no group box contains
          // another container, so each control is visited once.
          if (auto* page = qobject_cast<QWidget*>(child); page && children.count(page)) {
            self(self, page);
          }
        }
      }
    };
    walk(walk, window.Content());
    // Links neighbours in pairs: A, B, C becomes A to B, then B to C. With fewer than two widgets
    // nothing is called.
    for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  }

  // The halves are [0, split) and [split, size), so together they build each row exactly once.
  void BuildHalf(bool second) {
    const std::size_t split = SecondHalfStart();
    if (second) {
      Build(split, LayoutTable().size());
    } else {
      Build(0, split);
    }
  }
};

}  // namespace

void Window1::_CreateControls0() { Builder(*this).BuildHalf(false); }

void Window1::_CreateControls1() {
  Builder(*this).BuildHalf(true);
  // Has to wait for the second half, because it looks up the control of every visible row.
  Builder::ApplyTabOrder(*this);
}

void Window1::SelectMovie1_Action() { TheApplication().Quit(0); }

// The class keyword is needed because the function Window1 below hides the class of the same name.
// The window is complete with its controls before AdoptWindow receives it. Each call makes another
// window, so other code should go through Window1().
class Window1& BuildWindow1() {
  return static_cast<W&>(platform::AdoptWindow(std::make_unique<W>(W::Key())));
}

// Throws when there is no application object yet, so a caller gets either a valid reference or an
// exception.
platform::Application& TheApplication() {
  platform::Application* app = platform::CurrentApplication();
  if (app == nullptr) throw std::logic_error("the application object has not been made");
  return *app;
}

// Returns the window that exists already and builds one only when there is none, so the first call
// also creates all its controls.
class Window1& Window1() {
  if (auto* existing = platform::ExistingWindow<W>()) return *existing;
  return BuildWindow1();
}
