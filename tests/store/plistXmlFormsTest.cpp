// The forms XML gives a property list beyond the store's own layout: whitespace and comments
// anywhere, tags with blanks and attributes, CDATA, one-line files, keys twice, other writers'
// integers. Each valid file is read as plistlib reads it; each invalid one is refused whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/BodyHelpers.h"
#include "store/DocFixture.h"
#include "store/TestSupport.h"
#include "store/plist.h"

namespace {

using testsupport::Describe;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Ends with a line break, which the case with the plist and root tags on one line cuts off again.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// Prints what plistlib reads from each file named (keys in the file's order), or its error,
// one line a file: one start of python for a whole table.
const char* const kPlistlibRepr =
    "import plistlib, sys\n"
    "for name in sys.argv[1:]:\n"
    "    try:\n"
    "        with open(name, 'rb') as f: print(repr(plistlib.load(f)))\n"
    "    except Exception as e: print('refused:', type(e).__name__)\n";

// One valid file and the tree expected from it, in the notation of Describe: key=type:value; for a
// scalar and key=dict{...}; or key=array{...}; for a node, with array entries keyed by their index
// from 0.
struct Form {
  const char* what;
  std::string file;  // the whole file
  std::string tree;  // what the store holds after reading it
};

class XmlFormsTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    testsupport::UseBuiltTools();
  }
  // Runs Python once for the whole table and returns one line for each file, in the order given.
  // The script catches the error of a single file and prints it as a "refused:" line, so one bad
  // file does not end the run or shift the results of the others.
  std::vector<std::string> Plistlib(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> arguments;
    for (const std::filesystem::path& file : files) arguments.push_back(file.string());
    const platform::RunResult run = testsupport::Python(kPlistlibRepr, arguments);
    EXPECT_TRUE(run.started && run.exitCode == 0) << run.output;
    std::vector<std::string> lines = testsupport::Lines(run.output);
    // Keeps every index the callers use in range even when Python failed and printed too little;
    // the lines lacking are then empty and the comparisons fail instead of reading past the end.
    lines.resize(files.size());
    return lines;
  }
  std::string Plistlib(const std::filesystem::path& file) { return Plistlib(std::vector{file})[0]; }
};

// Puts entries into a complete file. The closing tags always follow the body, which is why the
// unclosed values and nodes among the refused cases are reported as closed by </dict>.
std::string Doc(const std::string& body) { return kHead + "<dict>\n" + body + "</dict>\n</plist>\n"; }

