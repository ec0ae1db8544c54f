#include "platform/ui/QtDesktop.h"

#include <QClipboard>
#include <QColorDialog>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

#include "platform/core/Color.h"
#include "platform/core/FolderItem.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Window.h"

namespace platform {

using detail::ToQString;
using detail::ToStdString;

namespace {

class QtClipboard final : public Clipboard {
 public:
  void SetText(const std::string& text) override {
    QGuiApplication::clipboard()->setText(ToQString(text));
  }
  std::string Text() const override { return ToStdString(QGuiApplication::clipboard()->text()); }
};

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

}  // namespace

QtDesktop::QtDesktop() : clipboard_(std::make_unique<QtClipboard>()) {}
QtDesktop::~QtDesktop() = default;

void QtDesktop::ShowMessage(const std::string& text) {
  QMessageBox box(FrontWindow());
  box.setText(ToQString(text));
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  // The arrow over the box even while the program shows the wait cursor.
  QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
  box.exec();
  QGuiApplication::restoreOverrideCursor();
}

Clipboard& QtDesktop::TheClipboard() { return *clipboard_; }

bool QtDesktop::Launch(const std::filesystem::path& file) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

std::shared_ptr<FolderItem> QtDesktop::ChooseFileToOpen(const std::string& filterTypes) {
  const QString path = QFileDialog::getOpenFileName(FrontWindow(), QString(), QString(),
                                                    ToQString(OpenDialogFilter(filterTypes)));
  if (path.isEmpty()) return nullptr;
  return std::make_shared<FolderItem>(ToStdString(path));
}

bool QtDesktop::ChooseColor(Color& inOut, const std::string& prompt) {
  const QColor chosen = QColorDialog::getColor(QColor(inOut.red, inOut.green, inOut.blue),
                                               FrontWindow(), ToQString(prompt));
  if (!chosen.isValid()) return false;
  inOut = RGB(chosen.red(), chosen.green(), chosen.blue());
  return true;
}

std::vector<std::string> QtDesktop::FontFamilies() {
  const QStringList families = QFontDatabase::families();
  std::vector<std::string> names;
  for (const QString& family : families) {
    names.push_back(ToStdString(family));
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

}  // namespace platform
