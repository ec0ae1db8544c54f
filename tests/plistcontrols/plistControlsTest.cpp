// Window and control records, written from real controls and read back into fresh ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/UiTestSupport.h"
#include "platform/ui/Window.h"
#include "store/BodyHelpers.h"
#include "store/DocFixture.h"

namespace {

using platform::kNoIndex;
using testsupport::Describe;
using Strings = std::vector<std::string>;
using Rows = std::vector<Strings>;

// Opens with a 300 by 200 content area. The destructor calls DestroyControls() itself because a
// base class destructor runs only after this body; at this point the Window part that the controls
// were built with is still whole.
class TestWindow : public platform::Window {
 public:
  TestWindow() { SetContentSize(300, 200); }
  ~TestWindow() override { DestroyControls(); }
};

// The framework comes first: the windows are widgets.
class ControlRecordsTest : public quorvel_test::WithFramework, public DocTest {
 protected:
  template <class T>
  T& Make(const std::string& name, int32_t index = kNoIndex) {
    // The window takes over the unique_ptr, so the returned reference is good only while the
    // window keeps the control. Names need not be unique: many tests make a second control of the
    // same name so that it reads the record the first one wrote.
    return window.Add(std::make_unique<T>(window, name, index, window.Content()));
  }

  // The column count is set before any row goes in. AddRow fills the first cell and SetCell the
  // others, so {"a", "1"} becomes AddRow("a") and then cell 1 of the last row set to "1". An empty
  // row still adds a row, with an empty first cell.
  platform::Listbox& List(const std::string& name, int32_t columns, const Rows& rows, int32_t index = kNoIndex) {
    auto& list = Make<platform::Listbox>(name, index);
    list.SetColumnCount(columns);
    for (const Strings& row : rows) {
      list.AddRow(row.empty() ? std::string() : row[0]);
      for (std::size_t c = 1; c < row.size(); ++c) list.SetCell(list.LastIndex(), static_cast<int32_t>(c), row[c]);
    }
    return list;
  }

  // Takes no index, so the menu gets kNoIndex. A test that needs a menu of a control array calls
  // Make directly.
  platform::PopupMenu& Popup(const std::string& name, const Strings& rows) {
    auto& menu = Make<platform::PopupMenu>(name);
    menu.AddRows(rows);
    return menu;
  }

  // Reads as many cells as the control has columns, whatever was put in. A two-column list whose
  // rows got only a first cell therefore gives {"a", ""}, not {"a"}.
  static Rows RowsOf(const platform::Listbox& list) {
    Rows rows;
    for (int32_t r = 0; r < list.ListCount(); ++r) {
      Strings row;
      for (int32_t c = 0; c < list.ColumnCount(); ++c) row.push_back(list.Cell(r, c));
      rows.push_back(row);
    }
    return rows;
  }

  // A menu has one text per row, so its rows compare as a flat list of strings.
  static Strings RowsOf(const platform::PopupMenu& menu) {
    Strings rows;
    for (int32_t r = 0; r < menu.ListCount(); ++r) rows.push_back(menu.List(r));
    return rows;
  }

  // The child is dereferenced without a check, so the key must already name a dictionary or an
  // array in the root.
  std::string Record(const std::string& key) { return Describe(*root->child(key)); }

