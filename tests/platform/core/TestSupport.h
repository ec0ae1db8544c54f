/*
 * Shared helpers for these tests: writing runnable scripts, listing a folder and changing an
 * environment variable for one scope.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/TempFolder.h"

namespace coretest {

namespace fs = std::filesystem;

using quorvel_test::ReadBytes;
using quorvel_test::WriteBytes;

// Sets mode 0750, since a freshly written file normally lacks the execute bit needed to run it.
inline void WriteScript(const fs::path& path, const std::string& body) {
  WriteBytes(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Names in a folder (to show that no temporary file was left behind).
inline std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Sets (or, with nullopt, unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // Copies the text, because the pointer from getenv may become invalid once Apply changes the
    // variable.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    Apply(value);
  }
  ~ScopedEnv() { Apply(old_); }
  // A copy would restore the old value a second time, at the wrong moment.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_;
  // Empty means the variable was not set before, so the destructor unsets it instead of leaving an
  // empty value.
  std::optional<std::string> old_;
};

}  // namespace coretest
