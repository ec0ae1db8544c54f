#pragma once

// A test's own files: a fresh folder that goes with everything in it, and whole-file reads and
// writes.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The names of the entries, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

// Writes the file whole; throws std::runtime_error when it cannot.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);

}  // namespace quorvel_test