  // As a member it is built after both bases and destroyed before them, so its widgets never exist
  // without the framework.
  TestWindow window;
};

// --- Windows ---

struct Placement {
  std::string title;
  // Brace lists follow this order: {"Sheets", 40, 60, 320, 240} is left 40, top 60, width 320 and
  // height 240.
  int32_t left, top, width, height;
};

// The size goes in through SetContentSize, and ExpectPlaced reads it back through Width() and
// Height(); the records hold those same two numbers.
void Place(platform::Window& w, const Placement& p) {
  w.SetTitle(p.title);
  w.SetLeft(p.left);
  w.SetTop(p.top);
  w.SetContentSize(p.width, p.height);
}

void ExpectPlaced(const platform::Window& w, const Placement& p) {
  EXPECT_EQ(w.Title(), p.title);
  EXPECT_EQ(w.Left(), p.left);
  EXPECT_EQ(w.Top(), p.top);
  EXPECT_EQ(w.Width(), p.width);
  EXPECT_EQ(w.Height(), p.height);
}

// A record is a dictionary with the title and a nested WindowPos dictionary. The text from
// Describe also fixes the order of the entries.
TEST_F(ControlRecordsTest, WindowRecordHoldsTitlePositionAndSizeAndReadsBack) {
  const Placement placed{"Sheets", 40, 60, 320, 240};
  Place(window, placed);
  root->SetWindow("Main", window);
  EXPECT_EQ(Record("Main"),
            "windowName=string:Sheets;WindowPos=dict{left=integer:40;top=integer:60;width=integer:320;"
            "height=integer:240;};");
  EXPECT_FALSE(root->searched.Value("Main"));

  // Each value of the second window differs from the stored one, so a read that skipped a value
  // would show.
  TestWindow other;
  Place(other, {"Other", 5, 6, 70, 80});
  root->GetWindow("Main", other);
  ExpectPlaced(other, placed);
}

// A get on a name that is not there acts as a set: the window's present state becomes the record,
// and reading that back leaves the window as it was.
TEST_F(ControlRecordsTest, GetWindowOfAMissingNameStoresThePresentStateAndChangesNothing) {
  const Placement placed{"Now", 11, 22, 333, 144};
  Place(window, placed);
  root->GetWindow("Main", window);
  ExpectPlaced(window, placed);
  EXPECT_EQ(Record("Main"),
            "windowName=string:Now;WindowPos=dict{left=integer:11;top=integer:22;width=integer:333;"
            "height=integer:144;};");
}

// The second set changes values where they stand. The added depth stays inside WindowPos behind
// height, and note stays behind WindowPos, which would not hold if the record were removed and
// built anew.
TEST_F(ControlRecordsTest, SetWindowOverwritesItsValuesAndKeepsOtherEntries) {
  Place(window, {"One", 1, 2, 30, 40});
  root->SetWindow("Main", window);
  root->child("Main")->SetString("note", "mine");
  root->child("Main")->child("WindowPos")->SetInteger("depth", 3);

  Place(window, {"Two", 5, 6, 70, 80});
  root->SetWindow("Main", window);
  EXPECT_EQ(Record("Main"),
            "windowName=string:Two;WindowPos=dict{left=integer:5;top=integer:6;width=integer:70;"
            "height=integer:80;depth=integer:3;};note=string:mine;");
}

// The title is there but WindowPos is not. The missing numbers count as 0 rather than leaving the
// window's 10, 20, 30, 40, and the read also writes the zeros into the record.
TEST_F(ControlRecordsTest, RecordWithoutPositionSetsTheWindowToZeros) {
  root->AddChild("Main");
  root->child("Main")->SetString("windowName", "Bare");
  Place(window, {"Before", 10, 20, 30, 40});
  root->GetWindow("Main", window);
  ExpectPlaced(window, {"Bare", 0, 0, 0, 0});
  EXPECT_EQ(Record("Main"),
            "windowName=string:Bare;WindowPos=dict{left=integer:0;top=integer:0;width=integer:0;"
            "height=integer:0;};");
}

// Both numbers fit a 32-bit integer, so the store keeps them, and the limits show only when the
// window takes them: -50 becomes 0, and 2000000000 becomes QWIDGETSIZE_MAX, the largest size Qt
// gives a widget.
TEST_F(ControlRecordsTest, StoredSizesOutsideWhatAWindowTakesAreClamped) {
  Place(window, {"W", 0, 0, 30, 40});
  root->SetWindow("Main", window);
  root->child("Main")->child("WindowPos")->SetInteger("width", -50);
  root->child("Main")->child("WindowPos")->SetInteger("height", 2000000000);
  root->GetWindow("Main", window);
  EXPECT_EQ(window.Width(), 0);
  EXPECT_EQ(window.Height(), QWIDGETSIZE_MAX);
}

// A name that holds a string cannot become a dictionary. Get and set both report this, and neither
// side changes: the window keeps its placement and the entry keeps its text.
TEST_F(ControlRecordsTest, WindowRecordsOverAScalarNameAreReportedAndLeaveTheWindow) {
  root->SetString("Main", "text");
  const Placement placed{"Kept", 1, 2, 30, 40};
  Place(window, placed);
  root->GetWindow("Main", window);
  ExpectError("Child exists: Main already exists");
  ExpectPlaced(window, placed);
  root->SetWindow("Main", window);
  ExpectError("Child exists: Main already exists");
  EXPECT_EQ(Text("Main"), "text");
}

TEST_F(ControlRecordsTest, AppendWindowAddsARecordToAnArrayOnly) {
  Place(window, {"Sheets", 1, 2, 30, 40});
  root->AddArray("windows");
  const auto windows = root->child("windows");
  // A string goes in first so that the window record has to land at position 1, after what the
  // array already holds.
  windows->AppendString("first");
  windows->AppendWindow(window);
  EXPECT_EQ(Describe(*windows),
            "0=string:first;1=dict{windowName=string:Sheets;WindowPos=dict{left=integer:1;top=integer:2;"
            "width=integer:30;height=integer:40;};};");

  // The root is a dictionary, so the append is refused. The count stays at 1, the windows array
  // alone.
  root->AppendWindow(window);
  ExpectError("root is not an array");
  EXPECT_EQ(root->count(), 1);
}

// --- List boxes and popup menus ---

struct ListCase {
  std::string name;
  int32_t columns;
  Rows rows;
  // What Describe prints for the inside of the elements array, without the braces around it.
  std::string elements;
};

// One-column rows are stored as plain strings, wider rows as one array each, and empty cells are
// kept so that positions hold. Each case needs "b" as the first cell of row 1, because the test
// selects that row and expects "b" as the default.
const std::vector<ListCase> kLists{
    {"one column", 1, {{"a"}, {"b"}, {"c"}}, "0=string:a;1=string:b;2=string:c;"},
    {"two columns", 2, {{"a", "1"}, {"b", "2"}, {"c", "3"}},
     "0=array{0=string:a;1=string:1;};1=array{0=string:b;1=string:2;};2=array{0=string:c;1=string:3;};"},
    {"three columns, empty cells", 3, {{"a", "", "x"}, {"b", "y", ""}},
     "0=array{0=string:a;1=string:;2=string:x;};1=array{0=string:b;1=string:y;2=string:;};"},
};

// The cases share one document, so from the second case on SetListbox also has to replace the
// record of the case before, even though its rows have another shape.
TEST_F(ControlRecordsTest, ListboxRecordHoldsTheSelectedTextAndTheRows) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    auto& list = List("List", c.columns, c.rows);
    list.SetListIndex(1);
    root->SetListbox(list);
    ExpectClear();
    // The key is the control's name, a dot and its index. These controls have no index, so
    // kNoIndex is what appears after the dot.
    EXPECT_EQ(Record("List.-2147483648"), "default=string:b;elements=array{" + c.elements + "};");
    EXPECT_FALSE(root->searched.Value("List.-2147483648"));

