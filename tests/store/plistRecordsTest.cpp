// Colour and string-list records: the records that need no window toolkit.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "store/BodyHelpers.h"
#include "store/DocFixture.h"

namespace platform {

// GoogleTest finds this function through the namespace of its argument, so it has to stand in
// platform. The int conversions print the channels as numbers, which a character-sized type would
// not.
void PrintTo(const Color& color, std::ostream* out) {
  *out << "RGB(" << int{color.red} << ", " << int{color.green} << ", " << int{color.blue} << ")";
}

}  // namespace platform

namespace {

using platform::Color;
using platform::RGB;
using testsupport::Describe;
using Strings = std::vector<std::string>;

class RecordsTest : public DocTest {
 protected:
  // A new empty array entry of the root, reporting into the document.
  std::shared_ptr<plistDict> Array(const std::string& key) {
    // The array has to be added explicitly, because child on a missing key would make a dict and
    // the Append methods refuse that.
    root->AddArray(key);
    return root->child(key);
  }
};

// Used in both directions: as a colour to store with its expected text, and as a text to read with
// its expected colour.
struct ColorCase {
  Color color;
  std::string text;
};

// Two upper-case digits each for red, green and blue, in that order. RGB(1, 2, 3) gives "010203",
// which shows both the order and the padding; 171 is AB in hexadecimal.
TEST_F(RecordsTest, ColoursAreStoredAsSixHexDigitsAndReadBack) {
  const std::vector<ColorCase> cases{
      {RGB(255, 5, 0), "FF0500"},
      {RGB(0, 0, 0), "000000"},
      {RGB(1, 2, 3), "010203"},
      {RGB(171, 205, 239), "ABCDEF"},
      {RGB(255, 255, 255), "FFFFFF"},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.text);
    root->SetColor("c", c.color);
    EXPECT_EQ(root->GetType("c"), "string");
    EXPECT_EQ(Text("c"), c.text);
    EXPECT_EQ(root->GetColor("c"), c.color);
    ExpectClear();
  }
}

TEST_F(RecordsTest, GetColorOfAMissingKeyStoresTheDefaultAndGivesIt) {
  // 16, 32 and 48 are 10, 20 and 30 in hexadecimal, so the stored default is "102030". Without a
  // default the colour is black.
  EXPECT_EQ(root->GetColor("back", RGB(16, 32, 48)), RGB(16, 32, 48));
  EXPECT_EQ(Text("back"), "102030");
  EXPECT_EQ(root->GetColor("fore"), RGB(0, 0, 0));
  EXPECT_EQ(Text("fore"), "000000");
  EXPECT_EQ(root->GetType("fore"), "string");
}

TEST_F(RecordsTest, AnyStringReadsFromItsFirstMiddleAndLastTwoCharacters) {
  // For "F" the first pair is "F", the middle one is empty and the last two characters are "F"
  // again, giving 15, 0, 15. In "blue" the first pair "bl" stops after b, which is 11, and "ue"
  // has no digit to start with.
  const std::vector<ColorCase> cases{
      {RGB(255, 5, 0), "ff0500"},          // lower case from another writer
      {RGB(0x12, 0x34, 0x78), "12345678"},  // characters 1-2, 3-4 and the last two
      {RGB(15, 0, 15), "F"},                // a pair that is not there reads 0
      {RGB(0, 0, 0), "none"},               // no hexadecimal digit at the start of a pair
      {RGB(11, 0, 0), "blue"},              // a pair stops at its first other character
      {RGB(0, 0, 0), ""},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.text);
    root->SetString("c", c.text);
    // The default RGB(9, 9, 9) must not appear: the key exists, so even an empty text is read as a
    // colour, here black.
    EXPECT_EQ(root->GetColor("c", RGB(9, 9, 9)), c.color);
    EXPECT_EQ(Text("c"), c.text) << "reading leaves the text as it is";
  }
}

