/*
 * Runs real child processes to check how programs are started, fed arguments, captured, timed out
 * and looked up. RunProgram takes a program and an argument list and returns a RunResult, whose
 * `started` tells a program that never ran from one that ran and failed; exitCode is -1 in both
 * the unstarted and the killed case. Most tests use /bin/sh with small scripts, while the lookup
 * tests change PATH for their scope through ScopedEnv.
 */
#include "platform/core/Runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace {

using namespace platform;
using coretest::ScopedEnv;
using quorvel_test::TempFolder;
using coretest::WriteScript;

// Prints each argument on its own line, exactly as received.
const std::vector<std::string> kPrintArguments{"-c", "printf '%s\\n' \"$@\"", "sh"};

// Takes head by value, so the shared kPrintArguments is copied and never grows between calls.
std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(CoreRunProgram, PassesEveryArgumentUnchanged) {
  const std::vector<std::string> arguments{
      "two words", "\"quoted\"", "'single'", "$HOME", "a;b", "`id`", "*", "", " lead", "back\\slash", "\xC3\xA4"};
  // After `-c script`, the shell takes the next argument, "sh", as $0. The tested arguments
  // therefore start at $1, where "$@" prints them all, the empty one included.
  const RunResult result = RunProgram("/bin/sh", With(kPrintArguments, arguments));
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 0);
  std::string expected;
  for (const auto& a : arguments) expected += a + "\n";
  EXPECT_EQ(result.output, expected);
}

TEST(CoreRunProgram, ReportsExitCodesAndCapturesBothOutputs) {
  RunResult result = RunProgram("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 3);
  // Both outputs arrive in one string in the order they were written.
  EXPECT_EQ(result.output, "out\nerr\n");

  result = RunProgram("/bin/sh", {"-c", "kill -9 $$"});
  EXPECT_TRUE(result.started);
  // Death by a signal has no exit code, so it reads as -1 while `started` stays true.
  EXPECT_EQ(result.exitCode, -1);

  // Standard input is empty, so a program that reads it ends.
  result = RunProgram("/bin/sh", {"-c", "cat; echo done"});
  EXPECT_EQ(result.output, "done\n");

  // More output than a pipe holds.
  result = RunProgram("/bin/sh", {"-c", "head -c 300000 /dev/zero"});
  EXPECT_EQ(result.exitCode, 0);
  // A Linux pipe holds 64 KiB by default. Waiting for the exit before reading would hang, as the
  // child would block on a full pipe.
  EXPECT_EQ(result.output.size(), 300000u);
}

TEST(CoreRunProgram, AProgramPastItsTimeLimitIsKilledAndReported) {
  // `exec` makes sleep take over the shell's process, so the kill hits sleep itself and no
  // grandchild keeps the output open.
  RunResult result = RunProgram("/bin/sh", {"-c", "echo started; exec sleep 600"}, std::chrono::milliseconds(300));
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.exitCode, -1);
  // Output written before the kill is kept.
  EXPECT_EQ(result.output, "started\n");

  result = RunProgram("/bin/sh", {"-c", "echo done; exit 4"}, std::chrono::seconds(60));
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.output, "done\n");
}

TEST(CoreRunProgram, MissingOrUnrunnableProgramsDoNotStart) {
  TempFolder dir;
  // Written without execute permission, so it is tried below both by full path and by bare name
  // through PATH.
  quorvel_test::WriteBytes(dir / "not-executable", "#!/bin/sh\necho hi\n");
  ScopedEnv path("PATH", dir.Path().string());
  for (const std::string& program : {std::string("/nonexistent/program"), std::string("quorvel-no-such-program"),
                                     (dir / "not-executable").string(), std::string("not-executable"),
                                     dir.Path().string(), std::string("")}) {
    const RunResult result = RunProgram(program, {});
    EXPECT_FALSE(result.started) << program;
    EXPECT_EQ(result.exitCode, -1) << program;
    EXPECT_EQ(result.output, "") << program;
  }
}

TEST(CoreRunProgram, FindsBareNamesBesideTheExecutableBeforePath) {
  TempFolder dir;
  // Same name as the probe beside the test executable, but this one prints "path"; the first word
  // of the output tells which was run.
  WriteScript(dir / "quorvel-core-beside-probe", "echo path \"$@\"\n");
  WriteScript(dir / "quorvel-core-path-probe", "echo path \"$@\"\n");
  const char* oldPath = std::getenv("PATH");
  ScopedEnv path("PATH", dir.Path().string() + ":" + (oldPath != nullptr ? oldPath : ""));

  RunResult result = RunProgram("quorvel-core-path-probe", {"a b"});
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.output, "path a b\n");

  // The build copies a probe of the same name beside the test executables.
  result = RunProgram("quorvel-core-beside-probe", {"a b"});
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.output, "beside a b\n");
}

TEST(CoreRunProgram, WorksFromSeveralThreadsAtOnce) {
  constexpr int kThreads = 6;
  // Sized before the threads start: each writes just its own element, and the vector never
  // reallocates under them.
  std::vector<RunResult> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &results] {
      results[static_cast<std::size_t>(i)] = RunProgram("/bin/sh", With(kPrintArguments, {"thread", std::to_string(i)}));
    });
  }
  // Joining comes first, as the results may be read only once the writers have ended.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[static_cast<std::size_t>(i)].output, "thread\n" + std::to_string(i) + "\n");
  }
}

TEST(CoreRunProgramUncaptured, ReturnsTheExitCodeWithoutOutput) {
  const RunResult result = RunProgram("/bin/sh", {"-c", "exit 7"});
  EXPECT_EQ(result.exitCode, 7);
  const RunResult uncaptured = RunProgramUncaptured("/bin/sh", {"-c", "echo to-stderr; exit 5"});
  EXPECT_TRUE(uncaptured.started);
  EXPECT_EQ(uncaptured.exitCode, 5);
  // The script does print a line, but an uncaptured run leaves `output` empty.
  EXPECT_EQ(uncaptured.output, "");
}

}  // namespace
