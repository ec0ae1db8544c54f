/*
 * Exercises loading and saving of a whole plist document on disk: default and foreign head lines,
 * damaged input, a second file to fall back on, and binary files converted through a temporary
 * copy. The constructor reads and leaves its outcome in error, errorMessage, isBinary and root;
 * Save writes the file and updates that outcome. A test puts a file in the temporary folder, opens
 * it, changes an entry, saves, and compares the text or lets python's plistlib read the result
 * independently. Some tests replace PATH for the whole process and must restore it before they
 * end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/BodyHelpers.h"
#include "store/DocFixture.h"
#include "store/TestSupport.h"
#include "store/plist.h"

namespace {

using testsupport::Joined;
using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The head a document is saved with when its file gave none that can be kept. It ends with the
// root's opening line, so a test appends entries directly and closes with "</dict>" and
// "</plist>".
const std::vector<std::string> kDefaultHeaders{
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">",
    "<plist version=\"1.0\">",
    "<dict>",
};

// Takes the lines by value, so appending works on a copy and the shared kDefaultHeaders stays
// unchanged.
std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Prints what python's plistlib reads from a file, as JSON.
const char* const kPlistlibDump =
    "import json, plistlib, sys\n"
    "with open(sys.argv[1], 'rb') as f: data = f.read()\n"
    "print('binary' if data.startswith(b'bplist') else 'xml')\n"
    "print(json.dumps(plistlib.loads(data), default=repr, sort_keys=True))\n";

// Takes the target path and the text for Name as arguments. Count and Inner are fixed, and the
// tests below rely on them when they check that untouched entries survive.
const char* const kWriteBinary =
    "import plistlib, sys\n"
    "with open(sys.argv[1], 'wb') as f:\n"
    "    f.write(plistlib.dumps({'Name': sys.argv[2], 'Count': 3, 'Inner': {'on': True}},"
    " fmt=plistlib.FMT_BINARY, sort_keys=False))\n";

// Adds plistlib to the temporary folder, so a test can make a binary file or check a saved one
// without relying on the store's own reader.
class DocumentTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    testsupport::UseBuiltTools();
  }
  // Gives two lines, the form of the file and its content as JSON with sorted keys, so comparisons
  // do not depend on the order of entries. It returns a value, which rules out the ASSERT macros;
  // a failed script is recorded and its output then also fails the caller's comparison.
  std::string Plistlib(const std::filesystem::path& file) {
    const platform::RunResult run = testsupport::Python(kPlistlibDump, {file.string()});
    EXPECT_TRUE(run.started && run.exitCode == 0) << run.output;
    return run.output;
  }
  // The check of the first six bytes makes sure the test really takes the binary path. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  void MakeBinary(const std::filesystem::path& file, const std::string& name) {
    const platform::RunResult run = testsupport::Python(kWriteBinary, {file.string(), name});
    ASSERT_TRUE(run.started && run.exitCode == 0) << run.output;
    ASSERT_EQ(ReadFile(file).substr(0, 6), "bplist");
  }
};

// A missing file sets error, yet the document is usable: root is there and empty. Loading does not
// create the file, only Save does, and a successful Save clears the error.
TEST_F(DocumentTest, AMissingFileStartsANewDocumentWithTheDefaultHeaderLines) {
  plist doc(Item("new.plist"));
  EXPECT_TRUE(doc.error);
  EXPECT_EQ(doc.errorMessage, Path("new.plist").string() + " does not exist");
  EXPECT_FALSE(doc.isBinary);
  ASSERT_NE(doc.root, nullptr);
  EXPECT_EQ(doc.root->name, "root");
  EXPECT_EQ(doc.root->count(), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("new.plist")));

  doc.root->SetInteger("n", 1);
  doc.Save();
  EXPECT_EQ(ReadFile(Path("new.plist")),
            Joined(With(kDefaultHeaders, {"\t<key>n</key>", "\t<integer>1</integer>", "</dict>", "</plist>"})));
  EXPECT_FALSE(doc.error);
}

// The lines up to and including the root's "<dict>" are kept as they stand, here with a comment,
// another DOCTYPE and an empty line. The entries below are written anew, so they gain a tab.
TEST_F(DocumentTest, ForeignHeaderLinesAreWrittenBackUnchanged) {
  const std::vector<std::string> header{"<?xml version=\"1.0\"?>", "<!-- written by hand -->",
                                        "<!DOCTYPE plist SYSTEM \"file://localhost/plist.dtd\">",
                                        "<plist version=\"1.0\">", "", "<dict>"};
  WriteFile(Path("own.plist"), Joined(With(header, {"<key>a</key>", "<string>x</string>", "</dict>", "</plist>"})));
  plist doc(Item("own.plist"));
  EXPECT_FALSE(doc.error);
  EXPECT_EQ(doc.root->GetString("a"), "x");
  doc.root->SetString("a", "y");
  doc.Save();
  EXPECT_EQ(ReadFile(Path("own.plist")),
            Joined(With(header, {"\t<key>a</key>", "\t<string>y</string>", "</dict>", "</plist>"})));
}

TEST_F(DocumentTest, AFileThatIsNoPropertyListIsReplacedByAWholeOneOnSave) {
  // Each damaged file is kept under a name of its own: a later one never overwrites an
  // earlier one.
  const std::vector<std::string> contents{"just some text\n  <dict>\n", "", "<plist>\n"};
  // The first copy takes the plain suffix and later ones count on from 2, because the name before
  // is already taken.
  const std::vector<std::string> kept{"junk.plist.unreadable", "junk.plist.unreadable-2", "junk.plist.unreadable-3"};
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::string& content = contents[i];
    WriteFile(Path("junk.plist"), content);
    plist doc(Item("junk.plist"));
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, "Not a plist file");
    EXPECT_EQ(doc.root->count(), 0);
    doc.root->SetString("k", "v");
    doc.Save();
    // Nothing of the damaged text is reused as a head, not even the lone "<plist>" line of the
    // third case.
    EXPECT_EQ(ReadFile(Path("junk.plist")),
              Joined(With(kDefaultHeaders, {"\t<key>k</key>", "\t<string>v</string>", "</dict>", "</plist>"})));
    plist again(Item("junk.plist"));
    EXPECT_FALSE(again.error);
    EXPECT_EQ(again.root->GetString("k"), "v");
    // What could not be read is kept, not lost.
    EXPECT_EQ(doc.KeptAside()->Path(), Path(kept[i]));
    // Rereads the copies of earlier rounds too: in the third round three files are compared, so an
    // overwritten one would show.
    for (std::size_t j = 0; j <= i; ++j) EXPECT_EQ(ReadFile(Path(kept[j])), contents[j]);
  }
}

// The text in what is both the trace label and the file name, so it must differ from case to case
// and be valid in a path.
struct RefusedBody {
  const char* what;
  std::string body;  // between the head and "</plist>"
  std::string message;
};

// What the reader cannot take whole fails the load: nothing of the file is half read, and the
// file is kept aside before the save writes a whole one.
TEST_F(DocumentTest, BodiesTheReaderCannotTakeAreRefusedAndKeptAside) {
  // Each body starts inside the root dict, and the test adds "</plist>" after it. In "no end tag"
  // that line arrives while the dict is still open, hence "</plist> closes a <dict>". Each message
  // names the tag or text where reading stopped.
  const std::vector<RefusedBody> cases{
      {"text outside the elements", "<key>a</key>\nloose text\n<integer>1</integer>\n</dict>\n",
       "Text outside the elements: loose text"},
      {"markup inside a value", "<key>a</key>\n<string>a<b/>b</string>\n</dict>\n",
       "Markup inside a <string> value: <b>"},
      {"a value never closed", "<key>a</key>\n<string>never closed\n", "</plist> closes a <string> value"},
      {"no end tag", "<key>a</key>\n<integer>1</integer>\n", "</plist> closes a <dict>"},
      {"a nested node never closed", "<key>L</key>\n<array>\n<integer>1</integer>\n</dict>\n",
       "</dict> closes a <array>"},
      {"a closing tag that matches nothing", "<key>a</key>\n</array>\n</dict>\n", "</array> closes a <dict>"},
      {"a tag that is no XML", "<key>a</key>\n<string x>y</string>\n</dict>\n",
       "Markup the reader does not take: <string x>"},
  };
  for (const RefusedBody& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = Joined(kDefaultHeaders) + c.body + "</plist>\n";
    const std::filesystem::path file = Path(std::string(c.what) + ".plist");
    ExpectRefusedAndKeptAside(file, text, c.message);
    // The replacement file must be a whole property list for an independent reader as well,
    // holding the single entry fresh and nothing from the refused body.
    EXPECT_EQ(Plistlib(file), "xml\n{\"fresh\": 1}\n");
  }
}

// Save has to give up here: writing the new document would destroy the only copy of the text that
// could not be read.
TEST_F(DocumentTest, AnUnreadableFileIsNotReplacedWhenItCannotBeKeptAside) {
  WriteFile(Path("junk.plist"), "one line only\n");
  plist doc(Item("junk.plist"));
  ASSERT_EQ(doc.errorMessage, "Not a plist file");
  // A folder in the place of the copy makes keeping it aside fail.
  std::filesystem::create_directory(Path("junk.plist.unreadable"));
  // A folder with something in it cannot be deleted by a plain remove, so the name stays taken.
  WriteFile(Path("junk.plist.unreadable/x"), "occupied");
  doc.root->SetString("k", "v");
  doc.Save();
  EXPECT_TRUE(doc.error);
  EXPECT_EQ(doc.errorMessage, "Not saved: " + Path("junk.plist").string() + " could not be kept aside");
  EXPECT_EQ(ReadFile(Path("junk.plist")), "one line only\n");
}

TEST_F(DocumentTest, AFileThatBeginsWithTheRootLineKeepsItsEntriesAtTheRootAndGetsAWholeHead) {
  // Without the plist element's opening its closing line would stand alone.
  for (const std::string& bare : {std::string("<dict>\n\t<key>a</key>\n\t<string>x</string>\n</dict>\n</plist>\n"),
                                  std::string("<dict>\n\t<key>a</key>\n\t<string>x</string>\n</dict>\n")}) {
    // Both variants, with and without the closing plist line, load without an error and are saved
    // as the same complete file.
    WriteFile(Path("bare.plist"), bare);
    plist doc(Item("bare.plist"));
    EXPECT_FALSE(doc.error) << doc.errorMessage;
    EXPECT_EQ(testsupport::Describe(*doc.root), "a=string:x;");
    doc.Save();
    EXPECT_EQ(ReadFile(Path("bare.plist")),
              Joined(With(kDefaultHeaders, {"\t<key>a</key>", "\t<string>x</string>", "</dict>", "</plist>"})));
    EXPECT_EQ(Plistlib(Path("bare.plist")), "xml\n{\"a\": \"x\"}\n");
  }
}

// The second file serves as a source of defaults: it is only read, and its bytes are the same
// after the save. Finding it also means that the missing first file is not reported.
TEST_F(DocumentTest, ASecondFileIsReadWhenTheFirstIsMissingAndTheSaveGoesToTheFirst) {
  const std::string second = Joined(With(kDefaultHeaders, {"<key>from</key>", "<string>second</string>", "</dict>",
                                                           "</plist>"}));
  WriteFile(Path("defaults.plist"), second);
  plist doc(Item("user.plist"), Item("defaults.plist"));
  EXPECT_FALSE(doc.error);
  EXPECT_EQ(doc.root->GetString("from"), "second");
  doc.root->SetString("from", "first");
  doc.Save();
  EXPECT_EQ(ReadFile(Path("defaults.plist")), second);
  plist saved(Item("user.plist"));
  EXPECT_EQ(saved.root->GetString("from"), "first");

  // When both are missing, the message names the second, which was the last one tried.
  plist neither(Item("a.plist"), Item("b.plist"));
  EXPECT_EQ(neither.errorMessage, Path("b.plist").string() + " does not exist");
}

TEST_F(DocumentTest, ABinaryFileIsReadAndWrittenThroughItsTemporaryCopy) {
  MakeBinary(Path("bin.plist"), "before");
  // A stale file under the name of the temporary copy must be replaced. If it were read instead,
  // neither the entries nor the XML first line below would be there.
  WriteFile(Path("bin.plist temp"), "left over from an earlier run");
  {
    plist doc(Item("bin.plist"));
    EXPECT_FALSE(doc.error) << doc.errorMessage;
    EXPECT_TRUE(doc.isBinary);
    ASSERT_NE(doc.org, nullptr);
    EXPECT_EQ(doc.org->Path(), Path("bin.plist"));
    EXPECT_EQ(doc.root->GetString("Name"), "before");
    EXPECT_EQ(doc.root->GetInteger("Count"), 3);
    EXPECT_TRUE(doc.root->child("Inner")->GetBoolean("on", false));
    // The copy beside it is the XML form of the file.
    EXPECT_EQ(Lines(ReadFile(Path("bin.plist temp")))[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

    doc.root->SetString("Name", "after");
    doc.root->SetInteger("Added", -7);
    doc.Save();
    EXPECT_FALSE(doc.error) << doc.errorMessage;
    // Added comes first only because the dump sorts its keys; Count and Inner were not touched and
    // must survive the way through XML and back.
    EXPECT_EQ(Plistlib(Path("bin.plist")),
              "binary\n{\"Added\": -7, \"Count\": 3, \"Inner\": {\"on\": true}, \"Name\": \"after\"}\n");
    // The dump starts with the form of the file, so equal output means that the copy is binary too
    // after a save, no longer the XML text seen after loading.
    EXPECT_EQ(Plistlib(Path("bin.plist temp")), Plistlib(Path("bin.plist")));

    // With true the save also removes the temporary copy; the binary file itself stays.
    doc.Save(true);
    EXPECT_FALSE(std::filesystem::exists(Path("bin.plist temp")));
    EXPECT_EQ(ReadFile(Path("bin.plist")).substr(0, 6), "bplist");
  }
  // A later save makes the copy again; Cleanup removes it.
  plist doc(Item("bin.plist"));
  EXPECT_EQ(doc.root->GetString("Name"), "after");
  doc.Save();
  EXPECT_TRUE(std::filesystem::exists(Path("bin.plist temp")));
  // Cleanup removes the copy but does not end the document: the save after it works and makes the
  // copy again.
  doc.Cleanup();
  EXPECT_FALSE(std::filesystem::exists(Path("bin.plist temp")));
  doc.Save();
  EXPECT_TRUE(std::filesystem::exists(Path("bin.plist temp")));
}

// Differs from an XML second file, whose save goes to the first path. A binary one is written back
// to its own path, and the missing first file is not created.
TEST_F(DocumentTest, ABinarySecondFileIsSavedBackToItself) {
  MakeBinary(Path("shipped.plist"), "shipped");
  plist doc(Item("missing.plist"), Item("shipped.plist"));
  EXPECT_TRUE(doc.isBinary);
  EXPECT_TRUE(std::filesystem::exists(Path("shipped.plist temp")));
  doc.root->SetString("Name", "changed");
  doc.Save();
  EXPECT_FALSE(std::filesystem::exists(Path("missing.plist")));
  EXPECT_NE(Plistlib(Path("shipped.plist")).find("\"Name\": \"changed\""), std::string::npos);
}

TEST_F(DocumentTest, AFailedConversionLeavesTheBinaryFileAsItWas) {
  MakeBinary(Path("bin.plist"), "precious");
  const std::string original = ReadFile(Path("bin.plist"));
  // The value is copied into a string before setenv, since the pointer from getenv may no longer
  // be valid once the variable changes.
  const std::string path = std::getenv("PATH");
  setenv("PATH", "/nonexistent", 1);  // no plutil to be found
  {
    plist doc(Item("bin.plist"));
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, "Could not convert " + Path("bin.plist temp").string() + " to xml1");
    // The failed load left an empty root. Saving it would replace the whole binary file with this
    // one entry, so Save must refuse until the file has been read.
    doc.root->SetString("Name", "lost?");
    doc.Save();
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, "Not saved: " + Path("bin.plist").string() + " could not be read");
  }
  // The environment belongs to the process, so later tests would lose their tools without this
  // line. The block above uses only EXPECT, because a failed ASSERT would return before PATH is
  // restored.
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(ReadFile(Path("bin.plist")), original);
}

// If the way back to binary fails, the new content matters more than the form: the error is
// reported, but bin.plist then holds XML with the changed Name and the old Count. The ampersand in
// the text checks that the XML left behind is properly escaped.
TEST_F(DocumentTest, ABinaryDocumentTheToolCannotConvertBackIsKeptInXmlForm) {
  MakeBinary(Path("bin.plist"), "before");
  const std::string path = std::getenv("PATH");
  {
    plist doc(Item("bin.plist"));
    ASSERT_FALSE(doc.error) << doc.errorMessage;
    doc.root->SetString("Name", "fish & chips");
    setenv("PATH", "/nonexistent", 1);  // the tool is gone before the save
    doc.Save();
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, "Could not convert " + Path("bin.plist temp").string() + " to binary1");
  }
  plist again(Item("bin.plist"));
  EXPECT_FALSE(again.error) << again.errorMessage;
  EXPECT_FALSE(again.isBinary);
  EXPECT_EQ(again.root->GetString("Name"), "fish & chips");
  EXPECT_EQ(again.root->GetInteger("Count"), 3);
}

TEST_F(DocumentTest, ASaveThatCannotCreateTheFileReportsItAndWritesNothing) {
  std::filesystem::create_directory(Path("gone"));
  plist doc(std::make_shared<platform::FolderItem>(Path("gone") / "p.plist"));
  // The folder is there when the document is built and gone when it is saved, so opening the file
  // for writing fails. Save does not make the folder again, and its message takes the place of the
  // one about the missing file.
  std::filesystem::remove(Path("gone"));
  doc.Save();
  EXPECT_TRUE(doc.error);
  EXPECT_EQ(doc.errorMessage, "Could not open file for saving");
  EXPECT_FALSE(std::filesystem::exists(Path("gone")));
}

}  // namespace
