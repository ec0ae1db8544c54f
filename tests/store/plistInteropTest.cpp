// Checks against an independent reader and writer: python3's plistlib.

#include <gtest/gtest.h>

#include <string>

#include "platform/core/Date.h"
#include "store/BodyHelpers.h"
#include "store/TestSupport.h"
#include "store/plist.h"

namespace {

using testsupport::Describe;

// Gives C++ and python the same temporary folder, through Item on one side and a script argument
// on the other, so each can read what the other wrote.
class InteropTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    testsupport::UseBuiltTools();
  }
  // Runs a python script with the temporary folder as its argument; gives its output.
  std::string Python(const std::string& script) {
    // The qualified name is needed: inside the class a plain Python would mean this method. The
    // script finds the folder in sys.argv[1], and a failed run shows its output in the test
    // report.
    const platform::RunResult run = testsupport::Python(script, {dir_.string()});
    EXPECT_TRUE(run.started && run.exitCode == 0) << run.output;
    return run.output;
  }
};

TEST_F(InteropTest, PlistlibReadsWhatTheStoreWrites) {
  plist doc(Item("store.plist"));
  plistDict& root = *doc.root;
  // Holds a bare ampersand and a literal "&amp;". The second has to be written as "&amp;amp;"; if
  // the writer took it for an entity that is already escaped, python would read back a single "&".
  root.SetString("text", "a <tag> & &amp; more");
  root.SetString("", "empty key");
  root.SetString("empty", "");
  root.SetString("lines", "one\rtwo");
  root.SetInteger("int", -42);
  root.SetInteger("zero", 0);
  root.SetDouble("real", 0.1);
  root.SetDouble("huge", 1e300);
  root.SetBoolean("yes", true);
  root.SetBoolean("no", false);
  root.SetDate("when", platform::Date(2009, 3, 5, 7, 8, 9));
  root.SetData("blob", "QUJD");
  root.AddChild("nothing");
  root.AddArray("none");
  // Neither outer nor inner was added before: child makes a dict for a missing key, so the chain
  // builds both levels.
  root.child("outer")->child("inner")->SetInteger("deep", 3);
  root.AddArray("list");
  root.child("list")->AppendString("x");
  root.child("list")->AppendDict();
  // Items count from 0. The text "x" is item 0, so the dict just appended is item 1 and the array
  // after it item 2.
  root.child("list")->index(1)->SetBoolean("inside", true);
  root.child("list")->AppendArray();
  root.child("list")->index(2)->AppendInteger(5);
  doc.Save();
  ASSERT_FALSE(doc.error) << doc.errorMessage;

  // Python prints the entries in the order of the file, so this checks the writing order as well.
  // The repr form keeps types apart, such as 5 from '5', and the base64 text QUJD comes back as
  // the bytes ABC.
  EXPECT_EQ(Python("import plistlib, sys\n"
                   "with open(sys.argv[1] + '/store.plist', 'rb') as f: d = plistlib.load(f)\n"
                   "for k, v in d.items(): print(repr(k), repr(v))\n"),
            "'text' 'a <tag> & &amp; more'\n"
            "'' 'empty key'\n"
            "'empty' ''\n"
            "'lines' 'one\\ntwo'\n"  // XML turns the CR into a line feed
            "'int' -42\n"
            "'zero' 0\n"
            "'real' 0.1\n"
            "'huge' 1e+300\n"
            "'yes' True\n"
            "'no' False\n"
            "'when' datetime.datetime(2009, 3, 5, 7, 8, 9)\n"
            "'blob' b'ABC'\n"
            "'nothing' {}\n"
            "'none' []\n"
            "'outer' {'inner': {'deep': 3}}\n"
            "'list' ['x', {'inside': True}, [5]]\n");
}