    // A new list of the same name and index leads to the same key, so it finds the record without
    // being told where to look.
    auto& empty = List("List", c.columns, {});
    root->GetListbox(empty, true);
    EXPECT_EQ(RowsOf(empty), c.rows);
    EXPECT_EQ(empty.ListIndex(), 1);
    EXPECT_EQ(empty.Text(), "b");
  }
}

// A menu is stored in the same form as a one-column list: the selected text as default and the
// rows as strings.
TEST_F(ControlRecordsTest, PopupRecordHoldsTheSelectedTextAndTheRows) {
  auto& menu = Popup("Font", {"Arial", "Courier", "Times"});
  menu.SetListIndex(2);
  root->SetPopup(menu);
  EXPECT_EQ(Record("Font.-2147483648"),
            "default=string:Times;elements=array{0=string:Arial;1=string:Courier;2=string:Times;};");

  auto& empty = Popup("Font", {});
  root->GetPopup(empty, true);
  EXPECT_EQ(RowsOf(empty), (Strings{"Arial", "Courier", "Times"}));
  EXPECT_EQ(empty.ListIndex(), 2);
  EXPECT_EQ(empty.Text(), "Times");
}

// The default key is written even without a selection, with an empty text, so a record has both of
// its entries in either case.
TEST_F(ControlRecordsTest, NothingSelectedIsStoredAsAnEmptyDefault) {
  root->SetListbox(List("List", 1, {{"a"}}));
  root->SetPopup(Popup("Font", {"Arial"}));
  EXPECT_EQ(Record("List.-2147483648"), "default=string:;elements=array{0=string:a;};");
  EXPECT_EQ(Record("Font.-2147483648"), "default=string:;elements=array{0=string:Arial;};");
}

