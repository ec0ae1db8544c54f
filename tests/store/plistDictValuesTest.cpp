/*
 * Exercises the typed getters and setters of a plistDict node: which type name and value text an
 * entry gets, what a read of a missing or mismatched key gives back, and which message lands in
 * the document's error state. Tests seed entries through a setter or Entry, then look at them
 * through GetType, Text and the getters. ExpectError and ExpectClear look at one error state that
 * these calls share, so the order of calls inside a test matters: a typed set that succeeds clears
 * what an earlier refusal left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Date.h"
#include "platform/core/Desktop.h"
#include "store/DocFixture.h"
#include "support/RecordingDesktop.h"

namespace {

using ValuesTest = DocTest;

// The using-declaration makes MakeTwo callable from outside the class, so its padding can be
// tested without building a whole date text.
struct Exposed : plistDict {
  using plistDict::MakeTwo;
};

// A getter on an absent key is a write as well: it stores its default and the entry then exists.
// GetInteger("PicsWidth", 4) returns 4 and leaves an integer entry with the text "4".
TEST_F(ValuesTest, GettersAddAMissingKeyWithTheDefaultTypedAfterTheGetter) {
  EXPECT_EQ(root->GetInteger("PicsWidth", 4), 4);
  EXPECT_TRUE(root->Exists("PicsWidth"));
  EXPECT_EQ(root->GetType("PicsWidth"), "integer");
  EXPECT_EQ(Text("PicsWidth"), "4");

  // Without a second argument the stored defaults are true for a boolean and the empty text for a
  // string.
  EXPECT_TRUE(root->GetBoolean("flag"));
  EXPECT_EQ(root->GetType("flag"), "boolean");
  EXPECT_EQ(Text("flag"), "true");

  EXPECT_EQ(root->GetString("name"), "");
  EXPECT_EQ(root->GetType("name"), "string");

  EXPECT_EQ(root->GetData("blob", "QUJD"), "QUJD");
  EXPECT_EQ(root->GetType("blob"), "string");  // not "data"

  // 2.5 and -0.25 are exact in binary, so both the number and its text can be compared without a
  // tolerance.
  EXPECT_EQ(root->GetDouble("ratio", 2.5), 2.5);
  EXPECT_EQ(root->GetType("ratio"), "real");
  EXPECT_EQ(root->GetReal("scale", -0.25), -0.25);
  EXPECT_EQ(Text("scale"), "-0.25");
  ExpectClear();

  // The order of the keys is the order in which they were added.
  EXPECT_EQ(root->types.Keys(), (std::vector<std::string>{"PicsWidth", "flag", "name", "blob", "ratio", "scale"}));
}

TEST_F(ValuesTest, OneArgumentGetDateAddsTheCurrentMoment) {
  // The fake desktop must exist and have its time set before either Date is built. Both then read
  // the same fixed moment, so their second counts can be compared exactly.
  quorvel_test::RecordingDesktop desktop;
  desktop.now = 1236236889;  // some moment in March 2009
  const platform::Date now;
  const std::shared_ptr<platform::Date> got = root->GetDate("when");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(root->GetType("when"), "date");
  EXPECT_EQ(got->TotalSeconds(), now.TotalSeconds());
  EXPECT_EQ(got->Year(), 2009);
}

TEST_F(ValuesTest, ValueTextsOfTheSetters) {
  struct Case {
    const char* key;
    // A plain function pointer is enough because the lambdas capture nothing; it lets one table
    // hold calls to setters with different parameter types.
    void (*set)(plistDict&, const char*);
    const char* type;
    const char* text;
  };
  // The texts are the raw stored form: "a<b>&c" is not escaped here, and a CR inside data stays.
  // Month, day and time are padded to two digits but the year is not padded to four, so the year
  // 999 gives "999-01-02T03:04:05Z".
  const Case cases[] = {
      {"i", [](plistDict& n, const char* k) { n.SetInteger(k, -3); }, "integer", "-3"},
      {"zero", [](plistDict& n, const char* k) { n.SetInteger(k, 0); }, "integer", "0"},
      {"big", [](plistDict& n, const char* k) { n.SetInteger(k, 2147483647.0); }, "integer", "2147483647"},
      {"r", [](plistDict& n, const char* k) { n.SetDouble(k, 0.1); }, "real", "0.1"},
      {"r2", [](plistDict& n, const char* k) { n.SetReal(k, 1e20); }, "real", "1e+20"},
      {"b", [](plistDict& n, const char* k) { n.SetBoolean(k, false); }, "boolean", "false"},
      {"s", [](plistDict& n, const char* k) { n.SetString(k, "a<b>&c"); }, "string", "a<b>&c"},
      {"d", [](plistDict& n, const char* k) { n.SetData(k, "QUJD\rRUY="); }, "data", "QUJD\rRUY="},
      {"t", [](plistDict& n, const char* k) { n.SetDate(k, platform::Date(2009, 3, 5, 7, 8, 9)); }, "date",
       "2009-03-05T07:08:09Z"},
      {"old", [](plistDict& n, const char* k) { n.SetDate(k, platform::Date(999, 1, 2, 3, 4, 5)); }, "date",
       "999-01-02T03:04:05Z"},
  };
  // Each case has a key of its own, since a typed setter would refuse a key that already holds
  // another type.
  for (const Case& c : cases) {
    c.set(*root, c.key);
    EXPECT_EQ(root->GetType(c.key), c.type) << c.key;
    EXPECT_EQ(Text(c.key), c.text) << c.key;
    EXPECT_EQ(root->searched.Value(c.key), false) << c.key;
  }
}

// 9 and 10 are the two sides of the padding limit: "09" gains a zero, "10" does not.
TEST_F(ValuesTest, MakeTwo) {
  EXPECT_EQ(Exposed::MakeTwo(0), "00");
  EXPECT_EQ(Exposed::MakeTwo(9), "09");
  EXPECT_EQ(Exposed::MakeTwo(10), "10");
}

// The first set fixes the type of the entry. The refused "seven" leaves 7 in place, and the next
// matching set both stores 8 and clears the report.
TEST_F(ValuesTest, TypeCheckedSetterRefusesAnotherTypeAndReportsIt) {
  root->SetInteger("n", 7);
  root->SetString("n", "seven");
  EXPECT_EQ(root->GetType("n"), "integer");
  EXPECT_EQ(Text("n"), "7");
  ExpectError("Type Mismatch: n is a integer");

  root->SetInteger("n", 8);
  EXPECT_EQ(Text("n"), "8");
  ExpectClear();

  // The same setter twice stores both times; SetDouble and SetReal share the type.
  root->SetDouble("x", 1.5);
  root->SetReal("x", 2.5);
  EXPECT_EQ(Text("x"), "2.5");
  root->SetDouble("x", 3.5);
  EXPECT_EQ(Text("x"), "3.5");
  ExpectClear();
}

// SetData does not follow the type lock of the other setters. The message "earlier" is planted
// first, so the last check shows that a successful SetData neither reports nor clears.
TEST_F(ValuesTest, SetDataReplacesAnyScalarWithoutTouchingTheErrorState) {
  root->SetInteger("n", 7);
  root->SetError(true, "earlier");
  root->SetData("n", "QUJD");
  EXPECT_EQ(root->GetType("n"), "data");
  EXPECT_EQ(Text("n"), "QUJD");
  ExpectError("earlier");
}

// A child entry has no text in values. The refusal must not add one, or "sub" would be a dict and
// a scalar at once.
TEST_F(ValuesTest, SetDataRefusesAChildEntry) {
  root->AddChild("sub");
  root->child("sub")->SetString("x", "kept");
  root->SetData("sub", "QUJD");
  ExpectError("Illegal Type: sub is a dict");
  EXPECT_EQ(root->GetType("sub"), "dict");
  EXPECT_FALSE(root->values.HasKey("sub"));
  EXPECT_EQ(root->child("sub")->GetString("x"), "kept");
}

TEST_F(ValuesTest, GettersOverEntriesOfOtherTypes) {
  Entry("when", "date", "2009-03-05T07:08:09Z");
  // Once the key exists the default no longer counts: the caller gets -1, not 5. A date gives -1
  // to the number getters and a dict gives 0, so only the error state tells these apart from real
  // numbers.
  EXPECT_EQ(root->GetInteger("when", 5), -1);
  ExpectError("Type Mismatch: when is a date");
  EXPECT_EQ(root->GetDouble("when"), -1.0);
  ExpectError("Type Mismatch: when is a date");

  root->AddChild("sub");
  EXPECT_EQ(root->GetInteger("sub"), 0);
  ExpectError("Illegal Type: sub is a dict");
  EXPECT_EQ(root->GetReal("sub"), 0.0);
  EXPECT_EQ(root->GetDate("sub"), nullptr);
  ExpectError("Illegal Type: sub is a dict");
  // GetValue treats a child entry as a missing key, so its message differs from that of the typed
  // getters.
  EXPECT_EQ(root->GetValue("sub"), "");
  ExpectError("Key sub does not exist");

  Entry("s", "string", "true");
  EXPECT_FALSE(root->GetBoolean("s", true));
  ExpectError("Type Mismatch: s is a string");

  // Every scalar type reads as a number.
  Entry("r", "real", "2.75");
  // The fraction is cut off towards zero: 2.75 gives 2 and -2.75 gives -2, where rounding down
  // would give -3. Text that is no number reads as 0 without a report.
  EXPECT_EQ(root->GetInteger("r"), 2);
  Entry("neg", "string", "-2.75");
  EXPECT_EQ(root->GetInteger("neg"), -2);
  EXPECT_EQ(root->GetDouble("neg"), -2.75);
  Entry("word", "data", "abc");
  EXPECT_EQ(root->GetInteger("word"), 0);
  ExpectClear();

  // A real entry read from a file is not an integer for the setter.
  root->SetInteger("r", 3);
  EXPECT_EQ(Text("r"), "2.75");
  ExpectError("Type Mismatch: r is a real");
}

TEST_F(ValuesTest, DatesReadBackAsTheStoredClockTime) {
  root->SetDate("t", platform::Date(2009, 3, 5, 7, 8, 9));
  const std::shared_ptr<platform::Date> t = root->GetDate("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TotalSeconds(), platform::Date(2009, 3, 5, 7, 8, 9).TotalSeconds());
  ExpectClear();

  // A text with only the day part is accepted and equals a Date built from year, month and day
  // alone.
  Entry("day", "date", "2010-08-20");
  const std::shared_ptr<platform::Date> day = root->GetDate("day");
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(day->TotalSeconds(), platform::Date(2010, 8, 20).TotalSeconds());

  // A string holding a date text reads as a date: only the illegal types are refused.
  Entry("text", "string", "2001-12-31T23:59:58Z");
  const std::shared_ptr<platform::Date> text = root->GetDate("text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->TotalSeconds(), platform::Date(2001, 12, 31, 23, 59, 58).TotalSeconds());

  // An unreadable text still yields an object, unlike a dict entry, which yields null. A caller
  // has to look at the error state to notice it.
  Entry("bad", "date", "soon");
  EXPECT_NE(root->GetDate("bad"), nullptr);
  ExpectError("Could not create date object from bad(soon)");
}

TEST_F(ValuesTest, ANodeWithoutDocumentGivesTheSameResultsAndReportsNothing) {
  auto loose = std::make_shared<plistDict>();
  root->SetError(true, "untouched");
  // On root the last call, GetBoolean("n"), leaves the mismatch message that is checked after the
  // loop, replacing the "Illegal Type" report of the line before.
  for (plistDict* node : {root.get(), loose.get()}) {
    node->SetInteger("n", 7);
    node->SetString("n", "x");
    EXPECT_EQ(node->GetValue("n"), "7");
    node->AddChild("sub");
    EXPECT_EQ(node->GetInteger("sub"), 0);
    EXPECT_FALSE(node->GetBoolean("n"));
  }
  // The document saw only its own node's reports.
  ExpectError("Type Mismatch: n is a integer");
  // Both nodes run into the same mismatch, so the message alone cannot show which one wrote it.
  // With a new marker in place, a report from the loose node would be seen.
  root->SetError(true, "untouched");
  loose->SetString("n", "again");
  ExpectError("untouched");
}

TEST_F(ValuesTest, DebugSwitchShowsEachReportInAMessageBox) {
  quorvel_test::RecordingDesktop desktop;
  root->SetInteger("n", 1);
  root->SetString("n", "x");  // reported, debug off
  // Reports are shown only while debug is on, so of the two refused sets just the second reaches
  // the desktop. Clearing the state and reading an existing key open no box.
  doc->debug = true;
  root->SetString("n", "y");  // reported
  root->SetInteger("n", 2);   // clears only
  root->GetValue("n");
  EXPECT_EQ(desktop.messages, (std::vector<std::string>{"Type Mismatch: n is a integer"}));
}

}  // namespace
