#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ProcessSupport.h"

namespace {

using quorvel_test::Process;
using quorvel_test::ReadLines;
using quorvel_test::TempFolder;
using quorvel_test::WaitForLine;

std::string Probe() {
  const char* build = std::getenv("QUORVEL_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/tests/quorvel_instance_probe";
}

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(runtime());
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
  }
  std::filesystem::path runtime() const { return temp.Path() / "runtime"; }
  std::filesystem::path log() const { return temp.Path() / "probe.log"; }
  std::map<std::string, std::string> Environment() const {
    return {{"XDG_RUNTIME_DIR", runtime().string()},
            {"QUORVEL_PROBE_LOG", log().string()},
            {"QT_QPA_PLATFORM", "offscreen"}};
  }
  std::filesystem::path Socket() const { return runtime() / ("quorvel-" + std::to_string(getuid())); }

  TempFolder temp;
};

TEST_F(InstanceTest, ASecondStartHandsItsFilesToTheRunningProgram) {
  Process first(Probe(), {(temp.Path() / "first.mov").string()}, Environment());
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(WaitForLine(log(), "window open"));

  Process second(Probe(), {(temp.Path() / "two.mov").string(), "relative name.avi"}, Environment());
  EXPECT_EQ(second.Wait(), 0);
  ASSERT_TRUE(WaitForLine(log(), "document " + std::filesystem::current_path().string() + "/relative name.avi"));

  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
  // The second start's own line may come before or after the first's documents.
  std::vector<std::string> lines = ReadLines(log());
  const auto handedOff = std::find(lines.begin(), lines.end(), "handed off");
  ASSERT_NE(handedOff, lines.end());
  lines.erase(handedOff);
  const std::vector<std::string> expected{
      "app open",
      "window open",
      "document " + (temp.Path() / "first.mov").string(),
      "document " + (temp.Path() / "two.mov").string(),
      "document " + std::filesystem::current_path().string() + "/relative name.avi",
      "window close",
      "app close"};
  EXPECT_EQ(lines, expected);
}

// Names that look like the toolkit's options, or are no UTF-8, reach the program as they are,
// at start and when a second start hands them over; the toolkit takes none of them.
TEST_F(InstanceTest, OptionLikeAndNonUtf8NamesAreDocuments) {
  const std::filesystem::path movies = temp.Path() / "movies";
  std::filesystem::create_directories(movies);
  for (const char* name : {"-style", "after.mov", "-reverse", "caf\xe9.mov"}) std::ofstream(movies / name) << "x";
  // Started in the movies' folder, so that the names are relative as a shell passes them.
  auto startIn = [&](const std::vector<std::string>& names) {
    std::vector<std::string> arguments{"-C", movies.string(), Probe()};
    arguments.insert(arguments.end(), names.begin(), names.end());
    return std::make_unique<Process>("/usr/bin/env", arguments, Environment());
  };
  auto first = startIn({"-style", "after.mov", "caf\xe9.mov", "--", "-missing"});
  ASSERT_TRUE(WaitForLine(log(), "window open"));
  auto second = startIn({"-reverse", "caf\xe9.mov"});
  EXPECT_EQ(second->Wait(), 0);
  ASSERT_TRUE(WaitForLine(log(), "document " + (movies / "caf\xe9.mov").string()));
  first->Signal(SIGTERM);
  EXPECT_EQ(first->Wait(), 0);

  std::vector<std::string> documents;
  for (const std::string& line : ReadLines(log())) {
    if (line.rfind("document ", 0) == 0) documents.push_back(line.substr(9));
  }
  const std::vector<std::string> expected{(movies / "-style").string(), (movies / "after.mov").string(),
                                          (movies / "caf\xe9.mov").string(), (movies / "-missing").string(),
                                          (movies / "-reverse").string(), (movies / "caf\xe9.mov").string()};
  EXPECT_EQ(documents, expected);
}

TEST_F(InstanceTest, QuitSignalsRunTheWholeClosePath) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(log());
    Process program(Probe(), {}, Environment());
    ASSERT_TRUE(WaitForLine(log(), "window open"));
    program.Signal(signal);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(ReadLines(log()),
              (std::vector<std::string>{"app open", "window open", "window close", "app close"}));
  }
}

TEST_F(InstanceTest, WithoutARuntimeFolderTheSocketLivesInAPrivateFolder) {
  std::map<std::string, std::string> environment = Environment();
  environment["XDG_RUNTIME_DIR"] = "";
  environment["TMPDIR"] = temp.Path().string();
  Process first(Probe(), {}, environment);
  ASSERT_TRUE(WaitForLine(log(), "window open"));
  const std::filesystem::path folder = temp.Path() / ("quorvel-" + std::to_string(getuid()));
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_TRUE(std::filesystem::is_socket(folder / ("quorvel-" + std::to_string(getuid()))));

  Process second(Probe(), {"/x/late.mpg"}, environment);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_TRUE(WaitForLine(log(), "document /x/late.mpg"));
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
}

TEST_F(InstanceTest, AStaleSocketIsTakenOver) {
  // A socket file that nobody listens on, as a crashed run leaves it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Socket().c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(Socket()));

  Process first(Probe(), {}, Environment());
  ASSERT_TRUE(WaitForLine(log(), "window open"));
  Process second(Probe(), {"/x/late.mpg"}, Environment());
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_TRUE(WaitForLine(log(), "document /x/late.mpg"));
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
}