// The store reads each file as the tree given and saves it; plistlib reads from the saved file
// exactly what it reads from the original, and the next load reads the saved file the same way.
TEST_F(XmlFormsTest, ValidFilesReadAsPlistlibReadsThemAndSaveWhatPlistlibReadsTheSame) {
  // Line breaks in the expected trees are CR, since the store holds them so whatever the file has:
  // "a\n" as a key becomes "a\r", a key apart from "a". Integers are expected in plain decimal, so
  // 0x600 is 1536 and -007 is -7. A key given twice keeps the place of its first appearance but
  // the type and value of its last, as "s" shows by turning from a string into a dict.
  const std::vector<Form> forms{
      Form{"a blank between key and value on one line",
           Doc("\t<key>PicsWidth</key> <integer>3</integer>\n\t<key>PicsHeight</key>\t<integer>5</integer>\n"),
           "PicsWidth=integer:3;PicsHeight=integer:5;"},
      Form{"a TAB between a value and the next key",
           Doc("\t<key>A</key>\n\t<string>x</string>\t<key>B</key>\n\t<string>y</string>\n"), "A=string:x;B=string:y;"},
      Form{"a blank after a dict's opening tag",
           Doc("\t<key>D</key>\n\t<dict> <key>a</key> <string>1</string> </dict> <key>b</key><integer>2</integer>\n"),
           "D=dict{a=string:1;};b=integer:2;"},
      Form{"a blank after a Boolean", Doc("\t<key>A</key><true/> <key>B</key><false/>  \n"),
           "A=boolean:true;B=boolean:false;"},
      Form{"the empty key as <key/>", Doc("\t<key>Mine</key><string>kept</string><key/><string>empty key</string>\n"),
           "Mine=string:kept;=string:empty key;"},
      Form{"Booleans with end tags",
           Doc("\t<key>AddTimestamp</key><true></true>\n\t<key>DoOpen</key><false></false>\n"
               "\t<key>FramePic</key><true>\n\t</true>\n"),
           "AddTimestamp=boolean:true;DoOpen=boolean:false;FramePic=boolean:true;"},
      Form{"keys that end in a line break",
           Doc("\t<key>a</key>\n\t<string>first</string>\n\t<key>a\n</key>\n\t<string>second</string>\n"
               "\t<key>\nb</key>\n\t<string>third</string>\n"),
           "a=string:first;a\r=string:second;\rb=string:third;"},
      Form{"a key given twice keeps its last value",
           Doc("\t<key>D</key><dict><key>x</key><integer>1</integer></dict>\n"
               "\t<key>s</key><string>one</string>\n\t<key>L</key><array><integer>1</integer></array>\n"
               "\t<key>D</key><dict><key>y</key><integer>2</integer></dict>\n"
               "\t<key>s</key><dict><key>z</key><true/></dict>\n\t<key>L</key><string>now text</string>\n"),
           "D=dict{y=integer:2;};s=dict{z=boolean:true;};L=string:now text;"},
      Form{"integers as other writers put them",
           Doc("\t<key>hex</key><integer>0x600</integer>\n\t<key>HEX</key><integer>0XfF</integer>\n"
               "\t<key>big</key><integer>0xFFFFFFFFFFFFFFFF</integer>\n"
               "\t<key>blanks</key><integer> 42\n</integer>\n\t<key>plus</key><integer>+7</integer>\n"
               "\t<key>zeros</key><integer>-007</integer>\n\t<key>minus zero</key><integer>-0</integer>\n"
               "\t<key>grouped</key><integer>1_000</integer>\n\t<key>after the prefix</key><integer>0x_1_0 "
               "</integer>\n"),
           "hex=integer:1536;HEX=integer:255;big=integer:18446744073709551615;blanks=integer:42;plus=integer:7;"
           "zeros=integer:-7;minus zero=integer:0;grouped=integer:1000;after the prefix=integer:16;"},
      Form{"the whole file on one line",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>a</key><string>x</string>"
           "<key>L</key><array><integer>1</integer><dict/></array></dict></plist>",
           "a=string:x;L=array{0=integer:1;1=dict{};};"},
      Form{"the plist and root tags on one line",
           kHead.substr(0, kHead.size() - 1) + "<dict>\n\t<key>a</key>\n\t<integer>1</integer>\n</dict></plist>\n",
           "a=integer:1;"},
      Form{"an indented root", kHead + "    <dict>\n\t<key>a</key>\n\t<integer>1</integer>\n    </dict>\n</plist>\n",
           "a=integer:1;"},
      Form{"an empty root", kHead + "<dict/>\n</plist>\n", ""},
      Form{"an empty root with an end tag", kHead + "  <dict>\n  </dict>\n</plist>\n", ""},
      Form{"a comment with a root line before the plist element",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- an old copy:\n<dict>\n<key>a</key><integer>9</integer>\n"
           "</dict>\n-->\n<plist version=\"1.0\">\n<dict>\n\t<key>a</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n",
           "a=integer:1;"},
      Form{"no plist element, and a comment that names one",
           "<?xml version=\"1.0\"?>\n<!-- <plist version=\"1.0\"> -->\n<dict><key>a</key><integer>1</integer></dict>\n",
           "a=integer:1;"},
      Form{"blanks inside tags and attributes",
           kHead + "<dict >\n\t<key >a</key >\n\t<false />\n\t<key\n>b</key>\n\t<string id='1' lang=\"en\">x</string>\n"
                   "</dict\t>\n</plist >\n",
           "a=boolean:false;b=string:x;"},
      Form{"CDATA, comments and processing instructions inside values",
           Doc("\t<key>c</key>\n\t<string><![CDATA[<b>&amp; ]]]]><![CDATA[>]]> tail</string>\n"
               "\t<key>n</key>\n\t<string>a<!-- note -->b<?pi x?>c</string>\n"
               "\t<!-- between --><?pi between?>\n\t<key>d</key>\n\t<data><!-- x -->QUJD\n\tRUY=</data>\n"),
           "c=string:<b>&amp; ]]> tail;n=string:abc;d=data:QUJDRUY=;"},
      Form{"a document type with an internal subset",
           "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n  <!ELEMENT plist ANY>\n  <!-- <dict> -->\n]>\n"
           "<plist><dict><key>a</key><real>0.5</real></dict></plist>\n",
           "a=real:0.5;"},
      Form{"line breaks in values, CR LF and CR alike",
           "<plist version=\"1.0\">\r\n<dict>\r\n\t<key>s</key>\r\n\t<string>one\r\ntwo\rthree\nfour</string>\r\n"
           "</dict>\r\n</plist>\r\n",
           "s=string:one\rtwo\rthree\rfour;"},
      Form{"raw > and entities in values and keys",
           Doc("\t<key>a&amp;b&lt;c>d</key>\n\t<string>x > y &gt; z &#62; &#x3e;</string>\n"),
           "a&b<c>d=string:x > y > z > >;"}};
  // Filled in pairs: form i has its original at 2 * i and the saved file at 2 * i + 1, and the
  // lines from plistlib are read back by the same indexes.
  std::vector<std::filesystem::path> files;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const Form& c = forms[i];
    SCOPED_TRACE(c.what);
    const std::filesystem::path original = Path("original-" + std::to_string(i) + ".plist");
    const std::filesystem::path saved = Path("saved-" + std::to_string(i) + ".plist");
    WriteFile(original, c.file);
    // The store works on this copy and saves over it, so the original stays as written for
    // plistlib to read.
    WriteFile(saved, c.file);
    {
      // The inner block ends this document before the file is loaded again, so the second load
      // takes its tree from the saved file alone.
      plist doc(std::make_shared<platform::FolderItem>(saved));
      EXPECT_FALSE(doc.error) << doc.errorMessage;
      EXPECT_EQ(Describe(*doc.root), c.tree);
      doc.Save();
      EXPECT_FALSE(doc.error) << doc.errorMessage;
      // Setting a file aside is for files that were refused; saving over one that was read whole
      // must not leave a second file behind.
      EXPECT_EQ(doc.KeptAside(), nullptr);
    }
    plist again(std::make_shared<platform::FolderItem>(saved));
    EXPECT_FALSE(again.error) << again.errorMessage;
    EXPECT_EQ(Describe(*again.root), c.tree);
    files.push_back(original);
    files.push_back(saved);
  }
  const std::vector<std::string> read = Plistlib(files);
  for (std::size_t i = 0; i < forms.size(); ++i) {
    SCOPED_TRACE(forms[i].what);
    // Two refusals would print equal lines and pass the comparison below, so the original must
    // first be shown to be a file plistlib accepts.
    EXPECT_EQ(read[2 * i].rfind("refused", 0), std::string::npos) << "no valid file: " << read[2 * i];
    // Compares values, types and key order at once, because the script prints the dict as Python
    // holds it, in the order of the file.
    EXPECT_EQ(read[2 * i + 1], read[2 * i]);
  }
}

