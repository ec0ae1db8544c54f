/*
 * Exercises the replaceable desktop behind message boxes, dialogs, the clipboard and file
 * launching. MsgBox, CurrentDesktop and CurrentClipboard answer from whichever desktop is
 * installed; constructing a RecordingDesktop installs it and destroying it uninstalls it, so the
 * tests use plain scopes to switch. With none installed, a HeadlessDesktop answers. The launch
 * tests instead run the default handler for real, against a script placed on a PATH that holds
 * nothing else.
 */
#include "platform/core/Desktop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/core/Color.h"
#include "support/RecordingDesktop.h"

namespace {

using namespace platform;
using quorvel_test::ReadBytes;
using coretest::ScopedEnv;
using quorvel_test::TempFolder;
using coretest::WriteScript;
namespace fs = std::filesystem;

TEST(CoreMsgBox, DefaultWritesTheTextToStandardError) {
  ::testing::internal::CaptureStderr();
  MsgBox("Failed to get a movie picture!");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to get a movie picture!\n");
}

TEST(CoreDesktop, AnInstalledDesktopReceivesTheExactText) {
  {
    // Construction alone installs it, so both messages below land in its list and not on standard
    // error. The empty text must still be recorded as an entry.
    quorvel_test::RecordingDesktop desktop;
    MsgBox("Type Mismatch: PicsWidth is a integer");
    MsgBox("");
    EXPECT_EQ(desktop.messages, (std::vector<std::string>{"Type Mismatch: PicsWidth is a integer", ""}));
  }
  // Its end gives the headless desktop back.
  ::testing::internal::CaptureStderr();
  MsgBox("back");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "back\n");
}

TEST(CoreDesktop, TheNewestGuardStillAliveAnswersWhateverOrderTheyEndIn) {
  auto outer = std::make_unique<quorvel_test::RecordingDesktop>();
  auto inner = std::make_unique<quorvel_test::RecordingDesktop>();
  MsgBox("one");
  // Ending the older guard must neither uninstall the newer one nor leave a pointer to the
  // destroyed object behind, so "two" still reaches inner.
  outer.reset();  // ends first, out of order
  MsgBox("two");
  EXPECT_EQ(inner->messages, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(&CurrentDesktop(), inner.get());
  inner.reset();
  // With both guards gone the built-in desktop answers again; outer, already destroyed, must not
  // come back.
  EXPECT_NE(dynamic_cast<HeadlessDesktop*>(&CurrentDesktop()), nullptr);
}

TEST(CoreDesktop, HeadlessDialogsAnswerAsCancelled) {
  HeadlessDesktop headless;
  Color colour = RGB(1, 2, 3);
  EXPECT_EQ(headless.ChooseFileToOpen("video/quicktime"), nullptr);
  EXPECT_FALSE(headless.ChooseColor(colour, "Select a Color"));
  // A cancelled dialog leaves the caller's colour as it was passed in.
  EXPECT_EQ(colour, RGB(1, 2, 3));
  EXPECT_TRUE(headless.FontFamilies().empty());
}

TEST(CoreClipboard, EachDesktopHasItsOwn) {
  CurrentClipboard().SetText("first");
  EXPECT_EQ(CurrentClipboard().Text(), "first");
  {
    quorvel_test::RecordingDesktop desktop;
    // The new desktop brings an empty clipboard, so "first" is hidden for this scope but not lost.
    EXPECT_EQ(CurrentClipboard().Text(), "");
    CurrentClipboard().SetText("second");
    EXPECT_EQ(desktop.TheClipboard().Text(), "second");
  }
  EXPECT_EQ(CurrentClipboard().Text(), "first");
}

TEST(CoreApplicationName, DefaultsToQuorvel) {
  EXPECT_EQ(ApplicationName(), "Quorvel");
  SetApplicationName("Other");
  EXPECT_EQ(ApplicationName(), "Other");
  // The name outlives the test, so the default is put back for tests that run later in the same
  // process.
  SetApplicationName("Quorvel");
}

// The default launch handler with a stand-in xdg-open on PATH.
class CoreDefaultLaunch : public ::testing::Test {
 protected:
  // Only the stand-in can be found: a real xdg-open must never start from a test.
  CoreDefaultLaunch() : path_("PATH", dir_.Path().string()) {}
  // Must stay declared before path_, whose initialiser reads dir_.Path(). Destruction runs in
  // reverse, so PATH is restored before the folder is removed.
  TempFolder dir_;
  ScopedEnv path_;
};

TEST_F(CoreDefaultLaunch, RunsXdgOpenWithTheFileAndDoesNotWaitForTheApplication) {
  const fs::path fifo = dir_ / "release";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Like a launcher, it leaves an "application" running that holds its output, then ends.
  WriteScript(dir_ / "xdg-open",
              "PATH=/usr/bin:/bin\n"
              "printf '%s' \"$1\" > \"" + (dir_ / "opened").string() + "\"\n" +
                  "( timeout 60 sh -c 'read x < \"$0\"' \"" + fifo.string() + "\"; touch \"" +
                  (dir_ / "application-ended").string() + "\" ) &\n" + "exit 0\n");
  // Space, dollar, semicolon and quotes would be split or expanded if the path went through a
  // shell command line; the script must receive it as one unchanged argument.
  const fs::path sheet = dir_ / "My Movie $1; 'x'.png";

  EXPECT_TRUE(LaunchFile(sheet));
  EXPECT_EQ(ReadBytes(dir_ / "opened"), sheet.string());
  // The background part is still blocked reading the FIFO. Had LaunchFile waited for the inherited
  // output to close, the 60-second timeout would have ended it and this marker would exist.
  EXPECT_FALSE(fs::exists(dir_ / "application-ended"));

  // Let the stand-in application end, and wait for it before the folder goes.
  const int fd = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // The newline completes the script's `read`, after which it creates the marker polled for below.
  ASSERT_EQ(::write(fd, "\n", 1), 1);
  ::close(fd);
  while (!fs::exists(dir_ / "application-ended")) ::usleep(10000);
}

TEST_F(CoreDefaultLaunch, FailsWhenXdgOpenFailsOrIsMissing) {
  EXPECT_FALSE(LaunchFile(dir_ / "sheet.png"));  // no xdg-open on this PATH
  // Now the program is found and starts, but its non-zero exit status must count as a failed
  // launch.
  WriteScript(dir_ / "xdg-open", "exit 4\n");
  EXPECT_FALSE(LaunchFile(dir_ / "sheet.png"));
}

}  // namespace
