/*
 * Checks how plistDict writes its entries as property-list text and reads them back. Most tests
 * work on a bare body, the text after the root's opening tag, by way of scratch files in the
 * test's folder; the last one opens and saves whole documents. Trees built with the setters are
 * written, read again and compared through Describe, while a table of handwritten bodies covers
 * layouts that the writer does not produce. The reader stops at the closing tag of its node, so
 * every body meant to be complete has to end with that tag.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Date.h"
#include "store/BodyHelpers.h"
#include "store/DocFixture.h"
#include "store/plist.h"

namespace {

using testsupport::Describe;
using testsupport::Joined;

// Write gives the entries of a node without the node's own closing tag, and Read expects that tag
// at the end. The two use different scratch files, so a test can do both without one overwriting
// the other's text.
class ReadWriteTest : public testsupport::TempDirTest {
 protected:
  // The level is the number of TABs before each entry of the node; 1 is the depth of entries
  // directly under the root.
  std::string Write(const plistDict& node, int32_t level = 1) {
    return testsupport::WriteBody(node, Path("body.txt"), level);
  }
  // The result can be null, so callers check it before they use the tree.
  std::shared_ptr<plistDict> Read(const std::string& body) {
    return testsupport::ReadBody(body, Path("read.txt"));
  }
  // Writes node, reads the text back and gives the tree that came back.
  std::string RoundTrip(const plistDict& node) {
    // The closing tag is added here because Write leaves it out.
    const std::shared_ptr<plistDict> back = Read(Write(node) + "</dict>\n");
    // A failed read gives a text that no expected tree equals, so the comparison fails instead of
    // the test dereferencing null.
    return back ? Describe(*back) : "<unreadable>";
  }
};

TEST_F(ReadWriteTest, WritesTheExampleBodyLineForLine) {
  auto root = std::make_shared<plistDict>();
  root->SetInteger("A", 5);
  root->child("D")->SetString("x", "a<b");
  root->AddChild("E");
  root->AddArray("L");
  root->child("L")->AppendString("p");
  root->child("L")->AppendBoolean(true);
  root->SetData("B", "QUJD");

  // Entries keep their order of insertion, which is why B comes last. An empty dict takes the
  // short form, and the payload of data stands on a line of its own with the same indentation as
  // its tags.
  EXPECT_EQ(Write(*root), Joined({
                              "\t<key>A</key>",
                              "\t<integer>5</integer>",
                              "\t<key>D</key>",
                              "\t<dict>",
                              "\t\t<key>x</key>",
                              "\t\t<string>a&lt;b</string>",
                              "\t</dict>",
                              "\t<key>E</key>",
                              "\t<dict/>",
                              "\t<key>L</key>",
                              "\t<array>",
                              "\t\t<string>p</string>",
                              "\t\t<true/>",
                              "\t</array>",
                              "\t<key>B</key>",
                              "\t<data>",
                              "\tQUJD",
                              "\t</data>",
                          }));
  EXPECT_EQ(RoundTrip(*root), Describe(*root));
  // A level of 0 or less gives no indentation.
  EXPECT_EQ(testsupport::Lines(Write(*root, 0))[0], "<key>A</key>");
  // This is the string inside D. Its level is one more than that of the root's entries, here -1,
  // so it gets no TAB either.
  EXPECT_EQ(testsupport::Lines(Write(*root, -2))[5], "<string>a&lt;b</string>");
}

TEST_F(ReadWriteTest, EveryTypeAndShapeReadsBackTheSame) {
  auto root = std::make_shared<plistDict>();
  root->SetString("s", "plain text");
  root->SetString("empty", "");
  root->SetString("", "the empty key");
  // Holds what looks like the closing tag of its own element, which would end the value early if
  // it were written unescaped.
  root->SetString("brackets", "<tag> a>b<c </string>");
  root->SetString("amp", "fish &amp; chips & more");
  // CR is the line break inside a value. The next entry has breaks at both ends, which must not be
  // trimmed.
  root->SetString("lines", "a\rb");
  root->SetString("edges", "\rmiddle\r\r");
  // UTF-8 bytes. The literal is split after 9F because the letter e is a hex digit and would
  // otherwise become part of that escape.
  root->SetString("unicode", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
  root->SetInteger("neg", -2147483647.0);
  root->SetInteger("zero", 0);
  root->SetDouble("real", 0.1);
  // The smallest positive double; it survives only if the text keeps the exponent and the reader
  // does not round it to zero.
  root->SetDouble("tiny", 5e-324);
  root->SetBoolean("yes", true);
  root->SetBoolean("no", false);
  root->SetDate("when", platform::Date(2009, 3, 5, 7, 8, 9));
  root->SetData("data", "QUJD");
  root->SetData("nodata", "");
  root->AddChild("emptydict");
  root->AddArray("emptyarray");
  const std::shared_ptr<plistDict> deep = root->child("a")->child("b")->child("c");
  deep->SetInteger("depth", 3);
  // The empty key is valid at every depth, for a dict as well as for a string.
  deep->AddChild("");
  deep->child("")->SetString("", "empty keys all the way");
  root->AddArray("list");
  const std::shared_ptr<plistDict> list = root->child("list");
  list->AppendString("item");
  list->AppendString("two\rlines");
  list->AppendDict();
  list->index(2)->SetBoolean("inside", false);
  // Item 3 is an array that holds an empty array and an integer. The empty dict, empty array and
  // empty string after it become items 4, 5 and 6, so an empty element must still take a number.
  list->AppendArray();
  list->index(3)->AppendArray();
  list->index(3)->AppendInteger(7);
  list->AppendDict();
  list->AppendArray();
  list->AppendString("");
  // Follows the nested nodes so that a reader which lost count of the closing tags would put it in
  // the wrong place or drop it.
  root->SetString("after", "last");

  EXPECT_EQ(RoundTrip(*root), Describe(*root));
}

// A line of a value keeps its TAB; data loses its line breaks; a Boolean that is neither word
// becomes false; entities in a value are text and come back as such.
TEST_F(ReadWriteTest, ValueFormsThatChangeOnTheWay) {
  auto root = std::make_shared<plistDict>();
  root->SetString("tabbed", "a\r\tb");
  root->SetData("wrapped", "QUJD\rRUY=");
  // Set directly in the two tables, because SetBoolean takes a bool and could not store such a
  // word.
  root->types.Set("maybe", "boolean");
  root->values.Set("maybe", "yes");
  root->SetString("code", "&lt;b&gt; & &amp;");
  root->types.Set("orphan", "dict");  // a dict entry without its node
  root->types.Set("unclosed", "string");  // a scalar without value text
  const std::string written = Write(*root);
  EXPECT_NE(written.find("\t<false/>\n"), std::string::npos);
  // Every ampersand is escaped, including those that already begin an entity. The stored text &lt;
  // is written as &amp;lt; and one decoding pass gives &lt; again.
  EXPECT_NE(written.find("\t<string>&amp;lt;b&amp;gt; &amp; &amp;amp;</string>\n"), std::string::npos);
  // A dict entry without its node is left out: its key alone would be no property list.
  EXPECT_EQ(written.find("orphan"), std::string::npos);
  // A scalar without a value is written as an empty element, so it comes back with an empty text
  // rather than with none.
  EXPECT_NE(written.find("\t<key>unclosed</key>\n\t<string></string>\n"), std::string::npos);
  const std::shared_ptr<plistDict> back = Read(written + "</dict>\n");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Describe(*back),
            "tabbed=string:a\r\tb;wrapped=data:QUJDRUY=;maybe=boolean:false;code=string:&lt;b&gt; & &amp;;unclosed=string:;");
}

// One handwritten body and the tree it must give, in the form that Describe uses. The description
// is also turned into the test's name, so it must stay unique after CaseName has replaced its
// punctuation.
struct ToleranceCase {
  const char* what;
  std::string body;
  std::string tree;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ToleranceCase& c, std::ostream* out) { *out << c.what; }

// GoogleTest accepts only ASCII letters, digits and underscores in the name of a parameterised
// test. Each run of other characters becomes a single underscore, and such a run at the start is
// dropped: "data over several lines, an empty data value" gives
// data_over_several_lines_an_empty_data_value.
std::string CaseName(const ::testing::TestParamInfo<ToleranceCase>& info) {
  std::string name;
  for (const char* p = info.param.what; *p != '\0'; ++p) {
    const char c = *p;
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  return name;
}

// Adds the table's parameter to the scratch files and the Read helper of the base fixture.
class ReaderToleranceTest : public ReadWriteTest, public ::testing::WithParamInterface<ToleranceCase> {};

TEST_P(ReaderToleranceTest, Reads) {
  const std::shared_ptr<plistDict> root = Read(GetParam().body);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Describe(*root), GetParam().tree) << GetParam().what;
}

// The tree that WritesTheExampleBodyLineForLine builds. The first three cases below must all give
// it, whether the elements share lines or the lines end in CR or CRLF.
const std::string kExampleTree =
    "A=integer:5;D=dict{x=string:a<b;};E=dict{};L=array{0=string:p;1=boolean:true;};B=data:QUJD;";

// Line breaks inside a value always come back as CR, whatever the file uses. References are undone
// in one pass, so &amp;lt; gives &lt; and not a bracket; a reference to code zero or to a
// surrogate, or one with a capital X, stays as text. An integer whose text cannot be read as a
// number keeps that text. A value cut off by the end of the stream leaves its key and type behind,
// shown as <no value>, while nested nodes that are still open keep what they have read.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ReaderToleranceTest,
    ::testing::Values(
        ToleranceCase{"several elements on one line",
                      "<key>A</key><integer>5</integer><key>D</key><dict>\n<key>x</key><string>a&lt;b</string>\n"
                      "</dict>\n<key>E</key><dict/><key>L</key><array>\n<string>p</string>\n<true/>\n</array>\n"
                      "<key>B</key><data>QUJD</data>\n</dict>\n",
                      kExampleTree},
        ToleranceCase{"CR line ends",
                      "<key>A</key>\r<integer>5</integer>\r<key>D</key>\r<dict>\r\t<key>x</key>\r"
                      "\t<string>a&lt;b</string>\r</dict>\r<key>E</key>\r<dict/>\r<key>L</key>\r<array>\r"
                      "\t<string>p</string>\r\t<true/>\r</array>\r<key>B</key>\r<data>\rQUJD\r</data>\r</dict>\r",
                      kExampleTree},
        ToleranceCase{"CRLF line ends",
                      "\t<key>A</key>\r\n\t<integer>5</integer>\r\n\t<key>D</key>\r\n\t<dict>\r\n\t\t<key>x</key>\r\n"
                      "\t\t<string>a&lt;b</string>\r\n\t</dict>\r\n\t<key>E</key>\r\n\t<dict/>\r\n\t<key>L</key>\r\n"
                      "\t<array>\r\n\t\t<string>p</string>\r\n\t\t<true/>\r\n\t</array>\r\n\t<key>B</key>\r\n"
                      "\t<data>\r\n\tQUJD\r\n\t</data>\r\n</dict>\r\n",
                      kExampleTree},
        ToleranceCase{"any control characters as indentation",
                      "\x01\x1f<key>s</key>\n\x0b\x0c<string>v</string>\n</dict>\n", "s=string:v;"},
        ToleranceCase{"self-closing scalars",
                      "<key>s</key>\n<string/>\n<key>n</key>\n<integer/>\n<key>after</key>\n<string>x</string>\n</dict>\n",
                      "s=string:;n=integer:;after=string:x;"},
        ToleranceCase{"a value over several lines",
                      "<key>s</key>\n<string>first\n\n   third</string>\n</dict>\n", "s=string:first\r\r   third;"},
        ToleranceCase{"data over several lines, an empty data value",
                      "<key>d</key>\n<data>\n\tQUJD\n\tRUY=\n</data>\n<key>e</key>\n<data>\n\t\n</data>\n</dict>\n",
                      "d=data:QUJDRUY=;e=data:;"},
        ToleranceCase{"a closing tag followed by more elements on its line ends its node there",
                      "<key>D</key>\n<dict>\n<key>x</key>\n<string>1</string>\n</dict><key>y</key><string>2</string>\n"
                      "<key>z</key>\n<string>3</string>\n</dict>\n",
                      "D=dict{x=string:1;};y=string:2;z=string:3;"},
        ToleranceCase{"a nested dict on one line",
                      "<key>D</key><dict><key>x</key><integer>1</integer></dict><key>y</key><true/></dict>\n",
                      "D=dict{x=integer:1;};y=boolean:true;"},
        ToleranceCase{"an empty dict as the last entry of a dict does not end its parent",
                      "<key>D</key>\n<dict>\n<key>E</key>\n<dict/>\n</dict>\n<key>after</key>\n<string>x</string>\n"
                      "</dict>\n",
                      "D=dict{E=dict{};};after=string:x;"},
        ToleranceCase{"the empty key right after a dict",
                      "<key>D</key>\n<dict/>\n<key></key>\n<string>e</string>\n</dict>\n", "D=dict{};=string:e;"},
        ToleranceCase{"the five entities and character references are undone in one pass",
                      "<key>s</key>\n<string>&amp;&lt;&gt;&quot;&apos;&amp;lt;&#38;&#x26;&#X41;&#233;&#x1F600;</string>\n"
                      "<key>t</key>\n<string>&nbsp; &#0; &#xD800; &; & a</string>\n</dict>\n",
                      "s=string:&<>\"'&lt;&&&#X41;\xC3\xA9\xF0\x9F\x98\x80;t=string:&nbsp; &#0; &#xD800; &; & a;"},
        ToleranceCase{"keys with brackets",
                      "<key>a&lt;b</key>\n<string>1</string>\n<key>c>d</key>\n<string>2</string>\n</dict>\n",
                      "a<b=string:1;c>d=string:2;"},
        ToleranceCase{"lines indented with blanks read as lines indented with TABs",
                      "  <key>k</key>\n  <dict>\n    <key>x</key>\n \t <string>v</string>\n  </dict>\n"
                      "  <key>L</key>\n  <array>\n    <integer>1</integer>\n  </array>\n</dict>\n",
                      "k=dict{x=string:v;};L=array{0=integer:1;};"},
        ToleranceCase{"the lines of a value keep their blanks and TABs",
                      "\t<key>s</key>\n\t<string>  one\n\ttwo\n   three  </string>\n</dict>\n",
                      "s=string:  one\r\ttwo\r   three  ;"},
        ToleranceCase{"comments are passed over",
                      "<!-- first -->\n<key>a</key>\n<!-- between key and value -->\n<integer>1</integer>\n"
                      "<!-- over\n two <key>b</key> lines\n-->\n<key>c</key><!-- c --><integer>3</integer>\n"
                      "<key>L</key>\n<array>\n<!-- x -->\n<string>p</string>\n<!-- y --><true/>\n</array>\n</dict>\n",
                      "a=integer:1;c=integer:3;L=array{0=string:p;1=boolean:true;};"},
        ToleranceCase{"integer texts that are no number as plistlib reads numbers keep their text",
                      "<key>a</key><integer>0x 6</integer><key>b</key><integer>1__0</integer>"
                      "<key>c</key><integer>-0x6</integer><key>d</key><integer>0x</integer></dict>\n",
                      "a=integer:0x 6;b=integer:1__0;c=integer:-0x6;d=integer:0x;"},
        ToleranceCase{"unknown elements become type names",
                      "<key>u</key>\n<uid>12</uid>\n</dict>\n", "u=uid:12;"},
        ToleranceCase{"a value still open at the end is dropped",
                      "<key>a</key>\n<string>1</string>\n<key>s</key>\n<string>never closed\n", "a=string:1;s=string<no value>;"},
        ToleranceCase{"the stream ends inside nested nodes",
                      "<key>D</key>\n<dict>\n<key>L</key>\n<array>\n<string>x</string>\n", "D=dict{L=array{0=string:x;};};"},
        ToleranceCase{"array items are numbered by item, not by line",
                      "<key>L</key>\n<array>\n<string>a\nb</string>\n\n<dict>\n<key>k</key>\n<true/>\n</dict>\n"
                      "<array/><false/>\n<integer>4</integer><integer>5</integer>\n</array>\n</dict>\n",
                      "L=array{0=string:a\rb;1=dict{k=boolean:true;};2=array{};3=boolean:false;4=integer:4;5=integer:5;};"}),
    CaseName);

// The entry after the closing tag belongs to whatever surrounds the node, so it must not show up
// in this one.
TEST_F(ReadWriteTest, ReadingStopsAtTheNodesEndTag) {
  const std::shared_ptr<plistDict> node = Read("<key>a</key>\n<string>1</string>\n</dict>\n<key>b</key><string>2</string>\n");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(Describe(*node), "a=string:1;");
}

// With the last argument false the stream is not read, which is why the null arguments do no harm
// here. The old entry is gone, and the name and array flag are the ones passed in. An indexOf of
// -1 is the state before a first item with number 0.
TEST_F(ReadWriteTest, LoadWithoutReadLeavesAnEmptyNode) {
  auto node = std::make_shared<plistDict>();
  node->SetString("old", "x");
  node->Load(nullptr, "fresh", true, nullptr, nullptr, false);
  EXPECT_EQ(node->count(), 0);
  EXPECT_EQ(node->name, "fresh");
  EXPECT_TRUE(node->isArray);
  EXPECT_EQ(node->indexOf, -1);
}

// The ]]> becomes ]]&gt; while the ]> after it is left alone. Decoding is a single pass: &amp;lt;
// gives &lt; and is not decoded again to a bracket.
TEST_F(ReadWriteTest, BracketEscaping) {
  // ">" only where it would end a CDATA section.
  EXPECT_EQ(plistDict::BracketsToCode("a<b>c&d &lt; ]]> ]>"), "a&lt;b>c&amp;d &amp;lt; ]]&gt; ]>");
  EXPECT_EQ(plistDict::CodeToBrackets("&lt;&gt;&amp;lt;&amp;amp;"), "<>&lt;&amp;");
}

// Nested dicts under the root, the deepest holding "leaf", then "zafter" at the root.
std::string NestedBody(int levels) {
  // The last line closes the root, whose opening tag the caller has to supply. For two levels this
  // gives two opening tags, the leaf, two closing tags, zafter and the root's closing tag. Finding
  // zafter at the root shows that every level was closed correctly.
  std::string body;
  for (int i = 0; i < levels; ++i) body += "<key>k</key>\n<dict>\n";
  body += "<key>leaf</key>\n<string>x</string>\n";
  for (int i = 0; i < levels; ++i) body += "</dict>\n";
  return body + "<key>zafter</key>\n<integer>1</integer>\n</dict>\n";
}

// The limit counts the dicts below the root: 1000 are read in full, and one more refuses the whole
// file instead of cutting the tree off at the limit.
TEST_F(ReadWriteTest, NestingUpToTheLimitReadsWholeAndDeeperIsRefusedWhole) {
  // The type is tested before child is called, because child creates a missing dict and the loop
  // would then never end. The default text tells a lost leaf from an empty one.
  const auto depthOf = [](std::shared_ptr<plistDict> node) {
    int depth = 0;
    while (node->GetType("k") == "dict") {
      node = node->child("k");
      ++depth;
    }
    return std::make_pair(depth, node->GetString("leaf", "<missing>"));
  };
  {
    testsupport::WriteFile(Path("deep.plist"), "<plist version=\"1.0\">\n<dict>\n" + NestedBody(1000) + "</plist>\n");
    plist doc(Item("deep.plist"));
    EXPECT_FALSE(doc.error) << doc.errorMessage;
    EXPECT_EQ(depthOf(doc.root), std::make_pair(1000, std::string("x")));
    EXPECT_EQ(doc.root->GetInteger("zafter"), 1);
  }
  // One level past the limit, and a depth far beyond it.
  for (int levels : {1001, 5000}) {
    const std::string text = "<plist version=\"1.0\">\n<dict>\n" + NestedBody(levels) + "</plist>\n";
    testsupport::WriteFile(Path("deeper.plist"), text);
    plist doc(Item("deeper.plist"));
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, "Nested more than 1000 levels deep");
    // Nothing that was read before the limit was reached may remain in the tree.
    EXPECT_EQ(doc.root->count(), 0);
    doc.Save();
    // Saving the empty tree would otherwise lose the refused file, so its text has to be found
    // unchanged in the item kept aside.
    EXPECT_EQ(testsupport::ReadFile(doc.KeptAside()->Path()), text) << levels;
  }
}

}  // namespace
