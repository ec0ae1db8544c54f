#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Color.h"
#include "platform/graphics/Picture.h"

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

platform::Color PixelAt(const platform::Picture& picture, int x, int y);

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);

}  // namespace quorvel_test

namespace platform {
// So that failed pixel checks print the colour.
void PrintTo(const Color& color, std::ostream* out);
}  // namespace platform
