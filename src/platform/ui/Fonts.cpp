#include "platform/ui/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <utility>

#include "platform/ui/QtText.h"

namespace platform {

namespace {

// The common names that fontconfig serves with metric-compatible fonts (the same widths, so a
// sheet laid out for "Arial" looks the same). They are listed as installed when the font that
// stands in for them is, so a stored "Arial" is found in the font menus.
struct MetricAlias {
  const char* name;
  const char* installedAs;
};
constexpr MetricAlias kMetricAliases[] = {
    {"Arial", "Liberation Sans"},           {"Helvetica", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"}, {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},     {"Courier", "Liberation Mono"},
};

std::vector<std::string> RealFamilies() {
  const QStringList families = QFontDatabase::families();
  std::vector<std::string> names;
  for (const QString& family : families) {
    names.push_back(detail::ToStdString(family));
  }
  for (const MetricAlias& alias : kMetricAliases) {
    const QString name = QString::fromLatin1(alias.name);
    if (!families.contains(name, Qt::CaseInsensitive) &&
        families.contains(QString::fromLatin1(alias.installedAs))) {
      names.emplace_back(alias.name);
    }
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