// Index 0 is a real index and gives "Size.0"; it is not taken for a control without one. The keys
// also come out in the order in which the controls were set.
TEST_F(ControlRecordsTest, AControlOfAControlArrayIsKeyedByItsIndex) {
  root->SetListbox(List("Names", 1, {{"x"}}, 3));
  root->SetPopup(Popup("Font", {"y"}));
  auto& menu = Make<platform::PopupMenu>("Size", 0);
  root->SetPopup(menu);
  EXPECT_EQ(root->types.Keys(), (Strings{"Names.3", "Font.-2147483648", "Size.0"}));
}

// A set replaces the stored rows instead of adding to them: after a, b and then z only z is left.
// Emptying the menu also drops its selection, so its second record has an empty default and no
// elements.
TEST_F(ControlRecordsTest, SettingAgainLeavesOneRecordWithTheNewRows) {
  auto& list = List("List", 1, {{"a"}, {"b"}});
  root->SetListbox(list);
  list.DeleteAllRows();
  list.AddRow("z");
  list.SetListIndex(0);
  root->SetListbox(list);
  EXPECT_EQ(Describe(*root), "List.-2147483648=dict{default=string:z;elements=array{0=string:z;};};");

  auto& menu = Popup("Font", {"a", "b"});
  root->SetPopup(menu);
  menu.DeleteAllRows();
  root->SetPopup(menu);
  EXPECT_EQ(Record("Font.-2147483648"), "default=string:;elements=array{};");
  EXPECT_EQ(root->count(), 2);
}

// With no record the get stores the empty control first. The elements array is written although it
// has no rows, and asking for a selection on an empty default selects nothing.
TEST_F(ControlRecordsTest, GetOnAMissingRecordOfAnEmptyControlWritesAnEmptyRecord) {
  auto& list = List("List", 2, {});
  root->GetListbox(list, true);
  EXPECT_EQ(list.ListCount(), 0);
  EXPECT_EQ(Record("List.-2147483648"), "default=string:;elements=array{};");

  auto& menu = Popup("Font", {});
  root->GetPopup(menu, true);
  EXPECT_EQ(menu.ListCount(), 0);
  EXPECT_EQ(menu.ListIndex(), -1);
  EXPECT_EQ(Record("Font.-2147483648"), "default=string:;elements=array{};");
}

// The get first stores a and b, then reads that new record like any other and adds its rows, so
// two rows become four. Passing false leaves the control's own selection on row 1.
TEST_F(ControlRecordsTest, GetOnAMissingRecordWritesTheControlFirstThenAddsItsRowsAgain) {
  auto& list = List("List", 1, {{"a"}, {"b"}});
  list.SetListIndex(1);
  root->GetListbox(list, false);
  EXPECT_EQ(Record("List.-2147483648"), "default=string:b;elements=array{0=string:a;1=string:b;};");
  EXPECT_EQ(RowsOf(list), (Rows{{"a"}, {"b"}, {"a"}, {"b"}}));
  EXPECT_EQ(list.ListIndex(), 1);
}

