#include "platform/ui/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <utility>

#include "platform/ui/QtText.h"

namespace platform {

namespace {

std::vector<std::string> RealFamilies() {
  std::vector<std::string> names;
  for (const QString& family : QFontDatabase::families()) {
    names.push_back(detail::ToStdString(family));
  }
  return names;
}

FontFamiliesHandler& Handler() {
  static FontFamiliesHandler handler = RealFamilies;
  return handler;
}

}  // namespace

std::vector<std::string> InstalledFontFamilies() {
  const FontFamiliesHandler handler = Handler();
  return handler();
}

FontFamiliesHandler SetFontFamiliesHandler(FontFamiliesHandler handler) {
  if (!handler) handler = RealFamilies;
  return std::exchange(Handler(), std::move(handler));
}

ATSFontIteratorMBS::ATSFontIteratorMBS() : names_(InstalledFontFamilies()) {}

std::shared_ptr<ATSFontMBS> ATSFontIteratorMBS::NextFont() {
  if (next_ >= names_.size()) return nullptr;
  return std::make_shared<ATSFontMBS>(names_[next_++]);
}

}  // namespace platform