// A file the load must refuse, with the exact message expected. The message names the offending
// tag, key or text where there is one, so each case also shows that the reader stopped for the
// intended reason and not for another fault in the same file.
struct Refused {
  const char* what;
  std::string file;
  std::string message;
};

// What is no property list of settings is not half read: the load fails with a message, and
// the save keeps the file aside byte for byte before it writes a whole one.
TEST_F(XmlFormsTest, FilesThatAreNoPropertyListOfSettingsAreRefusedWholeAndKeptAside) {
  // The bodies differ from valid ones in one point each. In the last case the first key holds a CR
  // given as a character reference and the second a plain line break; the store holds a line break
  // as CR, so both would become the same key, and the load refuses the first one instead of
  // merging them.
  const std::vector<Refused> cases{
      {"text outside the elements", Doc("<key>a</key>\nloose text\n<integer>1</integer>\n"),
       "Text outside the elements: loose text"},
      {"markup inside a value", Doc("<key>a</key><string>x<b>y</b></string>\n"), "Markup inside a <string> value: <b>"},
      {"a key with a bare <", Doc("<key>a<b</key><string>1</string>\n"), "Markup the reader does not take: <b</key>"},
      {"a value never closed", Doc("<key>a</key>\n<string>never closed\n"), "</dict> closes a <string> value"},
      {"a nested node never closed", Doc("<key>L</key>\n<array>\n<integer>1</integer>\n"), "</dict> closes a <array>"},
      {"two keys in a row", Doc("<key>a</key><key>b</key><string>x</string>\n"), "The key a has no value"},
      {"a key without a value", Doc("<key>a</key>\n"), "The key a has no value"},
      {"a value without a key", Doc("<key>a</key><string>x</string><string>y</string>\n"), "A <string> without a key"},
      {"a key inside an array", Doc("<key>L</key><array><key>x</key><string>y</string></array>\n"),
       "A key inside an array"},
      {"text inside a Boolean", Doc("<key>b</key><true>no</true>\n"), "Text inside <true>: no"},
      {"a comment never closed", Doc("<key>a</key><!-- <string>x</string>\n"), "A comment is not closed"},
      {"a CDATA section never closed", Doc("<key>a</key><string><![CDATA[x</string>\n"),
       "A CDATA section is not closed"},
      {"no end of the plist element", kHead + "<dict>\n<key>a</key><integer>1</integer>\n</dict>\n",
       "The file ends before </plist>"},
      {"more after the root", kHead + "<dict/>\n<key>a</key><integer>1</integer>\n</plist>\n",
       "More after the root <dict>"},
      {"an array as the root", kHead + "<array><integer>1</integer></array>\n</plist>\n",
       "The root of the file is <array>, not <dict>"},
      {"no plist at all", "just text\n  <dict>\n", "Not a plist file"},
      {"an empty file", "", "Not a plist file"},
      {"a carriage return in a key", Doc("<key>a&#13;</key><string>1</string><key>a\n</key><string>2</string>\n"),
       "A key holds a carriage return: a"},
  };
  std::vector<std::filesystem::path> files;
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    // The description serves as the file name as well, so it must be unique in the table and hold
    // no character a file name cannot take, such as a slash.
    const std::filesystem::path file = Path(std::string(c.what) + ".plist");
    files.push_back(file);
    ExpectRefusedAndKeptAside(file, c.file, c.message);
  }
  // After the refusal and the save that follows it, every file must hold the same small dict.
  // Reading them all with plistlib shows that the new file is whole and has nothing left of the
  // refused text.
  for (const std::string& read : Plistlib(files)) EXPECT_EQ(read, "{'fresh': 1}");
}

