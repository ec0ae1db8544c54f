/*
 * Checks two services of a plist document: searching its tree for a text, and dumping the tree to
 * the clipboard. The search tests share one small tree and read each result from the document's
 * found fields, where a repeated FindNext carries on from the hits already reported. The dump
 * tests compare the clipboard with the lines of the saved file, plus the mark line that follows
 * each key line. Marks depend on what happened to the tree before, so the order of load, search
 * and dump matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Desktop.h"
#include "store/DocFixture.h"

namespace {

using testsupport::Lines;
using testsupport::ReadFile;

class SearchTest : public DocTest {
 protected:
  // The order of these calls is the walk order the tests expect. "last" is added after both nodes,
  // so a hit there shows that the walk comes back to the root once it has been through them.
  void SetUp() override {
    DocTest::SetUp();
    root->SetString("a", "apple pie");
    root->SetString("pear", "pear");
    root->SetInteger("n", 5);
    sub = root->child("sub");
    sub->SetString("b", "crab apple");
    sub->SetBoolean("flag", true);
    root->AddArray("list");
    list = root->child("list");
    list->AppendString("apple");
    root->SetBoolean("last", true);
  }
  void ExpectFound(const std::shared_ptr<plistDict>& node, const std::string& key, const std::string& value,
                   const std::string& type) const {
    EXPECT_EQ(doc->foundDict, node);
    EXPECT_EQ(doc->foundKey, key);
    EXPECT_EQ(doc->foundValue, value);
    EXPECT_EQ(doc->foundType, type);
  }
  std::shared_ptr<plistDict> sub, list;
};

TEST_F(SearchTest, ReportsEachHitOnceInWalkOrderThenFalse) {
  EXPECT_TRUE(doc->Find("apple"));
  ExpectFound(root, "a", "apple pie", "string");
  EXPECT_TRUE(doc->FindNext("apple"));
  ExpectFound(sub, "b", "crab apple", "string");  // the child node, not the root
  EXPECT_TRUE(doc->FindNext("apple"));
  ExpectFound(list, "0", "apple", "string");
  EXPECT_FALSE(doc->FindNext("apple"));
  ExpectFound(list, "0", "apple", "string");  // the last hit stays
}

TEST_F(SearchTest, ANewTextStartsOver) {
  EXPECT_TRUE(doc->Find("apple"));
  EXPECT_TRUE(doc->FindNext("pe"));
  ExpectFound(root, "pear", "pear", "string");
  // "pear" stands after "a" in the root, so a search that merely went on would report "crab apple"
  // here. Getting "a" shows that the change of text began a new walk.
  EXPECT_TRUE(doc->FindNext("apple"));
  ExpectFound(root, "a", "apple pie", "string");
  EXPECT_TRUE(doc->FindNext("apple"));
  ExpectFound(sub, "b", "crab apple", "string");
}

TEST_F(SearchTest, AValueSetAgainIsFoundAgain) {
  EXPECT_TRUE(doc->Find("apple"));
  EXPECT_TRUE(doc->FindNext("apple"));
  // Both "a" and "b" have been reported by now. Setting "a" makes it alone new again: the next hit
  // goes back to it, and the one after skips "b" and reaches the list.
  root->SetString("a", "apple tart");
  EXPECT_TRUE(doc->FindNext("apple"));
  ExpectFound(root, "a", "apple tart", "string");
  EXPECT_TRUE(doc->FindNext("apple"));
  ExpectFound(list, "0", "apple", "string");
}

TEST_F(SearchTest, BooleansMatchTheirValueText) {
  EXPECT_TRUE(doc->Find("true"));
  ExpectFound(sub, "flag", "true", "boolean");
  EXPECT_TRUE(doc->FindNext("true"));
  ExpectFound(root, "last", "true", "boolean");
  EXPECT_FALSE(doc->FindNext("true"));
}

TEST_F(SearchTest, NoMatchLeavesTheFoundFieldsEmpty) {
  EXPECT_TRUE(doc->Find("apple"));
  // The first search fills the found fields, so this one has something to clear. A failed Find
  // empties them, while a failed FindNext keeps the last hit.
  EXPECT_FALSE(doc->Find("banana"));
  ExpectFound(nullptr, "", "", "");
}

// The in-memory clipboard is the one in use where no desktop runs.
class DumpTest : public DocTest {
 protected:
  std::string Clipboard() const { return platform::CurrentClipboard().Text(); }
};

// Expected dump of a saved file: its lines, each ended by CR, with a mark line after every key line.
std::string WithMarks(const std::vector<std::string>& lines, const std::string& mark) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r";
    // The position of the tag equals the length of the indentation, so the mark gets the same tabs
    // as its key.
    const std::size_t at = line.find("<key>");
    if (at != std::string::npos) text += line.substr(0, at) + mark + "\r";
  }
  return text;
}

TEST_F(DumpTest, TheDocumentDumpIsTheSavedFileWithAMarkAfterEveryKeyLine) {
  root->SetString("s", "a<b");
  root->child("outer")->child("inner")->SetInteger("n", 1);
  root->child("outer")->AddArray("items");
  root->child("outer")->child("items")->AppendBoolean(false);
  root->child("outer")->child("items")->AppendDict();
  root->child("outer")->child("items")->index(1)->SetData("d", "QUJD");
  root->AddChild("empty");
  doc->Save();
  const std::vector<std::string> saved = Lines(ReadFile(Path("doc.plist")));

  // A document just read has no marks at all.
  plist loaded(Item("doc.plist"));
  // The old text must be gone afterwards: a document dump replaces the clipboard, whereas a node
  // dump adds to it.
  platform::CurrentClipboard().SetText("old text");
  loaded.Dump();
  EXPECT_EQ(Clipboard(), WithMarks(saved, "<nosearch/>"));

  // After a search every scalar key is marked; dict entries read from the file are not.
  loaded.Find("zzz");
  loaded.Dump();
  std::string expected;
  for (const std::string& line : saved) {
    expected += line + "\r";
    const std::size_t at = line.find("<key>");
    if (at == std::string::npos) continue;
    const bool node = line.find("<key>outer</key>") != std::string::npos ||
                      line.find("<key>inner</key>") != std::string::npos ||
                      line.find("<key>items</key>") != std::string::npos ||
                      line.find("<key>empty</key>") != std::string::npos;
    expected += line.substr(0, at) + (node ? "<nosearch/>" : "<search/>") + "\r";
  }
  EXPECT_EQ(Clipboard(), expected);
}

TEST_F(DumpTest, ANodeDumpAppendsToTheClipboard) {
  root->SetString("x", "1");
  root->AddArray("L");
  root->child("L")->AppendString("p");
  platform::CurrentClipboard().SetText("before\r");
  // The argument is the number of tabs before the node's entries; the node's own key and tags are
  // not written.
  root->child("L")->Dump(0);
  EXPECT_EQ(Clipboard(), "before\r<string>p</string>\r");  // no key or mark lines in an array
  platform::CurrentClipboard().SetText("");
  root->Dump(2);
  EXPECT_EQ(Clipboard(),
            "\t\t<key>x</key>\r\t\t<search/>\r\t\t<string>1</string>\r"
            "\t\t<key>L</key>\r\t\t<search/>\r\t\t<array>\r\t\t\t<string>p</string>\r\t\t</array>\r");
}

}  // namespace
