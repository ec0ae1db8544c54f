/*
 * Checks that a file is replaced whole or not at all. New bytes go to a temporary beside the
 * target, and Commit puts them under the final name; ReplaceFile does this in one call, while
 * FileReplacement::Begin, Write and Commit expose the steps. LinkAtTarget decides whether a
 * symbolic link at the name is itself replaced or its file is. Folder listings after each
 * operation show that no temporary stays behind, and a killed process provides the case where one
 * does.
 */
#include "platform/core/FileReplacement.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using namespace platform;
using coretest::Entries;
using coretest::ReadFile;
using coretest::TempDir;
using coretest::WriteFile;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// Uses lstat, so a link would report its own mode and not that of its file. The mask drops the
// file type and keeps the permission, set-id and sticky bits.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Adds to each call the rule that the error text is empty exactly when the replacement succeeded,
// so the tests need not repeat it.
bool Replace(const fs::path& target, const std::string& bytes, LinkAtTarget links, std::string* why = nullptr) {
  std::string error;
  const bool ok = ReplaceFile(target, bytes, links, error);
  EXPECT_EQ(ok, error.empty()) << error;
  if (why) *why = error;
  return ok;
}

TEST(CoreFileReplacement, ALinkAtTheNameIsReplacedOrFollowedAsAsked) {
  for (const LinkAtTarget links : {LinkAtTarget::kReplace, LinkAtTarget::kFollow}) {
    const bool follow = links == LinkAtTarget::kFollow;
    TempDir dir;
    fs::create_directory(dir / "movies");
    WriteFile(dir / "victim.txt", "precious");
    // A relative link resolves from the folder that holds it, so "../victim.txt" names the file
    // beside "movies", not one inside it.
    fs::create_symlink("../victim.txt", dir / "movies" / "clip.png");

    ASSERT_TRUE(Replace(dir / "movies" / "clip.png", "sheet", links));
    EXPECT_EQ(fs::is_symlink(dir / "movies" / "clip.png"), follow);
    EXPECT_EQ(ReadFile(dir / "movies" / "clip.png"), "sheet");
    // Following writes through to the linked file; replacing swaps the link for a regular file and
    // must leave the linked file's bytes alone.
    EXPECT_EQ(ReadFile(dir / "victim.txt"), follow ? "sheet" : "precious");
    EXPECT_EQ(Entries(dir / "movies"), (Names{"clip.png"}));
    EXPECT_EQ(Entries(dir.path()), (Names{"movies", "victim.txt"}));
  }
}

TEST(CoreFileReplacement, ALinkThatPointsNowhereIsReplacedOrItsFileMade) {
  TempDir dir;
  fs::create_symlink("gone.txt", dir / "link.txt");
  // Following a dangling link creates the missing file it names and keeps the link.
  ASSERT_TRUE(Replace(dir / "link.txt", "followed", LinkAtTarget::kFollow));
  EXPECT_EQ(ReadFile(dir / "gone.txt"), "followed");
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));

  fs::create_symlink("nowhere.txt", dir / "other.txt");
  ASSERT_TRUE(Replace(dir / "other.txt", "replaced", LinkAtTarget::kReplace));
  EXPECT_FALSE(fs::is_symlink(dir / "other.txt"));
  EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
}

TEST(CoreFileReplacement, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
  // 0444 has no write bit: for an ordinary user, a replacement that opened the old file for
  // writing would fail here.
  for (const mode_t mode : {0600, 0640, 0755, 0444}) {
    for (const LinkAtTarget links : {LinkAtTarget::kReplace, LinkAtTarget::kFollow}) {
      TempDir dir;
      WriteFile(dir / "file", "old");
      ASSERT_EQ(::chmod((dir / "file").c_str(), mode), 0);
      ASSERT_TRUE(Replace(dir / "file", "new", links));
      EXPECT_EQ(ReadFile(dir / "file"), "new");
      EXPECT_EQ(ModeOf(dir / "file"), mode) << std::oct << mode;
    }
  }
  TempDir dir;
  for (const mode_t mask : {022, 077, 027}) {
    const fs::path fresh = dir / ("fresh" + std::to_string(mask));
    const mode_t old = ::umask(mask);
    // With mask 027, for example, 0666 & ~027 gives 0640; 022 gives 0644 and 077 gives 0600.
    EXPECT_EQ(NewFileMode(), 0666u & ~mask);
    // The result is kept and asserted after the umask is restored, because a failing ASSERT
    // returns at once and would leave the changed mask to later tests.
    const bool made = Replace(fresh, "x", LinkAtTarget::kReplace);
    ::umask(old);
    ASSERT_TRUE(made);
    EXPECT_EQ(ModeOf(fresh), 0666 & ~mask) << std::oct << mask;
  }
}

TEST(CoreFileReplacement, RefusesFoldersFifosAndDevicesWithAReason) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Followed, this link leads to a device, which must be refused and not written to or replaced.
  fs::create_symlink("/dev/null", dir / "null");
  struct Case {
    fs::path target;
    LinkAtTarget links;
    std::string reason;
  };
  const std::vector<Case> cases{
      {dir / "folder", LinkAtTarget::kReplace, "a folder has that name"},
      {dir / "folder", LinkAtTarget::kFollow, "a folder has that name"},
      {dir / "fifo", LinkAtTarget::kReplace, "a device, FIFO or socket has that name"},
      {dir / "null", LinkAtTarget::kFollow, "a device, FIFO or socket has that name"},
      {dir / "missing" / "file", LinkAtTarget::kReplace, "No such file or directory"},
      {"", LinkAtTarget::kReplace, "no file name"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(Replace(c.target, "x", c.links, &why)) << c.target;
    EXPECT_EQ(why, c.reason) << c.target;
  }
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  // Exact listing: the refusals left no temporary and did not create "missing".
  EXPECT_EQ(Entries(dir.path()), (Names{"fifo", "folder", "null"}));
}

