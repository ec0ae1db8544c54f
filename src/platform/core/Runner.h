#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct RunResult {
  bool started = false;  // false when the program could not be found or started
  int exitCode = -1;     // the exit status when it ended normally, else -1
  std::string output;    // standard output and standard error together
  bool timedOut = false;  // the program ran past its time limit and was killed
};

// Starts program with arguments (no shell: every argument reaches the program unchanged) and
// waits for it. A bare program name is looked up beside the running executable first, then
// on PATH. Standard input is /dev/null. Safe to call from any thread.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// As RunProgram, but a program still running after timeLimit is killed (SIGKILL) and reaped,
// so the caller never waits longer than that.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     std::chrono::milliseconds timeLimit);

// As RunProgram, but the program's output goes to this process's standard error instead of
// being captured (output stays empty), so the call ends when the program ends even if it
// leaves a descendant running that still holds its output (a launcher that starts an
// application).
RunResult RunProgramUncaptured(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