// The stored rows go after the control's own; the selection lands on the added row whose text
// is the default, not on the row with the stored row number.
TEST_F(ControlRecordsTest, StoredRowsAreAddedAfterTheControlsOwnAndTheAddedRowIsSelected) {
  // This list has no selection, so its record is written with an empty default; the next line puts
  // "b" there by hand.
  root->SetListbox(List("List", 2, {{"a", "1"}, {"b", "2"}}));
  root->child("List.-2147483648")->SetString("default", "b");
  auto& list = List("List", 2, {{"x", "9"}, {"y", "8"}});
  root->GetListbox(list, true);
  EXPECT_EQ(RowsOf(list), (Rows{{"x", "9"}, {"y", "8"}, {"a", "1"}, {"b", "2"}}));
  // Two rows of its own plus stored row 1 make row 3.
  EXPECT_EQ(list.ListIndex(), 3);
  EXPECT_EQ(list.Text(), "b");

  auto& menu = Popup("Font", {"a", "b"});
  menu.SetListIndex(0);
  root->SetPopup(menu);
  auto& filled = Popup("Font", {"x", "y", "z"});
  root->GetPopup(filled, true);
  EXPECT_EQ(RowsOf(filled), (Strings{"x", "y", "z", "a", "b"}));
  // Three rows of its own plus stored row 0 make row 3 here.
  EXPECT_EQ(filled.ListIndex(), 3);
  EXPECT_EQ(filled.Text(), "a");
}

// Only the text of the selected row is stored, not its number. Row 0 was selected, but "b" also
// stands in row 2, and the read ends on that later one.
TEST_F(ControlRecordsTest, SelectPicksTheLastRowEqualToTheDefaultAndFalseSelectsNothing) {
  const Rows rows{{"b", "1"}, {"a", "2"}, {"b", "3"}};
  // One column stores the rows as strings and two columns store them as arrays, so the loop takes
  // the selection through both forms.
  for (int32_t columns : {1, 2}) {
    SCOPED_TRACE(columns);
    Rows stored = rows;
    if (columns == 1) {
      // Cuts {"b", "1"} down to {"b"}, so that the expected rows have the width a one-column list
      // gives back.
      for (Strings& row : stored) row.resize(1);
    }
    auto& list = List("List", columns, stored);
    list.SetListIndex(0);
    root->SetListbox(list);

    auto& selected = List("List", columns, {});
    root->GetListbox(selected, true);
    EXPECT_EQ(selected.ListIndex(), 2);
    EXPECT_EQ(RowsOf(selected), stored);
    auto& unselected = List("List", columns, {});
    root->GetListbox(unselected, false);
    EXPECT_EQ(unselected.ListIndex(), -1);
    EXPECT_EQ(RowsOf(unselected), stored);
  }

  auto& menu = Popup("Font", {"b", "a", "b"});
  menu.SetListIndex(0);
  root->SetPopup(menu);
  auto& selected = Popup("Font", {});
  root->GetPopup(selected, true);
  EXPECT_EQ(selected.ListIndex(), 2);
  auto& unselected = Popup("Font", {});
  root->GetPopup(unselected, false);
  EXPECT_EQ(unselected.ListIndex(), -1);
  EXPECT_EQ(RowsOf(unselected), (Strings{"b", "a", "b"}));
}