TEST(CoreFileReplacement, AFailedWriteOrADiscardLeavesTheTargetAsItWas) {
  TempDir dir;
  const fs::path target = dir / "data.bin";
  WriteFile(target, "old");
  {
    std::string error;
    // Never committed: leaving this scope destroys the replacement, which must delete its
    // temporary and leave the target alone.
    auto replacement = FileReplacement::Begin(target, LinkAtTarget::kReplace, error);
    ASSERT_NE(replacement, nullptr) << error;
    EXPECT_EQ(replacement->TemporaryPath().parent_path(), dir.path());
    EXPECT_TRUE(replacement->Write("half"));
    EXPECT_EQ(ReadFile(target), "old");
  }
  EXPECT_EQ(Entries(dir.path()), (Names{"data.bin"}));

  // A full disk, by the file size limit.
  rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
  // EFBIG, which the code can report.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Lowers just the soft limit; an unprivileged process could not raise a lowered hard limit
  // again.
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::string why;
  // 1,048,576 bytes against a limit of 4,096, so the write must fail partway. The checks wait
  // until the limit and handler are restored.
  const bool written = Replace(target, std::string(1 << 20, 'y'), LinkAtTarget::kReplace, &why);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(why, "File too large");
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Entries(dir.path()), (Names{"data.bin"}));
}

// A writer killed partway leaves its temporary and no file of the final name; the next
// replacement of the same file removes the leftover, but never one that a live writer holds.
TEST(CoreFileReplacement, AKilledWritersTemporaryIsRemovedNextTime) {
  TempDir dir;
  const fs::path target = dir / "clip.bmp";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    auto replacement = FileReplacement::Begin(target, LinkAtTarget::kReplace, error);
    // SIGKILL follows directly, so no destructor runs in the child and its temporary stays on disk
    // as after a crash.
    if (replacement) replacement->Write(std::string(100000, 'p'));
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const Names left = Entries(dir.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".clip.bmp.qvtmp-", 0), 0u) << left[0];
  // The last six characters vary from run to run, so just the length is compared: 9 for
  // ".clip.bmp", 7 for ".qvtmp-" and 6 more make 22.
  EXPECT_EQ(left[0].size(), std::string(".clip.bmp.qvtmp-XXXXXX").size());
  EXPECT_FALSE(fs::exists(target));

  // Another file's leftovers and a live writer's temporary stay.
  WriteFile(dir / ".other.bmp.qvtmp-abcdef", "other");
  std::string error;
  auto live = FileReplacement::Begin(dir / "clip.bmp", LinkAtTarget::kReplace, error);
  ASSERT_NE(live, nullptr) << error;
  EXPECT_EQ(Entries(dir.path()).size(), 2u);  // the dead writer's leftover is gone already
  // The sole temporary of this target belongs to the live replacement, so nothing counts as stale.
  EXPECT_EQ(RemoveStaleTemporaries(target, LinkAtTarget::kReplace), 0);
  EXPECT_TRUE(fs::exists(live->TemporaryPath()));

  EXPECT_TRUE(live->Write("sheet"));
  ASSERT_TRUE(live->Commit(error)) << error;
  EXPECT_EQ(ReadFile(target), "sheet");
  EXPECT_EQ(Entries(dir.path()), (Names{".other.bmp.qvtmp-abcdef", "clip.bmp"}));
  // The same call with the matching name does remove the other file's leftover, since no writer
  // holds it.
  EXPECT_EQ(RemoveStaleTemporaries(dir / "other.bmp", LinkAtTarget::kReplace), 1);
  EXPECT_EQ(Entries(dir.path()), (Names{"clip.bmp"}));
}

TEST(CoreFileReplacement, StaleTemporariesOfALinkedFileAreFoundBesideTheFileItNames) {
  TempDir dir;
  fs::create_directory(dir / "dotfiles");
  WriteFile(dir / "dotfiles" / "prefs", "real");
  WriteFile(dir / "dotfiles" / ".prefs.qvtmp-123456", "left over");
  fs::create_symlink("dotfiles/prefs", dir / "prefs");
  // Without following, the search covers the folder of the link, where there is no leftover;
  // following moves it to "dotfiles".
  EXPECT_EQ(RemoveStaleTemporaries(dir / "prefs", LinkAtTarget::kReplace), 0);
  EXPECT_EQ(RemoveStaleTemporaries(dir / "prefs", LinkAtTarget::kFollow), 1);
  EXPECT_EQ(Entries(dir / "dotfiles"), (Names{"prefs"}));
}

TEST(CoreFileReplacement, AVeryLongNameStillGetsATemporary) {
  TempDir dir;
  // The name has 254 characters, near the usual Linux limit of 255. The normal pattern would add
  // 14 more and reach 268, so the temporary's name has to be shortened.
  const fs::path target = dir / (std::string(250, 'n') + ".png");
  ASSERT_TRUE(Replace(target, "x", LinkAtTarget::kReplace));
  EXPECT_EQ(ReadFile(target), "x");
  EXPECT_EQ(Entries(dir.path()).size(), 1u);
}

}  // namespace