std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// A start that hands its movie to a program that is quitting (a quit signal came while it was
// busy) is not told it was taken: the movie is opened, by the start itself once the quitting
// program has gone.
TEST_F(InstanceTest, AMovieHandedToAQuittingProgramIsStillOpened) {
  const std::filesystem::path hold = temp.Path() / "long.hold";
  Process first(Probe(), {hold.string()}, Environment());
  ASSERT_TRUE(WaitForLine(log(), "holding"));
  first.Signal(SIGTERM);
  Process second(Probe(), {"/x/late.mov"}, Environment());
  // The second start is connected and waits for an answer while the first is busy.
  ASSERT_TRUE(quorvel_test::WaitUntil([&] { return quorvel_test::PendingConnections(runtime()) == 1; }));
  std::ofstream(hold.string() + ".go") << "";
  EXPECT_EQ(first.Wait(), 0);
  ASSERT_TRUE(WaitForLine(log(), "document /x/late.mov")) << ::testing::PrintToString(ReadLines(log()));
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(), 0);
  const std::vector<std::string> lines = ReadLines(log());
  EXPECT_EQ(Count(lines, "app open"), 2u) << "the second start became the running program";
  EXPECT_EQ(Count(lines, "document /x/late.mov"), 1u);
  EXPECT_EQ(Count(lines, "handed off"), 0u);
}

// More starts at once than the socket's queue holds, while the program is busy: every start
// waits its turn, none takes the socket for stale, and the one program opens every movie.
TEST_F(InstanceTest, ManyStartsAtOnceWhileBusyLeaveOneProgram) {
  const std::filesystem::path hold = temp.Path() / "long.hold";
  Process first(Probe(), {hold.string()}, Environment());
  ASSERT_TRUE(WaitForLine(log(), "holding"));
  constexpr int kStarts = 60;  // more than the queue of 50
  std::vector<std::unique_ptr<Process>> starts;
  for (int i = 0; i < kStarts; ++i) {
    starts.push_back(std::make_unique<Process>(Probe(), std::vector<std::string>{"/x/movie-" + std::to_string(i) + ".mov"},
                                               Environment()));
  }
  // The queue is full; the other starts find no room.
  ASSERT_TRUE(quorvel_test::WaitUntil([&] { return quorvel_test::PendingConnections(runtime()) >= 50; }));
  // Busy for longer than any start would once wait: none may take the socket and run alone.
  EXPECT_FALSE(quorvel_test::WaitUntil([&] { return Count(ReadLines(log()), "app open") > 1; },
                                       std::chrono::seconds(5)))
      << "a start took the running program's socket for stale";
  std::ofstream(hold.string() + ".go") << "";
  // One deadline for all: a start that became a second program never ends by itself.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (auto& start : starts) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    EXPECT_EQ(start->Wait(std::max(left, std::chrono::milliseconds(0))), 0);
  }
  for (int i = 0; i < kStarts; ++i) {
    EXPECT_TRUE(WaitForLine(log(), "document /x/movie-" + std::to_string(i) + ".mov")) << i;
  }
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
  const std::vector<std::string> lines = ReadLines(log());
  EXPECT_EQ(Count(lines, "app open"), 1u);
  EXPECT_EQ(Count(lines, "handed off"), static_cast<std::size_t>(kStarts));
}

// The turn on a real screen: a private X server for the probe.
class TransitionScreenTest : public InstanceTest {
 protected:
  void SetUp() override {
    InstanceTest::SetUp();
    if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    server = std::make_unique<Process>(
        "/usr/bin/Xvfb",
        std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24",
                                 "-nolisten", "tcp"},
        std::map<std::string, std::string>{});
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display = ":" + number;
  }

  std::vector<std::string> Turn(const char* option) {
    auto env = Environment();
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = display;
    env["QUORVEL_PROBE_TRANSITION"] = option;
    Process probe(Probe(), {}, env);
    EXPECT_EQ(probe.Wait(), 0);
    return ReadLines(log());
  }

  std::unique_ptr<Process> server;
  std::string display;
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(TransitionScreenTest, TowardALaterPageTheCubeTurnsDownward) {
  const std::vector<std::string> lines = Turn("0");
  ASSERT_TRUE(Contains(lines, "transition")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Contains(lines, "top red bottom red")) << "frozen on the old page first";
  EXPECT_TRUE(Contains(lines, "top blue bottom red")) << "the new page comes in from above";
  EXPECT_FALSE(Contains(lines, "top red bottom blue"));
  EXPECT_EQ(lines.back(), "end blue");
}

TEST_F(TransitionScreenTest, TowardAnEarlierPageTheCubeTurnsUpward) {
  const std::vector<std::string> lines = Turn("8");
  ASSERT_TRUE(Contains(lines, "transition")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Contains(lines, "top blue bottom blue"));
  EXPECT_TRUE(Contains(lines, "top blue bottom red")) << "the new page comes in from below";
  EXPECT_FALSE(Contains(lines, "top red bottom blue"));
  EXPECT_EQ(lines.back(), "end red");
}

}  // namespace
