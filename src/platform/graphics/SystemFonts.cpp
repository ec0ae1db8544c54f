/*
 * Maps the reserved names to sans-serif fonts of fixed pixel size; any other name gives nullopt,
 * left to the caller.
 */
#include "platform/graphics/SystemFonts.h"

#include <QString>
#include <QStringList>

namespace platform {

namespace {

QFont SansSerif(int pixels) {
  QFont font;
  // Tried in order; the style hint below guides the choice when none is installed.
  font.setFamilies(QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                               QStringLiteral("Helvetica")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

std::optional<QFont> SystemFont(const std::string& name) {
  if (name.empty() || name == "System") return SansSerif(kSystemFontPixels);
  if (name == "SmallSystem") return SansSerif(kSmallSystemFontPixels);
  return std::nullopt;
}

}  // namespace platform
