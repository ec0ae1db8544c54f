// Every value the XML form can hold survives both conversions exactly, as plistlib reads it;
// what it cannot hold is refused and the file is left as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/TestSupport.h"

namespace {

using testsupport::ReadFile;

// Written by plistlib (or byte by byte where plistlib cannot make the value) into the folder
// given as the first argument.
const char* const kFixtures = R"PY(
import datetime, plistlib, struct, sys
folder = sys.argv[1]
def save(name, data):
    open(folder + '/' + name, 'wb').write(data)
def binary(value):
    return plistlib.dumps(value, fmt=plistlib.FMT_BINARY, sort_keys=False)
def one_object(obj):
    body = b'bplist00' + obj
    return body + struct.pack('>B', 8) + b'\0' * 6 + bytes([1, 1]) + struct.pack('>QQQ', 1, 0, len(body))
def date(seconds):
    return one_object(b'\x33' + struct.pack('>d', seconds))

edge = {
    'reals': [-0.0, 0.0, 0.1, 1.0, -2.5e-300, 5e-324, 1.7976931348623157e308,
              float('inf'), float('-inf'), float('nan')],
    'integers': [0, 1, 255, 256, 65535, 65536, 2**32 - 1, 2**32, 2**63 - 1, 2**63, 2**64 - 1,
                 -1, -255, -2**31, -2**63],
    'strings': ['', ' blanks around ', '\u00e9\u20ac\U0001d11e', 'a\r\nb\rc\nd', '\t<&>]]> "\'', 'x' * 300],
    'dates': [datetime.datetime(1, 1, 1), datetime.datetime(999, 12, 31, 23, 59, 59),
              datetime.datetime(1000, 1, 1), datetime.datetime(1600, 2, 29, 1), datetime.datetime(1900, 2, 28, 12),
              datetime.datetime(2001, 1, 1), datetime.datetime(9999, 12, 31, 23, 59, 59)],
    'data': [b'', b'\0', bytes(range(256)) * 3],
    'nested': [{}, [], {'': [{}]}, [[[]]]],
    'booleans': [True, False],
    'keys': {'': 1, '\u00e9': 2, '<&>': 3, 'a\rb': 4},
}
save('edge.bplist', binary(edge))
save('edge.xml', plistlib.dumps(edge, sort_keys=False))
save('int128.bplist', one_object(b'\x14' + (-2**100).to_bytes(16, 'big', signed=True)))
save('bom.xml', b'\xef\xbb\xbf' + plistlib.dumps({'k': 'v'}))
save('utf16.xml', plistlib.dumps({'k': '\u00e9'}).decode().replace('UTF-8', 'UTF-16').encode('utf-16'))
save('latin1.xml', ('<?xml version="1.0" encoding="ISO-8859-1"?>\n<plist version="1.0">'
                    '<dict><key>caf\xe9</key><string>\xe9t\xe9</string></dict></plist>\n').encode('latin-1'))
save('markup.xml', b'<?xml version="1.0"?>\n<!-- before -->\n<!DOCTYPE plist [ <!ELEMENT x ANY> ]>\n'
     b'<plist version="1.0"><dict><key>a<!-- inside --></key><string>&lt;&#13;&#x1F600;<![CDATA[<&>]]></string>'
     b'<key>n</key><integer>0x1F</integer><key>e</key><string/><key>a</key><true/>'
     b'<key>r</key><real>1e400</real></dict></plist>\n')
save('uid-dict.xml', plistlib.dumps({'a': {'CF$UID': 1}}))

save('nul-string.bplist', binary({'k': 'a\0b'}))
save('nul-key.bplist', binary({'a\0b': 1}))
save('control-string.bplist', binary({'k': 'a\x01b'}))
save('control-key.bplist', binary({'\x1f': 1}))
save('uid.bplist', binary({'$objects': [plistlib.UID(3)]}))
save('fraction.bplist', date(0.5))
save('year-10000.bplist', date(252423993600.0))
save('year-0.bplist', date(-63113904001.0))
save('nan-date.bplist', date(float('nan')))

save('bad-utf8.xml', b'<?xml version="1.0" encoding="UTF-8"?>\n<plist><string>caf\xe9</string></plist>\n')
save('control.xml', b'<plist><string>a\x01b</string></plist>\n')
save('control-ref.xml', b'<plist><string>a&#1;b</string></plist>\n')
save('unknown-entity.xml', b'<plist><string>&nbsp;</string></plist>\n')
save('missing-value.xml', b'<plist><dict><key>a</key></dict></plist>\n')
)PY";

