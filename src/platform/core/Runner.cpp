/*
 * Starts another program and waits for it, with optional capture of its output and an optional
 * deadline. The public functions differ only in what they pass to Run, which resolves the file,
 * builds the argument list, prepares the pipe and spawn settings, starts the child, drains its
 * output and then reaps it. Draining comes before the wait because a child that fills the pipe
 * blocks until someone reads.
 */
#include "platform/core/Runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <filesystem>

#include "platform/core/FolderItem.h"
#include "platform/core/UniqueFd.h"

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

namespace {

bool IsExecutableFile(const fs::path& path) {
  struct stat info {};
  // Folders can pass the X_OK test as well, so a regular file is required first.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file to start, or empty when there is none.
fs::path Resolve(const std::string& program) {
  if (program.empty()) return {};
  // A name with a "/" is taken as a path unchecked; if it is missing, the spawn fails and started
  // stays false.
  if (program.find('/') != std::string::npos) return program;
  const fs::path folder = ExecutableFolder();
  if (!folder.empty() && IsExecutableFile(folder / program)) return folder / program;
  const char* pathVariable = std::getenv("PATH");
  const std::string searchPath = pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
  std::size_t pos = 0;
  for (;;) {
    const std::size_t colon = searchPath.find(':', pos);
    const std::string entry = searchPath.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    // An empty PATH entry means the current folder: "/bin::/opt" tries "/bin", "." and "/opt".
    const fs::path candidate = (entry.empty() ? fs::path(".") : fs::path(entry)) / program;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return {};
}

// Ties the destroy call to the scope, so the return after a failed spawn releases the actions too.
// A copy would destroy them twice.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { ::posix_spawn_file_actions_init(&actions); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { ::posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// posix_spawn (not fork) so that nothing but exec-safe work runs in the child, whatever the
// other threads of this process hold.
using Clock = std::chrono::steady_clock;

int MillisecondsLeft(std::optional<Clock::time_point> deadline) {
  // Without a deadline, -1 makes poll wait with no limit. The cap below keeps the value within
  // int.
  if (!deadline) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

bool Expired(std::optional<Clock::time_point> deadline) { return deadline && Clock::now() >= *deadline; }

RunResult Run(const std::string& program, const std::vector<std::string>& arguments, bool capture,
              std::optional<Clock::time_point> deadline) {
  RunResult result;
  const fs::path file = Resolve(program);
  if (file.empty()) return result;

  std::vector<std::string> strings;
  strings.reserve(arguments.size() + 1);
  strings.push_back(program);
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  // These pointers reach into strings, which must not change until the spawn is done. The list has
  // to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  detail::UniqueFd readEnd, writeEnd;
  if (capture) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of programs that other threads start meanwhile. The
    // copies made by dup2 do not carry the flag, so the child keeps its output.
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
  }

  // The child carries these actions out in the order they are added, so the pipe must be copied to
  // 1 and 2 before everything from 3 up is closed.
  FileActions actions;
  ::posix_spawn_file_actions_addopen(&actions.actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture) {
    ::posix_spawn_file_actions_adddup2(&actions.actions, writeEnd.get(), 1);
    ::posix_spawn_file_actions_adddup2(&actions.actions, writeEnd.get(), 2);
  } else {
    ::posix_spawn_file_actions_adddup2(&actions.actions, 2, 1);
  }
  // Descriptors that other threads opened without O_CLOEXEC must not leak into the program.
  ::posix_spawn_file_actions_addclosefrom_np(&actions.actions, 3);

  SpawnAttributes attributes;
  sigset_t signals;
  // Blocked and ignored signals survive an exec, so the child gets an empty mask and default
  // actions. SIGKILL and SIGSTOP are left out because their action cannot be changed.
  sigemptyset(&signals);
  ::posix_spawnattr_setsigmask(&attributes.attributes, &signals);
  sigfillset(&signals);
  sigdelset(&signals, SIGKILL);
  sigdelset(&signals, SIGSTOP);
  ::posix_spawnattr_setsigdefault(&attributes.attributes, &signals);
  ::posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, file.c_str(), &actions.actions, &attributes.attributes, argv.data(), environ);
  // While this process holds a write end, the read loop below could never see the end of the
  // output.
  writeEnd.reset();
  if (error != 0) return result;
  result.started = true;

  if (capture) {
    char buffer[16384];
    while (!Expired(deadline)) {
      // Polling first keeps read from blocking past the deadline.
      pollfd ready{readEnd.get(), POLLIN, 0};
      const int polled = ::poll(&ready, 1, MillisecondsLeft(deadline));
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) break;
      const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // The end comes only when every process holding the write end has closed it, descendants
      // included.
      if (n <= 0) break;
      result.output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  int status = 0;
  pid_t waited = -1;
  for (;;) {
    // With a deadline the wait returns 0 while the child runs, and the loop looks again every 5
    // ms; without one it simply blocks.
    waited = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
    if (waited < 0 && errno == EINTR) continue;
    if (waited != 0) break;
    if (Expired(deadline)) {
      ::kill(pid, SIGKILL);
      result.timedOut = true;
      // A killed child stays a zombie until it is reaped.
      do {
        waited = ::waitpid(pid, &status, 0);
      } while (waited < 0 && errno == EINTR);
      break;
    }
    ::usleep(5000);
  }
  // A child ended by a signal fails WIFEXITED and keeps -1.
  if (!result.timedOut && waited == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  return Run(program, arguments, true, std::nullopt);
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     std::chrono::milliseconds timeLimit) {
  // The deadline is fixed once here, so looking up, reading and waiting share the same time limit.
  return Run(program, arguments, true, Clock::now() + timeLimit);
}

RunResult RunProgramUncaptured(const std::string& program, const std::vector<std::string>& arguments) {
  return Run(program, arguments, false, std::nullopt);
}

}  // namespace platform