TEST_F(ControlRecordsTest, RowsStoredForAnotherColumnCountKeepWhatTheControlCanShow) {
  // The first record holds strings and the second arrays of three cells; the reads below use
  // controls whose column count does not match them.
  root->SetListbox(List("One", 1, {{"a"}, {"b"}}));
  root->SetListbox(List("Three", 3, {{"a", "1", "x"}, {"b", "2", "y"}}));

  // Strings into two columns fill the first column.
  auto& wide = List("One", 2, {});
  root->GetListbox(wide, true);
  EXPECT_EQ(RowsOf(wide), (Rows{{"a", ""}, {"b", ""}}));
  // Three cells into two columns: the third is not shown; into one column: the first cell.
  auto& two = List("Three", 2, {});
  root->GetListbox(two, true);
  EXPECT_EQ(RowsOf(two), (Rows{{"a", "1"}, {"b", "2"}}));
  auto& one = List("Three", 1, {});
  root->GetListbox(one, true);
  EXPECT_EQ(RowsOf(one), (Rows{{"a"}, {"b"}}));
  // Menus and lists build their keys in the same way, so a menu named "Three" finds the list's
  // record. It takes the first cell of each row.
  auto& menu = Popup("Three", {});
  root->GetPopup(menu, false);
  EXPECT_EQ(RowsOf(menu), (Strings{"a", "b"}));
}

// Inside the array these records keep their control key, while AppendWindow gives its record a
// position such as 1.
TEST_F(ControlRecordsTest, AppendListboxAndPopupAddTheRecordToAnArrayOnly) {
  root->AddArray("lists");
  const auto lists = root->child("lists");
  lists->AppendString("first");
  auto& list = List("List", 1, {{"a"}});
  auto& menu = Popup("Font", {"b"});
  lists->AppendListbox(list);
  lists->AppendPopup(menu);
  EXPECT_EQ(Describe(*lists),
            "0=string:first;List.-2147483648=dict{default=string:;elements=array{0=string:a;};};"
            "Font.-2147483648=dict{default=string:;elements=array{0=string:b;};};");

  root->AppendListbox(list);
  ExpectError("root is not an array");
  // Clears the error by hand, so that the same message after AppendPopup has to come from that
  // call.
  root->SetError(false, "");
  root->AppendPopup(menu);
  ExpectError("root is not an array");
  EXPECT_EQ(root->types.Keys(), Strings{"lists"});
}

// --- Single values ---

TEST_F(ControlRecordsTest, SingleValueRecordsAreKeyedByNameAndReadBack) {
  // These records are plain scalars under the bare control name, with no index part and no
  // dictionary around them.
  auto& field = Make<platform::EditField>("Field");
  auto& label = Make<platform::StaticText>("Label");
  auto& box = Make<platform::CheckBox>("Box");
  auto& radio = Make<platform::RadioButton>("Radio");
  // The characters <, > and & are there to show that the store keeps text as it is; escaping
  // belongs to the written file.
  field.SetText("typed <text> & more");
  label.SetCaption("a caption");
  box.SetValue(true);
  radio.SetValue(true);
  root->SetEditField(field);
  root->SetStaticText(label);
  root->SetCheckbox(box);
  root->SetRadio(radio);
  EXPECT_EQ(Describe(*root),
            "Field=string:typed <text> & more;Label=string:a caption;Box=boolean:true;Radio=boolean:true;");

  TestWindow other;
  auto& field2 = other.Add(std::make_unique<platform::EditField>(other, "Field", kNoIndex, other.Content()));
  auto& label2 = other.Add(std::make_unique<platform::StaticText>(other, "Label", kNoIndex, other.Content()));
  auto& box2 = other.Add(std::make_unique<platform::CheckBox>(other, "Box", kNoIndex, other.Content()));
  auto& radio2 = other.Add(std::make_unique<platform::RadioButton>(other, "Radio", kNoIndex, other.Content()));
  root->GetEditField(field2);
  root->GetStaticText(label2);
  root->GetCheckbox(box2);
  root->GetRadio(radio2);
  EXPECT_EQ(field2.Text(), "typed <text> & more");
  EXPECT_EQ(label2.Caption(), "a caption");
  EXPECT_TRUE(box2.Value());
  EXPECT_TRUE(radio2.Value());
}

