/*
 * Exercises the child nodes, cursor and array numbering of plistDict on the cleared root node that
 * the fixture sets up. The tests grow a small tree through root, hold shared pointers to nodes in
 * it, and compare keys, types, texts and node identity after each change. Errors raised on any of
 * these nodes are read back from the one document, so a check for a clean state has to come before
 * the step that provokes an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Date.h"
#include "store/DocFixture.h"

namespace {

using ChildrenTest = DocTest;

// Uses the cursor stored in the node itself, so a walk leaves that node at eof and must not be
// nested in another walk of the same node. The key is read before MoveNext, because eof turns true
// once the cursor has stepped past the last entry.
std::vector<std::string> Walk(plistDict& node) {
  std::vector<std::string> keys;
  node.MoveFirst();
  while (!node.eof) {
    keys.push_back(node.CurrentKey());
    node.MoveNext();
  }
  return keys;
}

TEST_F(ChildrenTest, CursorOnAnEmptyNode) {
  root->MoveFirst();
  EXPECT_TRUE(root->eof);
  EXPECT_EQ(root->CurrentKey(), "");

  auto node = std::make_shared<plistDict>();
  node->MoveLast();
  // The index is -1 here and 0 a few lines below, so the reads in between are not free of side
  // effects on the cursor.
  EXPECT_EQ(node->currentIndex, -1);
  EXPECT_EQ(node->CurrentKey(), "");
  EXPECT_TRUE(node->eof);
  EXPECT_EQ(node->currentIndex, 0);
}

// Key order means order of insertion, not of the alphabet: b, a, c. A child dict is visited like a
// scalar.
TEST_F(ChildrenTest, WalkVisitsEveryEntryOnceInKeyOrder) {
  root->SetString("b", "1");
  root->AddChild("a");
  root->SetInteger("c", 3);
  EXPECT_EQ(Walk(*root), (std::vector<std::string>{"b", "a", "c"}));
  // MoveNext past the end keeps eof until the next MoveFirst.
  root->MoveNext();
  EXPECT_TRUE(root->eof);
  // The last key can be read although eof is set, so eof alone does not mean that there is no
  // current key.
  root->MoveLast();
  EXPECT_EQ(root->CurrentKey(), "c");
  EXPECT_TRUE(root->eof);
}

TEST_F(ChildrenTest, AppendsNumberTheItemsOfAnArray) {
  ASSERT_TRUE(root->AddArray("list"));
  const std::shared_ptr<plistDict> list = root->child("list");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isArray);
  EXPECT_EQ(list->name, "list");
  EXPECT_EQ(list->parent.lock(), root);

  list->AppendString("a");
  list->AppendInteger(-3);
  list->AppendDouble(0.5);
  list->AppendBoolean(false);
  list->AppendData("QUJD");
  list->AppendDate(platform::Date(2009, 3, 5, 7, 8, 9));
  list->AppendDict();
  list->AppendArray();
  EXPECT_EQ(list->count(), 8);
  // indexOf holds the number of the last item, one less than the count: eight appends use the keys
  // 0 to 7.
  EXPECT_EQ(list->indexOf, 7);
  // Only the six scalars have a text to compare; items 6 and 7 are nodes and are looked at
  // separately below.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"string", "a"}, {"integer", "-3"}, {"real", "0.5"}, {"boolean", "false"},
      {"data", "QUJD"}, {"date", "2009-03-05T07:08:09Z"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string key = std::to_string(i);
    EXPECT_EQ(list->types.Key(i), key);
    EXPECT_EQ(list->GetType(key), expected[i].first);
    EXPECT_EQ(list->values.Value(key), expected[i].second);
  }
  const std::shared_ptr<plistDict> dict = list->index(6);
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict, list->child("6"));
  EXPECT_EQ(dict->name, "6");
  EXPECT_FALSE(dict->isArray);
  EXPECT_EQ(dict->parent.lock(), list);
  ASSERT_NE(list->index(7), nullptr);
  EXPECT_TRUE(list->index(7)->isArray);
  EXPECT_EQ(list->index(8), nullptr);
  EXPECT_EQ(list->count(), 8);  // index never creates
  ExpectClear();

  // Errors of a child go to the same document.
  dict->SetInteger("n", 1);
  dict->SetString("n", "x");
  ExpectError("Type Mismatch: n is a integer");
}

TEST_F(ChildrenTest, ExistingKeysAreNotReplacedByChildren) {
  root->AddChild("sub");
  const std::shared_ptr<plistDict> first = root->child("sub");
  root->AddChild("sub");
  ExpectError("Child exists: sub already exists");
  // The same pointer shows that the refused AddChild left the first node in place.
  EXPECT_EQ(root->child("sub"), first);

  EXPECT_FALSE(root->AddArray("sub"));
  ExpectError("Array exists: sub already exists");

  root->SetString("s", "text");
  EXPECT_EQ(root->child("s"), nullptr);
  ExpectError("Child exists: s already exists");
  EXPECT_EQ(root->GetType("s"), "string");
  EXPECT_EQ(root->count(), 2);
}

// child creates what it does not find, while index returns null. Use Exists to look for a key
// without adding it.
TEST_F(ChildrenTest, ChildCreatesAMissingDictEntry) {
  const std::shared_ptr<plistDict> made = root->child("new");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(root->GetType("new"), "dict");
  EXPECT_EQ(made->name, "new");
  EXPECT_FALSE(made->isArray);
  ExpectClear();
}

TEST_F(ChildrenTest, RemovingAnItemRenumbersTheOnesAfterIt) {
  root->AddArray("list");
  const std::shared_ptr<plistDict> list = root->child("list");
  list->AppendString("first");
  list->AppendDict();
  list->index(1)->SetString("which", "first dict");
  list->AppendString("second");
  list->AppendDict();
  const std::shared_ptr<plistDict> secondDict = list->index(3);
  secondDict->SetString("which", "second dict");

  // Items 2 and 3 move down to 1 and 2. The dict that was item 3 stays the same object, and its
  // name follows its new number.
  list->Remove(1);
  ExpectClear();
  EXPECT_EQ(list->types.Keys(), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(list->GetString("0"), "first");
  EXPECT_EQ(list->GetString("1"), "second");
  EXPECT_EQ(list->GetType("2"), "dict");
  // Key 2 held the text "second" before the removal and is a dict now, so the old text must not
  // linger under that number.
  EXPECT_FALSE(list->values.HasKey("2"));
  EXPECT_EQ(list->child("2"), secondDict);
  EXPECT_EQ(list->index(2), secondDict);
  EXPECT_EQ(secondDict->name, "2");
  EXPECT_EQ(list->index(3), nullptr);

  // The same through the text form, which reads as an index.
  list->Remove(std::string("0"));
  EXPECT_EQ(list->types.Keys(), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(list->GetString("0"), "second");
  EXPECT_EQ(list->index(1), secondDict);

  // The writer follows the new order.
  doc->Save();
  const std::vector<std::string> lines = testsupport::Lines(testsupport::ReadFile(Path("doc.plist")));
  // Skips the header up to the root's opening tag; the closing tags of the root and the file stay
  // in the comparison.
  const std::vector<std::string> body(lines.begin() + 4, lines.end());
  EXPECT_EQ(body, (std::vector<std::string>{"\t<key>list</key>", "\t<array>", "\t\t<string>second</string>",
                                            "\t\t<dict>", "\t\t\t<key>which</key>",
                                            "\t\t\t<string>second dict</string>", "\t\t</dict>", "\t</array>",
                                            "</dict>", "</plist>"}));
}

TEST_F(ChildrenTest, RemoveOutOfRangeChangesNothing) {
  root->AddArray("list");
  const std::shared_ptr<plistDict> list = root->child("list");
  for (const char* s : {"a", "b", "c"}) list->AppendString(s);
  // With three items the valid numbers are 0 to 2, so 3 is the first one past the end.
  for (int32_t i : {5, 3, -1}) {
    list->Remove(i);
    ExpectError("Subscript out of range");
    EXPECT_EQ(list->count(), 3);
  }
}

TEST_F(ChildrenTest, IndexFormOnADictNodeIsRefused) {
  root->AddChild("12");
  // Text that reads as a number selects the index form, which a dict refuses even though it has an
  // entry with exactly this key.
  root->Remove(std::string("12"));
  ExpectError("root is not an array");
  EXPECT_TRUE(root->Exists("12"));
  root->Remove(2);
  ExpectError("root is not an array");

  root->AppendString("x");
  ExpectError("root is not an array");
  root->AppendDict();
  EXPECT_EQ(root->count(), 1);
}

TEST_F(ChildrenTest, KeyFormRemovesTheEntryAndItsNodeOnly) {
  root->AddChild("sub");
  const std::shared_ptr<plistDict> sub = root->child("sub");
  root->SetString("s", "v");
  // A planted error shows that neither removing an entry nor naming a missing one clears or
  // replaces the document's error.
  root->SetError(true, "before");
  root->Remove(std::string("sub"));
  root->Remove(std::string("missing"));
  ExpectError("before");
  EXPECT_FALSE(root->Exists("sub"));
  EXPECT_EQ(root->count(), 1);
  // A new entry of that name gets a new node.
  EXPECT_NE(root->child("sub"), sub);
  root->Remove(std::string("s"));
  EXPECT_FALSE(root->values.HasKey("s"));
}

}  // namespace