TEST_F(RecordsTest, ColourOverAnotherTypeIsReportedAndLeftAlone) {
  Entry("n", "integer", "7");
  root->SetColor("n", RGB(1, 2, 3));
  ExpectError("Type Mismatch: n is a integer");
  EXPECT_EQ(Text("n"), "7");

  // The state is reset because the next report has the same words; otherwise the message from
  // SetColor could pass for the one from GetColor.
  root->SetError(false, "");
  EXPECT_EQ(root->GetColor("n", RGB(1, 2, 3)), RGB(0, 0, 0));
  ExpectError("Type Mismatch: n is a integer");

  root->AddChild("d");
  // For an existing entry of another type the result is black, not the default that was passed. A
  // dict is reported as a "Type Mismatch" here, where the number getters say "Illegal Type".
  EXPECT_EQ(root->GetColor("d", RGB(1, 2, 3)), RGB(0, 0, 0));
  ExpectError("Type Mismatch: d is a dict");
  EXPECT_EQ(root->GetType("d"), "dict");
}

TEST_F(RecordsTest, SetColorOverwritesAColourAndClearsItsSearchMark) {
  root->SetColor("c", RGB(1, 2, 3));
  // Sets the search mark and the error by hand, so that the checks below show SetColor clearing
  // both, not merely leaving them clear.
  root->searched.Set("c", true);
  doc->error = true;
  root->SetColor("c", RGB(255, 5, 0));
  EXPECT_EQ(Text("c"), "FF0500");
  EXPECT_FALSE(root->searched.Value("c"));
  ExpectClear();
}

TEST_F(RecordsTest, AppendColorAddsAStringItemToAnArrayOnly) {
  const auto colours = Array("colours");
  colours->AppendColor(RGB(255, 5, 0));
  colours->AppendColor(RGB(0, 0, 0));
  EXPECT_EQ(Describe(*colours), "0=string:FF0500;1=string:000000;");

  // The root is a dict, so the append is refused. The count of 1 is the colours entry alone.
  root->AppendColor(RGB(1, 2, 3));
  ExpectError("root is not an array");
  EXPECT_EQ(root->count(), 1);
}

// first and last are positions from 0 and both are included. stored is the text Describe gives for
// the resulting array.
struct SliceCase {
  std::string name;
  Strings strings;
  int32_t first;
  int32_t last;
  std::string stored;
};

const Strings kFour{"a", "b", "c", "d"};

// A first outside the array, negative or past the end, becomes 0, and a last past the end becomes
// the last position. With four strings, 4 to 4 therefore turns into 0 to 3 and stores them all. A
// last before first gives an empty array, not an error.
const std::vector<SliceCase> kSlices{
    {"inside", kFour, 1, 2, "0=string:b;1=string:c;"},
    {"whole", kFour, 0, 3, "0=string:a;1=string:b;2=string:c;3=string:d;"},
    {"first beyond the end starts at 0", kFour, 9, 2, "0=string:a;1=string:b;2=string:c;"},
    {"last beyond the end stops at the end", kFour, 1, 99, "0=string:b;1=string:c;2=string:d;"},
    {"both beyond", kFour, 4, 4, "0=string:a;1=string:b;2=string:c;3=string:d;"},
    {"last before first", kFour, 3, 1, ""},
    {"one element", kFour, 2, 2, "0=string:c;"},
    {"empty array", {}, 0, 5, ""},
    {"negative first starts at 0", kFour, -2, 1, "0=string:a;1=string:b;"},
};

TEST_F(RecordsTest, SetListStoresTheSliceAsAnArrayOfStrings) {
  for (const SliceCase& c : kSlices) {
    SCOPED_TRACE(c.name);
    // The key is the same in each round, so items left over from a longer slice before would show
    // up in the description.
    root->SetList("names", c.strings, c.first, c.last);
    ExpectClear();
    EXPECT_EQ(root->GetType("names"), "array");
    EXPECT_EQ(Describe(*root->child("names")), c.stored);
    EXPECT_FALSE(root->searched.Value("names"));
  }
}

TEST_F(RecordsTest, AppendListAddsTheSliceAsOneArrayItem) {
  for (const SliceCase& c : kSlices) {
    SCOPED_TRACE(c.name);
    const auto lists = Array("lists");
    // An item in front puts the slice at index 1 and shows that AppendList adds to what is there.
    // However long the slice is, it counts as one item.
    lists->AppendString("before");
    lists->AppendList(c.strings, c.first, c.last);
    EXPECT_EQ(lists->count(), 2);
    EXPECT_EQ(lists->GetType("1"), "array");
    EXPECT_EQ(Describe(*lists->index(1)), c.stored);
    // Makes room for the next round, which adds an array under the same key.
    root->Remove("lists");
  }
}

