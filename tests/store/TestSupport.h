#pragma once

// Helpers shared by the property-list, settings and tool tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/FolderItem.h"
#include "platform/core/Runner.h"
#include "support/TempFolder.h"

namespace testsupport {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The lines of a text with LF endings (the last line's LF is not a further empty line).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Lines joined with LF, each ended by LF: the text a file written line by line holds.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The tools of this build (plutil) are found on PATH from the tests' own folder.
inline void UseBuiltTools() {
  const char* build = std::getenv("QUORVEL_BUILD_DIR");
  ASSERT_NE(build, nullptr) << "QUORVEL_BUILD_DIR is not set";
  const std::string bin = std::string(build) + "/bin";
  const char* path = std::getenv("PATH");
  const std::string current = path ? path : "";
  if (current.rfind(bin + ":", 0) != 0) setenv("PATH", (bin + ":" + current).c_str(), 1);
}

// The python3 to run: the build names the system's interpreter, since a version manager's shim
// on PATH costs half a second or more per start.
inline std::string PythonProgram() {
  const char* python = std::getenv("QUORVEL_PYTHON");
  return python != nullptr && *python != '\0' ? python : "python3";
}

// Runs a python3 script with arguments; the script's output comes back in RunResult::output.
inline platform::RunResult Python(const std::string& script, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> args{"-c", script};
  args.insert(args.end(), arguments.begin(), arguments.end());
  return platform::RunProgram(PythonProgram(), args);
}

// A fresh folder for one test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  std::shared_ptr<platform::FolderItem> Item(const std::string& name) const {
    return std::make_shared<platform::FolderItem>(dir_ / name);
  }

  quorvel_test::TempFolder folder_;
  const std::filesystem::path& dir_ = folder_.Path();
};

}  // namespace testsupport