// Writes one dict in both forms. Keys stay unsorted, because the expected description lists them
// in this order.
const char* const kPythonWrites =
    "import datetime, plistlib, sys\n"
    "d = {'text': 'a <tag> & more', '': 'empty key', 'empty': '', 'lines': 'one\\ntwo',\n"
    "     'int': -42, 'real': 0.5, 'yes': True, 'no': False,\n"
    "     'when': datetime.datetime(2009, 3, 5, 7, 8, 9), 'blob': b'ABC',\n"
    "     'nothing': {}, 'none': [], 'outer': {'inner': {'deep': 3}},\n"
    "     'list': ['x', {'inside': True}, [5], b'', {}]}\n"
    "for name, fmt in (('xml', plistlib.FMT_XML), ('bin', plistlib.FMT_BINARY)):\n"
    "    with open(sys.argv[1] + '/' + name + '.plist', 'wb') as f:\n"
    "        plistlib.dump(d, f, fmt=fmt, sort_keys=False)\n";

TEST_F(InteropTest, TheStoreReadsWhatPlistlibWritesInBothForms) {
  Python(kPythonWrites);
  // The store's own view of the data: a line feed in the file is read as CR, bytes stay as base64
  // text, and array items are named by their index. Empty data, an empty dict and an empty array
  // keep their types.
  const std::string expected =
      "text=string:a <tag> & more;=string:empty key;empty=string:;lines=string:one\rtwo;int=integer:-42;"
      "real=real:0.5;yes=boolean:true;no=boolean:false;when=date:2009-03-05T07:08:09Z;blob=data:QUJD;"
      "nothing=dict{};none=array{};outer=dict{inner=dict{deep=integer:3;};};"
      "list=array{0=string:x;1=dict{inside=boolean:true;};2=array{0=integer:5;};3=data:;4=dict{};};";
  // The same description must fit both files, so the detour of the binary one through XML may lose
  // neither order nor type.
  for (const char* name : {"xml.plist", "bin.plist"}) {
    plist doc(Item(name));
    EXPECT_FALSE(doc.error) << name << ": " << doc.errorMessage;
    EXPECT_EQ(doc.isBinary, std::string(name) == "bin.plist");
    EXPECT_EQ(Describe(*doc.root), expected) << name;
    EXPECT_EQ(doc.root->GetInteger("int"), -42);
    EXPECT_EQ(doc.root->GetDouble("real"), 0.5);
    const std::shared_ptr<platform::Date> when = doc.root->GetDate("when");
    ASSERT_NE(when, nullptr);
    EXPECT_EQ(when->TotalSeconds(), platform::Date(2009, 3, 5, 7, 8, 9).TotalSeconds());
  }
}

TEST_F(InteropTest, ABinaryFileSavedByTheStoreHoldsWhatItHeld) {
  // Values that pass through the store as texts: numbers beyond 32 bits, entities, dates.
  Python("import datetime, plistlib, sys\n"
         "d = {'big': 2**40, 'amp': 'fish & chips', 'real': 0.1, 'when': datetime.datetime(1999, 12, 31, 23, 59, 59),\n"
         "     'blob': bytes(range(256)), 'nested': {'list': [1, 'two', {'three': 3.0}], 'empty': {}}}\n"
         "for name in ('orig', 'copy'):\n"
         "    with open(sys.argv[1] + '/' + name + '.plist', 'wb') as f:\n"
         "        plistlib.dump(d, f, fmt=plistlib.FMT_BINARY)\n");
  {
    // The document is saved without a change, so a difference can only come from reading and
    // writing. For instance 2**40 is 1099511627776 and would not survive a 32-bit integer.
    plist doc(Item("orig.plist"));
    ASSERT_FALSE(doc.error) << doc.errorMessage;
    doc.Save(true);
    ASSERT_FALSE(doc.error) << doc.errorMessage;
  }
  // Compares decoded values, not bytes, since two binary files with the same content may be laid
  // out differently. The first True is needed as well: a file left in XML form would also compare
  // equal.
  EXPECT_EQ(Python("import plistlib, sys\n"
                   "p = sys.argv[1]\n"
                   "a = open(p + '/orig.plist', 'rb').read()\n"
                   "print(a[:6] == b'bplist', plistlib.loads(a) == plistlib.load(open(p + '/copy.plist', 'rb')))\n"),
            "True True\n");
}

}  // namespace