TEST_F(RecordsTest, AppendListOnADictReportsAndAddsNothing) {
  root->AppendList(kFour, 0, 3);
  ExpectError("root is not an array");
  EXPECT_EQ(root->count(), 0);
}

// Unlike the typed setters, SetList has no type lock: it replaces a longer list and even a scalar.
// The entry is replaced as a whole, so no old item stays behind the new ones.
TEST_F(RecordsTest, SetListReplacesTheWholeEntry) {
  root->SetString("first", "kept");
  root->SetList("names", kFour, 0, 3);
  root->SetList("names", {"x"}, 0, 0);
  EXPECT_EQ(Describe(*root), "first=string:kept;names=array{0=string:x;};");

  root->SetString("text", "a scalar");
  root->SetList("text", {"y"}, 0, 0);
  EXPECT_EQ(root->GetType("text"), "array");
  EXPECT_EQ(Describe(*root->child("text")), "0=string:y;");
}

TEST_F(RecordsTest, GetListReplacesTheCallersArray) {
  root->SetList("names", {"a", "b", "c"}, 0, 2);
  // A skipZero other than 0, positive or negative, puts one empty string in front, so the items
  // start at index 1. The value is not a count: -4 also adds just one.
  const std::vector<std::pair<int32_t, Strings>> cases{
      {0, {"a", "b", "c"}},
      {1, {"", "a", "b", "c"}},
      {-4, {"", "a", "b", "c"}},
  };
  for (const auto& [skipZero, expected] : cases) {
    SCOPED_TRACE(skipZero);
    Strings strings{"old", "contents"};
    root->GetList("names", strings, skipZero);
    EXPECT_EQ(strings, expected);
  }
}

// Reading a missing list changes the document: the key is added, and as a dict, not an array. The
// caller's old strings go in any case, and with skipZero set the empty string in front is still
// there.
TEST_F(RecordsTest, GetListOfAMissingKeyMakesAnEmptyDictAndGivesNoStrings) {
  Strings strings{"old"};
  root->GetList("none", strings, 0);
  EXPECT_TRUE(strings.empty());
  EXPECT_EQ(Describe(*root), "none=dict{};");

  root->GetList("none2", strings, 1);
  EXPECT_EQ(strings, Strings{""});
}

TEST_F(RecordsTest, GetListOfAScalarGivesNoStringsAndReportsIt) {
  root->SetString("text", "a scalar");
  Strings strings{"old"};
  root->GetList("text", strings, 0);
  EXPECT_TRUE(strings.empty());
  // The message is about an existing child because a scalar is in the way where GetList needs a
  // child node. The scalar keeps its text.
  ExpectError("Child exists: text already exists");
  EXPECT_EQ(Text("text"), "a scalar");
}

// Items are looked up by the names "0", "1" and so on, not by walking over the entries. With two
// entries the names "0" and "1" are tried, so the text under "a" does not appear in the result.
TEST_F(RecordsTest, GetListOfADictWithOtherKeysEnds) {
  root->AddChild("d");
  const auto d = root->child("d");
  d->SetString("a", "x");
  d->SetString("1", "y");
  Strings strings;
  root->GetList("d", strings, 0);
  // One string per entry that was there: item "0" is missing (read as empty), "1" is present.
  EXPECT_EQ(strings, (Strings{"", "y"}));
}

TEST_F(RecordsTest, ColoursAndListsSurviveSavingAndReading) {
  root->SetColor("back", RGB(255, 5, 0));
  // The ampersand and the angle brackets must be escaped on saving and restored on reading; the
  // second document reads the file from disk, so nothing can come from memory.
  root->SetList("names", {"a", "b&c", "<d>"}, 0, 2);
  const auto items = Array("items");
  items->AppendColor(RGB(0, 0, 0));
  items->AppendList({"x", "y"}, 0, 1);
  doc->Save();
  ASSERT_FALSE(doc->error) << doc->errorMessage;

  plist again(Item("doc.plist"));
  ASSERT_FALSE(again.error) << again.errorMessage;
  EXPECT_EQ(again.root->GetColor("back"), RGB(255, 5, 0));
  Strings names;
  again.root->GetList("names", names, 0);
  EXPECT_EQ(names, (Strings{"a", "b&c", "<d>"}));
  EXPECT_EQ(Describe(*again.root->child("items")), "0=string:000000;1=array{0=string:x;1=string:y;};");
}

}  // namespace