// Values and keys go out escaped as XML needs and no further, with one line break for each.
TEST_F(XmlFormsTest, TheWriterEscapesKeysAndValuesAsXmlNeedsAndNoMore) {
  plist doc(Item("written.plist"));
  doc.root->SetString("Tom & Jerry", "a > b");
  // XML forbids "]]>" in plain text, so the > in it has to be escaped, while the one in "]>" may
  // stay. The saved text must therefore be x]]&gt;y ]>.
  doc.root->SetString("a<b", "x]]>y ]>");
  // Holds both kinds of break the store may be given. CR LF counts as one, so three lines come out
  // with two line feeds between them, not three.
  doc.root->SetString("crlf", "one\r\ntwo\rthree");
  doc.root->SetString("key\rline", "v");
  // The value already looks like an entity. It has to go out as &amp;lt; or the next load would
  // turn it into a bare <.
  doc.root->child("D")->SetString("<&>", "&lt;");
  doc.Save();
  ASSERT_FALSE(doc.error) << doc.errorMessage;
  const std::string text = ReadFile(Path("written.plist"));
  EXPECT_NE(text.find("\t<key>Tom &amp; Jerry</key>\n\t<string>a > b</string>\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t<key>a&lt;b</key>\n\t<string>x]]&gt;y ]></string>\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t<string>one\ntwo\nthree</string>\n"), std::string::npos) << text;
  EXPECT_EQ(Plistlib(Path("written.plist")),
            "{'Tom & Jerry': 'a > b', 'a<b': 'x]]>y ]>', 'crlf': 'one\\ntwo\\nthree', 'key\\nline': 'v', "
            "'D': {'<&>': '&lt;'}}");
  // Reading back gives CR for each break, so the CR LF set above returns as a single CR: the text
  // of the lines survives, the kind of break does not.
  plist again(Item("written.plist"));
  EXPECT_EQ(Describe(*again.root),
            "Tom & Jerry=string:a > b;a<b=string:x]]>y ]>;crlf=string:one\rtwo\rthree;key\rline=string:v;"
            "D=dict{<&>=string:&lt;;};");
}