// Each test works on fixture files that plutil rewrites in place. plistlib is the independent
// judge: a test notes what it reads before a conversion and compares that with what it reads
// afterwards.
class PlutilValuesTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    testsupport::UseBuiltTools();
    const platform::RunResult made = testsupport::Python(kFixtures, {dir_.string()});
    // A fatal failure here keeps the test body from running, so a missing Python or a broken
    // script is not taken for a fault of plutil.
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  // No output path is passed, so the tests look for the result in the input file itself; its name
  // keeps the old ending even when its form has changed.
  platform::RunResult Plutil(const std::string& form, const std::string& file) {
    return platform::RunProgram("plutil", {"-convert", form, Path(file).string()});
  }
  // What plistlib reads from each file, one line each; empty for a file it cannot read.
  std::vector<std::string> Plistlib(const std::vector<std::string>& files) {
    std::vector<std::string> paths;
    for (const std::string& file : files) paths.push_back(Path(file).string());
    // Comparing repr text instead of values makes the check strict: nan equals itself, -0.0
    // differs from 0.0 and True from 1. repr also escapes line breaks, so one value stays on one
    // line. The try stands inside the loop, so an unreadable file gives a blank line and later
    // lines still match their files by position.
    const platform::RunResult run = testsupport::Python(
        "import plistlib, sys\n"
        "for path in sys.argv[1:]:\n"
        "    try:\n"
        "        print(repr(plistlib.load(open(path, 'rb'))))\n"
        "    except Exception:\n"
        "        print()\n",
        paths);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return testsupport::Lines(run.output);
  }
  std::string Plistlib(const std::string& file) { return Plistlib(std::vector<std::string>{file}).at(0); }
  // directory_iterator gives no fixed order, so a caller can rely on the number of names but not
  // on their sequence.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }
};

// From either form, through XML and binary and back, plistlib reads the same values.
TEST_F(PlutilValuesTest, EveryValueSurvivesBothWays) {
  const std::vector<std::string> files = {"edge.bplist", "edge.xml",   "bom.xml",      "utf16.xml",
                                          "latin1.xml",  "markup.xml", "int128.bplist"};
  // Read before the first conversion: afterwards the originals are gone and plutil's output would
  // be compared with itself.
  const std::vector<std::string> expected = Plistlib(files);
  ASSERT_EQ(expected.size(), files.size());
  // A blank line would mean plistlib could not read the fixture, and blank would then equal blank
  // after a conversion.
  for (const std::string& value : expected) ASSERT_FALSE(value.empty());
  EXPECT_EQ(expected[4], "{'caf\xC3\xA9': '\xC3\xA9t\xC3\xA9'}");
  // The comment inside the first key is dropped, so the key is a. It occurs twice: the later true
  // replaces the string but keeps the first place. 0x1F is 31, the empty element is an empty
  // string, and 1e400 is beyond a double and becomes inf.
  EXPECT_EQ(expected[5], "{'a': True, 'n': 31, 'e': '', 'r': inf}");
  // This is -2**100, stored in 16 bytes, so a reader or writer limited to 64 bits would lose it.
  EXPECT_EQ(expected[6], "-1267650600228229401496703205376");
  // Each pass starts from the output of the one before. The first brings the mixed fixtures to
  // XML; the next three cross between the forms, so a value harmed in either direction shows up
  // after that pass.
  for (const std::string form : {"xml1", "binary1", "xml1", "binary1"}) {
    for (const std::string& file : files) {
      const platform::RunResult run = Plutil(form, file);
      ASSERT_EQ(run.exitCode, 0) << file << " to " << form << ": " << run.output;
      // The exit code alone would not show that the file was rewritten in the requested form; a
      // binary list begins with bplist00.
      EXPECT_EQ(ReadFile(Path(file)).substr(0, 5), form == "xml1" ? "<?xml" : "bplis") << file;
    }
    EXPECT_EQ(Plistlib(files), expected) << "after " << form;
  }
}