// The box and the button were never set, so false is stored for them. The controls keep their
// values, since what is read back is what was just written.
TEST_F(ControlRecordsTest, SingleValueGetOnAMissingRecordStoresThePresentValue) {
  auto& field = Make<platform::EditField>("Field");
  auto& label = Make<platform::StaticText>("Label");
  auto& box = Make<platform::CheckBox>("Box");
  auto& radio = Make<platform::RadioButton>("Radio");
  field.SetText("now");
  label.SetCaption("shown");
  root->GetEditField(field);
  root->GetStaticText(label);
  root->GetCheckbox(box);
  root->GetRadio(radio);
  EXPECT_EQ(Describe(*root), "Field=string:now;Label=string:shown;Box=boolean:false;Radio=boolean:false;");
  EXPECT_EQ(field.Text(), "now");
  EXPECT_EQ(label.Caption(), "shown");
  EXPECT_FALSE(box.Value());
  EXPECT_FALSE(radio.Value());
}

TEST_F(ControlRecordsTest, StoredOffTurnsOffTheRadioButtonThatIsOn) {
  auto& first = Make<platform::RadioButton>("First");
  auto& second = Make<platform::RadioButton>("Second");
  // The button is still off here, so the record says false; it is turned on only afterwards.
  root->SetRadio(first);  // off
  first.SetValue(true);
  ASSERT_TRUE(first.Value());
  root->GetRadio(first);
  EXPECT_FALSE(first.Value()) << "the only button on in its group still reads back off";

  // Writes the record directly, without a control. Reading it turns on the second button, which
  // turns off the first because both sit in the same window.
  root->SetBoolean("Second", true);
  first.SetValue(true);
  root->GetRadio(second);
  EXPECT_TRUE(second.Value());
  EXPECT_FALSE(first.Value()) << "one button of a group is on at a time";
}

// Setters refuse to change an entry of another type. A boolean getter gives false for one, so the
// box and the radio button, both on before, are turned off by the read, even though the texts are
// "true" and "1".
TEST_F(ControlRecordsTest, SingleValuesOverAnotherTypeReportAsTheTypedAccessorsDo) {
  auto& box = Make<platform::CheckBox>("Box");
  auto& field = Make<platform::EditField>("Field");
  auto& radio = Make<platform::RadioButton>("Radio");
  Entry("Box", "string", "true");
  Entry("Field", "integer", "12");
  Entry("Radio", "integer", "1");

  box.SetValue(true);
  root->SetCheckbox(box);
  ExpectError("Type Mismatch: Box is a string");
  EXPECT_EQ(Text("Box"), "true");
  root->GetCheckbox(box);
  ExpectError("Type Mismatch: Box is a string");
  EXPECT_FALSE(box.Value());

  field.SetText("words");
  root->SetEditField(field);
  ExpectError("Type Mismatch: Field is a integer");
  EXPECT_EQ(Text("Field"), "12");
  root->GetEditField(field);
  EXPECT_EQ(field.Text(), "12") << "a string getter reads any scalar";

  radio.SetValue(true);
  root->GetRadio(radio);
  ExpectError("Type Mismatch: Radio is a integer");
  EXPECT_FALSE(radio.Value());
}

// --- A document on disk ---

