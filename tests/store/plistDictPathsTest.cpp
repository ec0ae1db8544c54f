/*
 * Checks the absolute paths of nodes and the way Move, Copy and Rename carry entries between dicts
 * and arrays. Each tree is compared as one line of text from Describe, which lists entries in
 * their stored order as key, type and value, with nested nodes in braces. A move behaves as a copy
 * followed by removal of the source, and the source goes only when everything has arrived. The
 * failure tests therefore look at both ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Date.h"
#include "store/BodyHelpers.h"
#include "store/DocFixture.h"

namespace {

using testsupport::Describe;

using PathsTest = DocTest;
using MoveTest = DocTest;

// A path is the names from the top node down, each preceded by a colon. The calls to child create
// the nodes on the way, so no setup is needed.
TEST_F(PathsTest, PathsFromTheRoot) {
  EXPECT_EQ(root->AbsolutePath(), ":root");
  EXPECT_EQ(root->child("prefs")->AbsolutePath(), ":root:prefs");
  root->AddArray("list");
  root->child("list")->AppendDict();
  EXPECT_EQ(root->child("list")->index(0)->AbsolutePath(), ":root:list:0");
  EXPECT_EQ(root->child("a")->child("b")->child("c")->AbsolutePath(), ":root:a:b:c");
  // The walk stops at the first node named "root" above.
  EXPECT_EQ(root->child("a")->child("root")->child("x")->AbsolutePath(), ":root:x");
  // A node without a parent starts the path with its own name.
  auto loose = std::make_shared<plistDict>();
  loose->name = "alone";
  EXPECT_EQ(loose->AbsolutePath(), ":alone");
  EXPECT_EQ(loose->child("kid")->AbsolutePath(), ":alone:kid");
}

TEST_F(MoveTest, AStringMovesUnderANewNameAndCopyLeavesTheSource) {
  root->SetString("s", "text");
  const std::shared_ptr<plistDict> dest = root->child("dest");
  // The last argument is the key used at the destination.
  root->Move("s", dest, true, "renamed");
  EXPECT_EQ(Describe(*root), "dest=dict{renamed=string:text;};");
  ExpectClear();

  dest->Copy("renamed", root);
  EXPECT_EQ(Describe(*root), "dest=dict{renamed=string:text;};renamed=string:text;");
}

TEST_F(MoveTest, EveryScalarTypeArrivesInTheFormOfItsSetter) {
  const std::shared_ptr<plistDict> from = root->child("from");
  from->SetString("s", "x");
  from->SetBoolean("b", true);
  // These two texts bypass the setters, so they are stored in a form the setters would not give.
  // The copy brings them into the usual form: 1.50 arrives as 1.5 and 0012 as 12.
  from->types.Set("r", "real");
  from->values.Set("r", "1.50");
  from->types.Set("i", "integer");
  from->values.Set("i", "0012");
  from->SetData("d", "QUJD");
  from->SetDate("t", platform::Date(2009, 3, 5, 7, 8, 9));
  const std::shared_ptr<plistDict> to = root->child("to");
  root->AddArray("list");
  const std::shared_ptr<plistDict> list = root->child("list");
  for (const char* key : {"s", "b", "r", "i", "d", "t"}) {
    from->Copy(key, to);
    // An array ignores the source key and appends, so the items are numbered 0 to 5 in the order
    // of this loop.
    from->Copy(key, list);
  }
  EXPECT_EQ(Describe(*to), "s=string:x;b=boolean:true;r=real:1.5;i=integer:12;d=data:QUJD;t=date:2009-03-05T07:08:09Z;");
  EXPECT_EQ(Describe(*list),
            "0=string:x;1=boolean:true;2=real:1.5;3=integer:12;4=data:QUJD;5=date:2009-03-05T07:08:09Z;");
}

TEST_F(MoveTest, ADeepDictMovesWhole) {
  root->child("a")->child("b")->SetInteger("n", 7);
  root->child("a")->SetString("s", "x");
  const std::shared_ptr<plistDict> dest = root->child("dest");
  root->Move("a", dest);
  ExpectClear();
  EXPECT_FALSE(root->Exists("a"));
  EXPECT_EQ(Describe(*dest), "a=dict{b=dict{n=integer:7;};s=string:x;};");
  const std::shared_ptr<plistDict> moved = dest->child("a")->child("b");
  // The parent links must lead through the new holder, since the path and the error reporting
  // checked below depend on where the node now hangs.
  EXPECT_EQ(moved->parent.lock(), dest->child("a"));
  EXPECT_EQ(moved->AbsolutePath(), ":root:dest:a:b");
  // The copy reports into the document of its new holder.
  moved->SetString("n", "x");
  ExpectError("Type Mismatch: n is a integer");
}

TEST_F(MoveTest, ADictMovedIntoAnArrayBecomesItsLastItem) {
  root->AddArray("list");
  const std::shared_ptr<plistDict> list = root->child("list");
  for (const char* s : {"x", "y", "z"}) list->AppendString(s);
  root->child("d")->SetBoolean("on", false);
  // Three strings hold the numbers 0 to 2, so the dict becomes item 3 and takes that number as its
  // name in place of d.
  root->Move("d", list);
  EXPECT_EQ(Describe(*list), "0=string:x;1=string:y;2=string:z;3=dict{on=boolean:false;};");
  EXPECT_EQ(list->index(3)->name, "3");
  EXPECT_FALSE(root->Exists("d"));
}

TEST_F(MoveTest, AnEmptyDictArrivesEmpty) {
  root->AddChild("empty");
  const std::shared_ptr<plistDict> dest = root->child("dest");
  // There are no entries to carry over, yet the dict itself has to appear at the destination.
  root->Move("empty", dest);
  ExpectClear();
  EXPECT_EQ(Describe(*root), "dest=dict{empty=dict{};};");
}

TEST_F(MoveTest, ATypeMismatchAtTheDestinationKeepsBothSides) {
  root->SetString("k", "text");
  const std::shared_ptr<plistDict> dest = root->child("dest");
  dest->SetInteger("k", 1);
  // The destination's setter refuses the text because its k is an integer. The source must then
  // survive, or the value would be lost on both sides.
  root->Move("k", dest);
  ExpectError("Type Mismatch: k is a integer");
  EXPECT_EQ(root->GetString("k"), "text");
  EXPECT_EQ(dest->GetInteger("k"), 1);

  // A dict whose target holds a scalar arrives nowhere, and stays.
  root->child("d")->SetString("x", "1");
  dest->SetString("d", "scalar");
  root->Move("d", dest);
  ExpectError("Child exists: d already exists");
  EXPECT_EQ(Describe(*root->child("d")), "x=string:1;");
  EXPECT_EQ(dest->GetString("d"), "scalar");
}

TEST_F(MoveTest, ArrayEntriesAreNotCopiedAndStay) {
  root->AddArray("list");
  root->child("list")->AppendString("x");
  const std::shared_ptr<plistDict> dest = root->child("dest");
  root->Move("list", dest);
  // Not even an empty array is left at the destination.
  EXPECT_EQ(dest->count(), 0);
  EXPECT_EQ(Describe(*root->child("list")), "0=string:x;");

  // Inside a dict: the rest arrives, the dict stays whole in the source.
  root->child("d")->SetString("s", "x");
  root->child("d")->AddArray("inner");
  root->Move("d", dest);
  EXPECT_EQ(Describe(*dest), "d=dict{s=string:x;};");
  EXPECT_TRUE(root->Exists("d"));
}

TEST_F(MoveTest, ChecksOfTheArguments) {
  root->SetString("s", "x");
  root->Move("s", nullptr);
  ExpectError("Destination is nil");
  // The call to child also creates dest, which the rename below then collides with.
  root->Move("missing", root->child("dest"));
  ExpectError("Source does not exist.");
  root->Rename("s", "dest");
  ExpectError("Key dest already exists.");
  // Renaming a key to itself counts as a collision too.
  root->Rename("s", "s");
  ExpectError("Key s already exists.");
  EXPECT_EQ(root->GetString("s"), "x");
  // Onto itself: nothing changes.
  root->Move("s", root);
  EXPECT_EQ(Describe(*root), "s=string:x;dest=dict{};");
}

// Such a copy would add to the very tree it is walking. The check covers the dict itself and a
// node two levels below it, and giving a new name does not get round it.
TEST_F(MoveTest, ADictIsNotMovedIntoItselfOrBelowItself) {
  const std::shared_ptr<plistDict> a = root->child("a");
  a->SetString("s", "x");
  const std::shared_ptr<plistDict> below = a->child("b")->child("c");
  // Taken after b and c were created, so any difference later comes from the refused calls.
  const std::string before = Describe(*root);
  for (const std::shared_ptr<plistDict>& dest : {a, below}) {
    root->Move("a", dest, true, "again");
    ExpectError("Cannot move a into itself");
    EXPECT_EQ(Describe(*root), before);
    root->Copy("a", dest);
    ExpectError("Cannot move a into itself");
    EXPECT_EQ(Describe(*root), before);
  }
}

TEST_F(MoveTest, RenameInADictAndInAnArray) {
  root->SetString("old", "v");
  root->SetInteger("other", 1);
  // The renamed entry goes to the end instead of keeping its place: old, other becomes other, new.
  root->Rename("old", "new");
  ExpectClear();
  EXPECT_EQ(Describe(*root), "other=integer:1;new=string:v;");

  root->AddArray("list");
  const std::shared_ptr<plistDict> list = root->child("list");
  list->AppendString("first");
  list->AppendDict();
  list->index(1)->SetString("k", "second");
  list->AppendString("third");
  // In an array the new name has no effect. The item is taken out, the others move down, and it is
  // appended last: first, dict, third becomes dict, third, first.
  list->Rename("0", "anything");
  EXPECT_EQ(Describe(*list), "0=dict{k=string:second;};1=string:third;2=string:first;");
}

}  // namespace