// A dictionary that merely looks like an archive's reference stays a dictionary, as plistlib
// reads it; a real reference is carried in the binary form.
TEST_F(PlutilValuesTest, ArchiveReferencesAreNeverMadeUpOrLost) {
  ASSERT_EQ(Plutil("binary1", "uid-dict.xml").exitCode, 0);
  // Had the dictionary been turned into a reference, plistlib would print UID(1) here. It tells
  // the form from the content, so the .xml name of a binary file does not matter.
  EXPECT_EQ(Plistlib("uid-dict.xml"), "{'a': {'CF$UID': 1}}");
  const std::vector<std::string> files = {"uid.bplist", "nul-string.bplist", "nul-key.bplist", "control-string.bplist"};
  const std::vector<std::string> expected = Plistlib(files);
  EXPECT_EQ(expected[0], "{'$objects': [UID(3)]}");
  for (const std::string& file : files) EXPECT_EQ(Plutil("binary1", file).exitCode, 0) << file;
  EXPECT_EQ(Plistlib(files), expected);
}

// What XML cannot hold, and input that is no property list, fail with exit 1 and a message
// naming the cause, and leave the file byte for byte as it was.
TEST_F(PlutilValuesTest, WhatXmlCannotHoldIsRefusedAndTheFileKept) {
  struct Case {
    const char* file;
    const char* form;
    std::string message;
  };
  // The first nine cases fail on writing XML, the last five on reading it. Dates count seconds
  // from the start of 2001: 252423993600 is the first second of the year 10000 and -63113904001
  // the last one before the year 1. In bad-utf8.xml the declaration and its line break take 39
  // bytes, the two tags 15 and caf 3, so the bad byte has offset 57.
  const Case cases[] = {
      {"nul-string.bplist", "xml1", "a string holds U+0000 (NUL), which XML cannot hold"},
      {"nul-key.bplist", "xml1", "a key holds U+0000 (NUL)"},
      {"control-string.bplist", "xml1", "a string holds U+0001 (a control character)"},
      {"control-key.bplist", "xml1", "a key holds U+001F"},
      {"uid.bplist", "xml1", "a UID (3), a reference of an archive, which XML cannot hold"},
      {"fraction.bplist", "xml1", "whole seconds of the years 1 to 9999"},
      {"year-10000.bplist", "xml1", "whole seconds of the years 1 to 9999"},
      {"year-0.bplist", "xml1", "whole seconds of the years 1 to 9999"},
      {"nan-date.bplist", "xml1", "a date of nan seconds"},
      {"bad-utf8.xml", "binary1", "not valid UTF-8 text (at byte 57)"},
      {"control.xml", "binary1", "a character XML does not allow (U+0001)"},
      {"control-ref.xml", "binary1", "a character reference XML does not allow: &#1;"},
      {"unknown-entity.xml", "binary1", "an unknown entity &nbsp;"},
      {"missing-value.xml", "binary1", "a key without a value"},
  };
  const std::vector<std::string> files = Files();
  for (const Case& c : cases) {
    const std::string before = ReadFile(Path(c.file));
    const platform::RunResult run = Plutil(c.form, c.file);
    EXPECT_EQ(run.exitCode, 1) << c.file;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.file << ": " << run.output;
    EXPECT_EQ(ReadFile(Path(c.file)), before) << c.file;
    // The refused XML files are no property lists to plistlib either.
    if (std::string(c.form) == "binary1") {
      // The binary cases are left out because plistlib does read some of them, such as uid.bplist.
      EXPECT_EQ(Plistlib(c.file), "") << c.file;
    }
  }
  // A temporary file left behind by a refused conversion would raise the count.
  EXPECT_EQ(Files().size(), files.size());
}

}  // namespace