TEST_F(ControlRecordsTest, RecordsSavedToAFileReadBackInANewDocument) {
  // Puts every kind of record into one document and saves it, so this covers the written XML and
  // the reading of it as well as the records.
  Place(window, {"Sheets", 40, 60, 320, 240});
  auto& list = List("List", 2, {{"movie.mov", "64 x 48"}, {"clip.avi", "32 x 24"}});
  list.SetListIndex(1);
  auto& menu = Popup("Font", {"Arial", "Times"});
  menu.SetListIndex(0);
  auto& field = Make<platform::EditField>("Field");
  field.SetText("4 < 5");
  auto& label = Make<platform::StaticText>("Label");
  label.SetCaption("Label text");
  auto& box = Make<platform::CheckBox>("Box");
  box.SetValue(true);
  auto& radio = Make<platform::RadioButton>("Radio");
  root->SetWindow("Main", window);
  root->SetListbox(list);
  root->SetPopup(menu);
  root->SetEditField(field);
  root->SetStaticText(label);
  root->SetCheckbox(box);
  root->SetRadio(radio);
  root->SetColor("Back", platform::RGB(255, 5, 0));
  root->AddArray("Lists");
  root->child("Lists")->AppendPopup(menu);
  doc->Save();
  ASSERT_FALSE(doc->error) << doc->errorMessage;

  const std::string file = testsupport::ReadFile(Path("doc.plist"));
  // The tabs show the depth: one for entries of the root, two inside a record, four for a cell,
  // which lies in a row inside elements. "clip.avi" is the stored default, FF0500 the colour's
  // text, and false the radio button that was never turned on.
  for (const char* line : {"\t<key>List.-2147483648</key>", "\t\t<key>default</key>",
                                  "\t\t<string>clip.avi</string>", "\t\t\t\t<string>32 x 24</string>",
                                  "\t<string>4 &lt; 5</string>", "\t<string>FF0500</string>", "\t<false/>"}) {
    // The line breaks on both sides make each text match a whole line and not a part of one.
    EXPECT_NE(file.find("\n" + std::string(line) + "\n"), std::string::npos) << line << "\n" << file;
  }

  plist again(Item("doc.plist"));
  ASSERT_FALSE(again.error) << again.errorMessage;
  TestWindow other;
  // The auto& return type passes on the reference that Add returns; a plain auto would try to copy
  // the control.
  auto add = [&other](auto made) -> auto& { return other.Add(std::move(made)); };
  auto& list2 = add(std::make_unique<platform::Listbox>(other, "List", kNoIndex, other.Content()));
  // Set before the read, because a list keeps only as many cells of a stored row as it has
  // columns.
  list2.SetColumnCount(2);
  auto& menu2 = add(std::make_unique<platform::PopupMenu>(other, "Font", kNoIndex, other.Content()));
  auto& field2 = add(std::make_unique<platform::EditField>(other, "Field", kNoIndex, other.Content()));
  auto& label2 = add(std::make_unique<platform::StaticText>(other, "Label", kNoIndex, other.Content()));
  auto& box2 = add(std::make_unique<platform::CheckBox>(other, "Box", kNoIndex, other.Content()));
  auto& radio2 = add(std::make_unique<platform::RadioButton>(other, "Radio", kNoIndex, other.Content()));
  // Turned on first, so that the stored false has something to change.
  radio2.SetValue(true);

  again.root->GetWindow("Main", other);
  again.root->GetListbox(list2, true);
  again.root->GetPopup(menu2, true);
  again.root->GetEditField(field2);
  again.root->GetStaticText(label2);
  again.root->GetCheckbox(box2);
  again.root->GetRadio(radio2);
  ExpectPlaced(other, {"Sheets", 40, 60, 320, 240});
  EXPECT_EQ(RowsOf(list2), (Rows{{"movie.mov", "64 x 48"}, {"clip.avi", "32 x 24"}}));
  EXPECT_EQ(list2.Text(), "clip.avi");
  EXPECT_EQ(RowsOf(menu2), (Strings{"Arial", "Times"}));
  EXPECT_EQ(menu2.Text(), "Arial");
  EXPECT_EQ(field2.Text(), "4 < 5");
  EXPECT_EQ(label2.Caption(), "Label text");
  EXPECT_TRUE(box2.Value());
  EXPECT_FALSE(radio2.Value());
  EXPECT_EQ(again.root->GetColor("Back"), platform::RGB(255, 5, 0));
  // An array is written without keys: the appended record comes back as item 0.
  EXPECT_EQ(Describe(*again.root->child("Lists")),
            "0=dict{default=string:Arial;elements=array{0=string:Arial;1=string:Times;};};");
  EXPECT_EQ(again.root->count(), root->count()) << "reading added nothing";
}

}  // namespace
