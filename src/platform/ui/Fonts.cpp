/*
 * Lists font families through the current desktop; an iterator copies that list when made, so
 * later installations do not show in it.
 */
#include "platform/ui/Fonts.h"

#include "platform/core/Desktop.h"

namespace platform {

std::vector<std::string> InstalledFontFamilies() { return CurrentDesktop().FontFamilies(); }

ATSFontIteratorMBS::ATSFontIteratorMBS() : names_(InstalledFontFamilies()) {}

std::shared_ptr<ATSFontMBS> ATSFontIteratorMBS::NextFont() {
  if (next_ >= names_.size()) return nullptr;
  return std::make_shared<ATSFontMBS>(names_[next_++]);
}

}  // namespace platform
