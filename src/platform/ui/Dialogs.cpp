#include "platform/ui/Dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QStringList>

#include <map>
#include <mutex>
#include <utility>

#include "platform/ui/QtText.h"
#include "platform/ui/Window.h"

namespace platform {

using detail::ToQString;
using detail::ToStdString;

namespace {

std::map<std::string, std::shared_ptr<FileType>>& KnownTypes() {
  static std::map<std::string, std::shared_ptr<FileType>> types;
  return types;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == separator) {
      parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(std::move(part));
  return parts;
}

std::shared_ptr<FolderItem> RealOpenDialog(const std::string& filterTypes) {
  const QString path = QFileDialog::getOpenFileName(FrontWindow(), QString(), QString(),
                                                    ToQString(OpenDialogFilter(filterTypes)));
  if (path.isEmpty()) return nullptr;
  return std::make_shared<FolderItem>(ToStdString(path));
}

bool RealColorPicker(Color& inOut, const std::string& prompt) {
  const QColor chosen = QColorDialog::getColor(QColor(inOut.red, inOut.green, inOut.blue),
                                               FrontWindow(), ToQString(prompt));
  if (!chosen.isValid()) return false;
  inOut = RGB(chosen.red(), chosen.green(), chosen.blue());
  return true;
}

OpenDialogHandler& OpenHandler() {
  static OpenDialogHandler handler = RealOpenDialog;
  return handler;
}

ColorPickerHandler& PickerHandler() {
  static ColorPickerHandler handler = RealColorPicker;
  return handler;
}

}  // namespace

std::vector<std::string> FileType::ExtensionList() const {
  std::vector<std::string> list;
  for (std::string extension : Split(Extensions, ';')) {
    while (!extension.empty() && (extension.front() == '.' || extension.front() == ' ')) {
      extension.erase(extension.begin());
    }
    while (!extension.empty() && extension.back() == ' ') extension.pop_back();
    if (!extension.empty()) list.push_back(extension);
  }
  return list;
}

std::string operator+(const FileType& first, const FileType& second) {
  return first.Name + ";" + second.Name;
}

void DeclareFileType(std::shared_ptr<FileType> type) {
  if (!type) return;
  KnownTypes()[type->Name] = std::move(type);
}

std::shared_ptr<FileType> KnownFileType(const std::string& name) {
  auto it = KnownTypes().find(name);
  return it == KnownTypes().end() ? nullptr : it->second;
}

std::string OpenDialogFilter(const std::string& filterTypes) {
  QStringList names;
  QStringList patterns;
  bool anyFile = false;
  for (const std::string& name : Split(filterTypes, ';')) {
    const std::shared_ptr<FileType> type = KnownFileType(name);
    if (!type) continue;
    names << ToQString(name);
    // "????" codes match every file: such a type's files need not carry its extensions.
    anyFile = anyFile || type->MacType == "????" || type->MacCreator == "????";
    for (const std::string& extension : type->ExtensionList()) {
      const QString lower = QStringLiteral("*.") + ToQString(extension).toLower();
      const QString upper = QStringLiteral("*.") + ToQString(extension).toUpper();
      if (!patterns.contains(lower)) patterns << lower;
      if (!patterns.contains(upper)) patterns << upper;
    }
  }
  const QString allFiles = QStringLiteral("All files (*)");
  if (patterns.isEmpty()) return ToStdString(allFiles);
  QString filter = names.join(QStringLiteral(", ")) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
  if (anyFile) filter += QStringLiteral(";;") + allFiles;
  return ToStdString(filter);
}

std::shared_ptr<FolderItem> GetOpenFolderItem(const std::string& filterTypes) {
  const OpenDialogHandler handler = OpenHandler();
  return handler(filterTypes);
}

bool SelectColor(Color& inOut, const std::string& prompt) {
  const ColorPickerHandler handler = PickerHandler();
  return handler(inOut, prompt);
}

OpenDialogHandler SetOpenDialogHandler(OpenDialogHandler handler) {
  if (!handler) handler = RealOpenDialog;
  return std::exchange(OpenHandler(), std::move(handler));
}

ColorPickerHandler SetColorPickerHandler(ColorPickerHandler handler) {
  if (!handler) handler = RealColorPicker;
  return std::exchange(PickerHandler(), std::move(handler));
}

}  // namespace platform
