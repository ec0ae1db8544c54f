/*
 * Checks line-based text input and output that becomes visible only as a whole. TextInputStream
 * splits on any line ending and opens nothing but regular files within a size limit.
 * TextOutputStream collects a new version that takes the target's name at Close; dropped before
 * that, or failing partway, it leaves the old file and no temporary. WriteFileAtomically gives the
 * same guarantee in one call. A lowered file-size limit provokes the write failures.
 */
#include "platform/core/TextStream.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using namespace platform;
using coretest::Entries;
using quorvel_test::ReadBytes;
using quorvel_test::TempFolder;
using quorvel_test::WriteBytes;
using Lines = std::vector<std::string>;

// Reads until Eof, then checks that a further ReadLine gives an empty string and does not fail.
Lines ReadLines(const std::filesystem::path& path) {
  auto in = TextInputStream::Open(path);
  // An ASSERT needs a void function, so a failed open throws; the test then fails without touching
  // a null stream.
  if (!in) throw std::runtime_error("cannot open");
  Lines lines;
  while (!in->Eof()) lines.push_back(in->ReadLine());
  EXPECT_EQ(in->ReadLine(), "");
  return lines;
}

TEST(CoreTextInputStream, AcceptsEveryLineEnding) {
  struct Case {
    const char* name;
    std::string contents;
    Lines expected;
  };
  // In the "mixed" case \r\n counts as one ending after "a", the next \r closes an empty line, \n
  // ends "b", the second \n closes another empty line, \r ends "c", and "d" needs no ending. An
  // ending at the very end adds no extra empty line.
  const std::vector<Case> cases{
      {"LF", "a\nb\n", {"a", "b"}},
      {"CRLF", "a\r\nb\r\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"mixed", "a\r\n\rb\n\nc\rd", {"a", "", "b", "", "c", "d"}},
      {"LF then CR is two endings", "a\n\rb", {"a", "", "b"}},
      {"final line without ending", "<dict>\n\t<key>A</key>", {"<dict>", "\t<key>A</key>"}},
      {"empty file", "", {}},
      {"one empty line", "\n", {""}},
      {"byte-order mark", "\xEF\xBB\xBFx\ny", {"x", "y"}},
      {"UTF-8 text", "\xC3\xA4\xE2\x82\xAC\r\n", {"\xC3\xA4\xE2\x82\xAC"}},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    WriteBytes(dir / "in.txt", c.contents);
    EXPECT_EQ(ReadLines(dir / "in.txt"), c.expected) << c.name;
  }
}

TEST(CoreTextInputStream, ReadAllGivesTheRestAndMissingFilesGiveNone) {
  TempFolder dir;
  WriteBytes(dir / "in.txt", "first\r\nsecond\rthird\n");
  auto in = TextInputStream::Open(dir / "in.txt");
  ASSERT_NE(in, nullptr);
  EXPECT_FALSE(in->Eof());
  EXPECT_EQ(in->ReadLine(), "first");
  // ReadLine consumed both \r and \n, so the rest starts at "second". ReadAll returns its endings
  // unconverted.
  EXPECT_EQ(in->ReadAll(), "second\rthird\n");
  EXPECT_TRUE(in->Eof());

  EXPECT_EQ(TextInputStream::Open(dir / "missing.txt"), nullptr);
  EXPECT_EQ(TextInputStream::Open(dir.Path()), nullptr);
  EXPECT_EQ(TextInputStream::Open(""), nullptr);
}

TEST(CoreTextInputStream, OnlyRegularFilesWithinTheSizeAreOpened) {
  TempFolder dir;
  // A FIFO without a writer would block a plain open; a device would never end.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(TextInputStream::Open(dir / "fifo"), nullptr);
  EXPECT_EQ(TextInputStream::Open("/dev/zero"), nullptr);
  WriteBytes(dir / "ten.txt", "0123456789");
  // The limit is inclusive: ten bytes are refused at 9 and accepted at 10.
  EXPECT_EQ(TextInputStream::Open(dir / "ten.txt", 9), nullptr);
  auto in = TextInputStream::Open(dir / "ten.txt", 10);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->ReadAll(), "0123456789");
}

TEST(CoreTextOutputStream, ReplacesTheTargetOnlyWhenClosed) {
  TempFolder dir;
  const auto target = dir / "prefs.plist";
  WriteBytes(target, "old contents\n");

  auto out = TextOutputStream::Create(target);
  ASSERT_NE(out, nullptr);
  out->WriteLine("<plist>");
  out->Write("\t<dict/>");
  // Write adds no ending, so this empty WriteLine just finishes the line begun above.
  out->WriteLine("");
  EXPECT_EQ(ReadBytes(target), "old contents\n");  // nothing visible before Close
  EXPECT_TRUE(out->Close());
  EXPECT_EQ(ReadBytes(target), "<plist>\n\t<dict/>\n");
  EXPECT_EQ(Entries(dir.Path()), (Lines{"prefs.plist"}));

  // A closed stream ignores writes and keeps reporting its result.
  out->WriteLine("late");
  // Closing again repeats the first result, and the late line must not reach the file.
  EXPECT_TRUE(out->Close());
  EXPECT_EQ(ReadBytes(target), "<plist>\n\t<dict/>\n");
}

