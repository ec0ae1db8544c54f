#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "store/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class PlutilTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    testsupport::UseBuiltTools();
  }
  platform::RunResult Plutil(const std::vector<std::string>& arguments) {
    return platform::RunProgram("plutil", arguments);
  }
  // What plistlib reads from the file, as one line.
  std::string Plistlib(const std::filesystem::path& file) {
    const platform::RunResult run = testsupport::Python(
        "import plistlib, sys\n"
        "print(repr(plistlib.load(open(sys.argv[1], 'rb'))))\n",
        {file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.output;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }
};

TEST_F(PlutilTest, ConvertsInPlaceBothWays) {
  const platform::RunResult made = testsupport::Python(
      "import datetime, plistlib, sys\n"
      "d = {'s': 'a <b> & c', 'i': -5, 'big': 2**40, 'r': 0.25, 't': True, 'f': False,\n"
      "     'when': datetime.datetime(2009, 3, 5, 7, 8, 9), 'data': bytes(range(200)),\n"
      "     'empty': {}, 'list': [1, [], {'k': 'v'}], '': 'empty key'}\n"
      "open(sys.argv[1], 'wb').write(plistlib.dumps(d, sort_keys=False))\n",
      {Path("p.plist").string()});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string expected = Plistlib(Path("p.plist"));

  const platform::RunResult toBinary = Plutil({"-convert", "binary1", Path("p.plist").string()});
  EXPECT_TRUE(toBinary.started);
  EXPECT_EQ(toBinary.exitCode, 0) << toBinary.output;
  EXPECT_EQ(ReadFile(Path("p.plist")).substr(0, 8), "bplist00");
  EXPECT_EQ(Plistlib(Path("p.plist")), expected);

  const platform::RunResult toXml = Plutil({"-convert", "xml1", Path("p.plist").string()});
  EXPECT_EQ(toXml.exitCode, 0) << toXml.output;
  const std::vector<std::string> lines = testsupport::Lines(ReadFile(Path("p.plist")));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_EQ(lines[3], "<dict>");
  EXPECT_EQ(Plistlib(Path("p.plist")), expected);

  EXPECT_EQ(Files(), std::vector<std::string>{"p.plist"});  // nothing left beside it
}

// The mode is kept whoever runs the tool (the superuser included), and a link at the name is
// followed: the file it points to is converted, the link stays.
TEST_F(PlutilTest, KeepsTheFilesModeAndFollowsALink) {
  const std::string xml = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict/></plist>\n";
  for (const mode_t mode : {0600, 0640, 0755}) {
    WriteFile(Path("p.plist"), xml);
    ASSERT_EQ(::chmod(Path("p.plist").c_str(), mode), 0);
    ASSERT_EQ(Plutil({"-convert", "binary1", Path("p.plist").string()}).exitCode, 0);
    EXPECT_EQ(ReadFile(Path("p.plist")).substr(0, 8), "bplist00");
    struct stat info {};
    ASSERT_EQ(::stat(Path("p.plist").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
  }
  std::filesystem::create_symlink("p.plist", Path("link.plist"));
  ASSERT_EQ(Plutil({"-convert", "xml1", Path("link.plist").string()}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.plist")));
  EXPECT_EQ(ReadFile(Path("p.plist")).substr(0, 5), "<?xml");
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(PlutilTest, FailsWithAMessageAndLeavesTheFileAlone) {
  WriteFile(Path("junk.plist"), "not a property list at all\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"-convert", "xml1", Path("junk.plist").string()}, "not a property list"},
      {{"-convert", "binary1", Path("missing.plist").string()}, "cannot open"},
      {{"-convert", "json", Path("junk.plist").string()}, "usage"},
      {{"-convert", "xml1"}, "usage"},
      {{}, "usage"},
  };
  for (const Case& c : cases) {
    const platform::RunResult run = Plutil(c.arguments);
    EXPECT_TRUE(run.started);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  EXPECT_EQ(ReadFile(Path("junk.plist")), "not a property list at all\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"junk.plist"});
}

// Binary files whose objects share children: each level an array that refers to the next level
// twice (or the same dict under many keys), so a few hundred bytes stand for 2^levels objects.
const char* const kSharedNodes =
    "import struct, sys\n"
    "def shared(levels, fan):\n"
    "    objects = [bytes([0xA0 | fan]) + struct.pack('>H', i + 1) * fan for i in range(levels)] + [b'\\x51x']\n"
    "    body, offsets = b'bplist00', []\n"
    "    for o in objects:\n"
    "        offsets.append(len(body)); body += o\n"
    "    table = len(body)\n"
    "    body += b''.join(struct.pack('>I', o) for o in offsets)\n"
    "    return body + b'\\0' * 6 + bytes([4, 2]) + struct.pack('>QQQ', len(objects), 0, table)\n"
    "cycle = b'bplist00\\xa1\\x00' + b'\\x08' + b'\\0' * 6 + bytes([1, 1]) + struct.pack('>QQQ', 1, 0, 10)\n"
    "for name, data in (('wide.plist', shared(40, 2)), ('flat.plist', shared(3, 14)),\n"
    "                   ('deep.plist', shared(1002, 1)), ('cycle.plist', cycle)):\n"
    "    open(sys.argv[1] + '/' + name, 'wb').write(data)\n";

TEST_F(PlutilTest, ConversionsBeyondItsBoundsFailAtOnceWithAMessage) {
  ASSERT_EQ(testsupport::Python(kSharedNodes, {dir_.string()}).exitCode, 0);
  // In XML a shared value is written once for every reference: 3 levels of 14 give 14^3
  // strings.
  const platform::RunResult flat = Plutil({"-convert", "xml1", Path("flat.plist").string()});
  EXPECT_EQ(flat.exitCode, 0) << flat.output;
  const std::string xml = ReadFile(Path("flat.plist"));
  std::size_t strings = 0;
  for (std::size_t at = xml.find("<string>x</string>"); at != std::string::npos; at = xml.find("<string>x</string>", at + 1)) {
    ++strings;
  }
  EXPECT_EQ(strings, 14u * 14u * 14u);

  // 2^40 strings cannot be written out in XML; the binary form keeps them shared.
  const std::string wide = ReadFile(Path("wide.plist"));
  const platform::RunResult wideXml = Plutil({"-convert", "xml1", Path("wide.plist").string()});
  EXPECT_EQ(wideXml.exitCode, 1);
  EXPECT_NE(wideXml.output.find("the converted file would exceed 67108864 bytes"), std::string::npos) << wideXml.output;
  EXPECT_EQ(ReadFile(Path("wide.plist")), wide);
  EXPECT_EQ(Plutil({"-convert", "binary1", Path("wide.plist").string()}).exitCode, 0);
  EXPECT_LT(ReadFile(Path("wide.plist")).size(), 2 * wide.size());

  struct Case {
    const char* file;
    std::string message;
  };
  for (const Case& c : {Case{"deep.plist", "nested more than 1000 levels deep"},
                        Case{"cycle.plist", "an object contains itself"}}) {
    const std::string before = ReadFile(Path(c.file));
    for (const char* form : {"xml1", "binary1"}) {
      const platform::RunResult run = Plutil({"-convert", form, Path(c.file).string()});
      EXPECT_NE(run.exitCode, 0) << c.file;
      EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    EXPECT_EQ(ReadFile(Path(c.file)), before);
  }

  // XML nested too deep, and a FIFO, which is refused without waiting for a writer.
  std::string deep = "<plist version=\"1.0\">\n";
  for (int i = 0; i < 1002; ++i) deep += "<array>\n";
  for (int i = 0; i < 1002; ++i) deep += "</array>\n";
  WriteFile(Path("deep.xml"), deep + "</plist>\n");
  const platform::RunResult deepXml = Plutil({"-convert", "binary1", Path("deep.xml").string()});
  EXPECT_NE(deepXml.output.find("nested more than 1000 levels deep"), std::string::npos) << deepXml.output;
  ASSERT_EQ(mkfifo(Path("fifo.plist").c_str(), 0600), 0);
  const platform::RunResult fifo = Plutil({"-convert", "xml1", Path("fifo.plist").string()});
  EXPECT_NE(fifo.output.find("not a regular file"), std::string::npos) << fifo.output;
}

// The bound is on the file written: 11 MB of data make 15 MB of XML, well within it (a graph
// of shared values that goes past it is refused above).
TEST_F(PlutilTest, TheSizeBoundIsTheConvertedFilesRealSize) {
  const platform::RunResult made = testsupport::Python(
      "import plistlib, sys\n"
      "data = bytes(range(256)) * ((11 << 20) // 256)\n"
      "open(sys.argv[1], 'wb').write(plistlib.dumps({'d': data}, fmt=plistlib.FMT_BINARY))\n",
      {Path("fits.plist").string()});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const platform::RunResult fits = Plutil({"-convert", "xml1", Path("fits.plist").string()});
  EXPECT_EQ(fits.exitCode, 0) << fits.output;
  const platform::RunResult check = testsupport::Python(
      "import plistlib, sys\n"
      "print(plistlib.load(open(sys.argv[1], 'rb'))['d'] == bytes(range(256)) * ((11 << 20) // 256))\n",
      {Path("fits.plist").string()});
  EXPECT_EQ(check.output, "True\n");
}

// A write that fails (the tool killed by the file size limit, for anyone; a folder that
// cannot be written, for anyone but the superuser) leaves the file as it was; a killed run's
// temporary is removed by the next run.
TEST_F(PlutilTest, AFailedWriteLeavesTheFileAsItWas) {
  std::string xml = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>a</key><data>";
  xml += std::string(40000, 'A') + "</data></dict></plist>\n";
  std::filesystem::create_directory(Path("locked"));
  const std::filesystem::path file = Path("locked") / "p.plist";
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(Path("locked"))) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  };

  WriteFile(file, xml);
  rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 8192;  // the binary form holds 30000 bytes of data
  ::setrlimit(RLIMIT_FSIZE, &small);
  const platform::RunResult killed = Plutil({"-convert", "binary1", file.string()});
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_NE(killed.exitCode, 0);
  EXPECT_EQ(ReadFile(file), xml);
  const std::vector<std::string> left = names();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].rfind(".p.plist.qvtmp-", 0), 0u) << left[0];

  ASSERT_EQ(Plutil({"-convert", "binary1", file.string()}).exitCode, 0);
  EXPECT_EQ(ReadFile(file).substr(0, 8), "bplist00");
  EXPECT_EQ(names(), std::vector<std::string>{"p.plist"});
  WriteFile(file, xml);

  if (geteuid() != 0) {  // the superuser writes into any folder
    std::filesystem::permissions(Path("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const platform::RunResult run = Plutil({"-convert", "binary1", file.string()});
    std::filesystem::permissions(Path("locked"), std::filesystem::perms::owner_all);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("cannot write"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(file), xml);
  }
}

}  // namespace
