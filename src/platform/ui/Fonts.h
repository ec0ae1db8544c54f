#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The installed font families, as the current desktop lists them (on the Qt desktop: fontconfig,
// with the common names that it serves through metric-compatible fonts).
std::vector<std::string> InstalledFontFamilies();

// One installed font.
class ATSFontMBS {
 public:
  explicit ATSFontMBS(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// Walks the installed fonts once, in the font system's order.
class ATSFontIteratorMBS {
 public:
  ATSFontIteratorMBS();
  // The next font, none after the last.
  std::shared_ptr<ATSFontMBS> NextFont();

 private:
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

}  // namespace platform