TEST(CoreTextOutputStream, DestroyedWithoutCloseLeavesTheOldFile) {
  TempFolder dir;
  const auto target = dir / "prefs.plist";
  WriteBytes(target, "old contents\n");
  {
    auto out = TextOutputStream::Create(target);
    ASSERT_NE(out, nullptr);
    out->WriteLine("half of the new");
  }
  EXPECT_EQ(ReadBytes(target), "old contents\n");
  EXPECT_EQ(Entries(dir.Path()), (Lines{"prefs.plist"}));

  {
    auto out = TextOutputStream::Create(dir / "new.txt");
    ASSERT_NE(out, nullptr);
    out->WriteLine("never closed");
  }
  // For a target that never existed, an abandoned stream leaves neither the file nor a temporary.
  EXPECT_EQ(Entries(dir.Path()), (Lines{"prefs.plist"}));
}

TEST(CoreTextOutputStream, FolderVanishingBeforeCloseReportsFailure) {
  TempFolder dir;
  const auto folder = dir / "sub";
  std::filesystem::create_directory(folder);
  auto out = TextOutputStream::Create(folder / "file.txt");
  ASSERT_NE(out, nullptr);
  out->WriteLine("text");
  std::filesystem::remove_all(folder);
  // Opening succeeded while the folder was there, so the loss can first be reported by Close,
  // which must not recreate the folder.
  EXPECT_FALSE(out->Close());
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// Writes past a file-size limit fail with EFBIG, like a full disk, even for root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // Ignored before the limit drops, since the signal's default action would end the test process
    // instead of failing the write.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    // The hard limit stays as it was, which lets the destructor raise the soft one again.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  // A second copy would restore the limit and handler twice.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_{};
};

TEST(CoreTextOutputStream, AFailedWriteLeavesTheTargetUntouched) {
  TempFolder dir;
  const auto target = dir / "prefs.plist";
  WriteBytes(target, "old contents\n");
  const std::string big(256 * 1024, 'x');
  // Starts as true, so the check below passes only if Close really returned false.
  bool closed = true;
  {
    // Declared before the stream and so destroyed after it: the stream's cleanup also runs under
    // the limit. The scope ends before the checks, so test output is not limited.
    FileSizeLimit limit(4096);
    auto out = TextOutputStream::Create(target);
    ASSERT_NE(out, nullptr);
    // 262,144 characters against 4,096 bytes. WriteLine returns nothing that is checked here; the
    // failure has to surface in Close.
    out->WriteLine(big);
    closed = out->Close();
  }
  EXPECT_FALSE(closed);
  EXPECT_EQ(ReadBytes(target), "old contents\n");
  EXPECT_EQ(Entries(dir.Path()), (Lines{"prefs.plist"}));
}

TEST(CoreWriteFileAtomically, WritesWholeOrNotAtAll) {
  TempFolder dir;
  const auto target = dir / "data.bin";
  // Six bytes with a NUL as the second, so the explicit length is needed; \r\n must also come
  // through unconverted.
  const std::string bytes("a\0b\r\nc", 6);
  EXPECT_TRUE(WriteFileAtomically(target, bytes));
  EXPECT_EQ(ReadBytes(target), bytes);

  bool written = true;
  {
    FileSizeLimit limit(4096);
    written = WriteFileAtomically(target, std::string(1 << 20, 'y'));
  }
  EXPECT_FALSE(written);
  // The earlier six bytes must survive the failed write of 1,048,576.
  EXPECT_EQ(ReadBytes(target), bytes);
  EXPECT_EQ(Entries(dir.Path()), (Lines{"data.bin"}));

  EXPECT_FALSE(WriteFileAtomically(dir / "missing" / "data.bin", bytes));
}

TEST(CoreTextOutputStream, RefusesTargetsThatAreNoRegularFile) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(TextOutputStream::Create(dir / "folder"), nullptr);
  EXPECT_EQ(TextOutputStream::Create(dir / "fifo"), nullptr);
  EXPECT_FALSE(WriteFileAtomically(dir / "fifo", "x"));
  EXPECT_EQ(TextOutputStream::Create(dir / "missing" / "file.txt"), nullptr);
  // The FIFO is still a FIFO: refusing means it was neither replaced by a file nor removed.
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
  EXPECT_EQ(Entries(dir.Path()), (Lines{"fifo", "folder"}));
}

TEST(CoreTextOutputStream, KeepsPermissionsAndFollowsSymbolicLinks) {
  TempFolder dir;
  const auto real = dir / "real.plist";
  WriteBytes(real, "old");
  std::filesystem::permissions(real, std::filesystem::perms(0640));
  std::filesystem::create_symlink("real.plist", dir / "link.plist");

  EXPECT_TRUE(WriteFileAtomically(dir / "link.plist", "new"));
  // Here a link is followed: it stays in place and the file it names gets the new bytes, with its
  // 0640 mode kept.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.plist"));
  EXPECT_EQ(ReadBytes(real), "new");
  EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));

  // A new file follows the umask: 0666 & ~027 is 0640. The old mask is put back before the checks.
  const mode_t oldMask = ::umask(027);
  const bool created = WriteFileAtomically(dir / "fresh.txt", "x");
  ::umask(oldMask);
  EXPECT_TRUE(created);
  EXPECT_EQ(std::filesystem::status(dir / "fresh.txt").permissions(), std::filesystem::perms(0640));
}

}  // namespace
