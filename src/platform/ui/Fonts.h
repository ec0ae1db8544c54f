#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The installed font families, as the font system lists them (fontconfig through Qt), with the
// common names that it serves through metric-compatible fonts.
std::vector<std::string> InstalledFontFamilies();

// Seam: tests install a fixed list. Returns the previous handler; empty restores the real one.
using FontFamiliesHandler = std::function<std::vector<std::string>()>;
FontFamiliesHandler SetFontFamiliesHandler(FontFamiliesHandler handler);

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