// A document whose file the next load would refuse for its size is not written: the file
// keeps what it held.
TEST_F(XmlFormsTest, ASaveTheNextLoadWouldRefuseForItsSizeLeavesTheFileAsItWas) {
  const std::string before = Doc("\t<key>a</key>\n\t<string>old</string>\n");
  WriteFile(Path("big.plist"), before);
  plist doc(Item("big.plist"));
  // A load that failed would raise the same flag as the save below, so it is ruled out first.
  ASSERT_FALSE(doc.error) << doc.errorMessage;
  // 14 MiB of "&" grows to 70 MiB as XML, more than a load takes.
  doc.root->SetString("a", std::string(14u << 20, '&'));
  doc.Save();
  EXPECT_TRUE(doc.error);
  EXPECT_EQ(doc.errorMessage, "Not saved: the settings would take more than 64 MiB");
  // The comparison is byte for byte, so neither a part of the new text nor an emptied file would
  // pass.
  EXPECT_EQ(ReadFile(Path("big.plist")), before);
}

// Through the store's own operations a tree nests no deeper than a load takes.
TEST_F(XmlFormsTest, TheStoreBuildsNoTreeDeeperThanALoadTakes) {
  plist doc(Item("deep.plist"));
  std::shared_ptr<plistDict> above = doc.root;
  // child makes the node when it is not there, so each turn goes one level down. After 998 turns
  // "above" is at level 998, counting the root as 0.
  for (int i = 0; i < 998; ++i) above = above->child("k");
  const std::shared_ptr<plistDict> node = above->child("k");  // level 999
  ASSERT_NE(node, nullptr);
  const std::shared_ptr<plistDict> dict = node->child("k");  // level 1000
  // The list sits beside dict at level 1000, the deepest allowed, so the limit is tried from both
  // kinds of node.
  ASSERT_TRUE(node->AddArray("list"));
  const std::shared_ptr<plistDict> list = node->child("list");
  ASSERT_NE(dict, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(doc.error) << doc.errorMessage;

  // Run after each operation that would reach level 1001. Besides the message it checks that both
  // nodes are still empty, so a refused call may leave no half-made entry behind.
  const auto refused = [&](const char* what) {
    EXPECT_TRUE(doc.error) << what;
    EXPECT_EQ(doc.errorMessage, "Nested more than 1000 levels deep") << what;
    EXPECT_EQ(dict->count(), 0) << what;
    EXPECT_EQ(list->count(), 0) << what;
  };
  dict->AddChild("x");
  refused("AddChild");
  EXPECT_FALSE(dict->AddArray("y"));
  refused("AddArray");
  // For a missing key child would have to make a node; at the limit it returns null, so a caller
  // that goes deep must check the result before using it.
  EXPECT_EQ(dict->child("z"), nullptr);
  refused("child");
  list->AppendDict();
  refused("AppendDict");
  list->AppendArray();
  refused("AppendArray");
  // A subtree two levels high is copied whole one level higher up, and not at all here.
  doc.root->child("two")->AddChild("levels");
  // Under node, at level 999, "two" would be at 1000 and "levels" at 1001, one too deep. Under
  // above, at 998, they come to 999 and 1000 and fit.
  doc.root->Copy("two", node);
  refused("Copy");
  // "two" by itself would have fitted here, so its absence shows that the depth of the whole
  // subtree decides before anything is copied.
  EXPECT_FALSE(node->Exists("two"));
  doc.root->Copy("two", above);
  // The refused copy had raised the flag; once an operation succeeds it has to be down again.
  EXPECT_FALSE(doc.error) << doc.errorMessage;
  EXPECT_TRUE(above->child("two")->Exists("levels"));

  doc.Save();
  ASSERT_FALSE(doc.error) << doc.errorMessage;
  // The tree now reaches level 1000 in several places, so this load proves that the store and the
  // reader count levels alike.
  plist again(Item("deep.plist"));
  EXPECT_FALSE(again.error) << again.errorMessage;
}

}  // namespace
