/*
 * Keeps a process-wide table of file types by name and turns lists of those names into filter text
 * for Qt's file dialog. Types must be declared before a filter names them, because
 * OpenDialogFilter looks each one up when called and passes over those it does not find. The
 * dialogs themselves are left to the current desktop.
 */
#include "platform/ui/Dialogs.h"

#include <QStringList>

#include <map>
#include <mutex>
#include <utility>

#include "platform/core/MovieKinds.h"
#include "platform/core/Desktop.h"
#include "platform/core/Text.h"
#include "platform/graphics/QtText.h"

namespace platform {

using detail::ToQString;
using detail::ToStdString;

namespace {

// Made on first use, so types can be declared even while other static objects are being
// constructed.
std::map<std::string, std::shared_ptr<FileType>>& KnownTypes() {
  static std::map<std::string, std::shared_ptr<FileType>> types;
  return types;
}

}  // namespace

// Strips leading dots and spaces and trailing spaces: ".mov; .qt" gives "mov" and "qt". Inner dots
// stay, and pieces with nothing left are dropped.
std::vector<std::string> FileType::ExtensionList() const {
  std::vector<std::string> list;
  for (std::string extension : SplitFields(Extensions, ";")) {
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
  // The name is still readable here: std::move is only a cast, and the pointer moves in the
  // assignment, after the key has been used.
  KnownTypes()[type->Name] = std::move(type);
}

std::shared_ptr<FileType> KnownFileType(const std::string& name) {
  // Uses find because operator[] would add an empty entry for an unknown name.
  auto it = KnownTypes().find(name);
  return it == KnownTypes().end() ? nullptr : it->second;
}

namespace {

// An extension without letters has the same pattern in both cases and is added once.
void AddPatterns(QStringList& patterns, const std::string& extension) {
  const QString lower = QStringLiteral("*.") + ToQString(extension).toLower();
  const QString upper = QStringLiteral("*.") + ToQString(extension).toUpper();
  if (!patterns.contains(lower)) patterns << lower;
  if (!patterns.contains(upper)) patterns << upper;
}

// "????" codes match every file: such a type's files need not carry its extensions.
bool MatchesAnyFile(const FileType& type) { return type.MacType == "????" || type.MacCreator == "????"; }

}  // namespace

std::string OpenDialogFilter(const std::string& filterTypes) {
  QStringList names;
  QStringList patterns;
  bool anyFile = false;
  for (const std::string& name : SplitFields(filterTypes, ";")) {
    const std::shared_ptr<FileType> type = KnownFileType(name);
    if (!type) continue;
    anyFile = anyFile || MatchesAnyFile(*type);
    // A video type that takes any file stands for every movie the program reads, whatever
    // its extension: its filter offers the movie kinds people have, under a name they know.
    if (MatchesAnyFile(*type) && type->Name.rfind("video/", 0) == 0) {
      // Several such video types share one "Movies" label.
      if (!names.contains(QStringLiteral("Movies"))) names << QStringLiteral("Movies");
      for (const std::string& extension : MovieFileExtensions()) AddPatterns(patterns, extension);
    } else {
      names << ToQString(name);
    }
    // Runs for video types too, adding extensions of their own that the movie list lacks.
    for (const std::string& extension : type->ExtensionList()) AddPatterns(patterns, extension);
  }
  const QString allFiles = QStringLiteral("All files (*)");
  if (patterns.isEmpty()) return ToStdString(allFiles);
  QString filter = names.join(QStringLiteral(", ")) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
  // Qt separates filter entries with ";;".
  if (anyFile) filter += QStringLiteral(";;") + allFiles;
  return ToStdString(filter);
}

std::shared_ptr<FolderItem> GetOpenFolderItem(const std::string& filterTypes) {
  return CurrentDesktop().ChooseFileToOpen(filterTypes);
}

bool SelectColor(Color& inOut, const std::string& prompt) {
  return CurrentDesktop().ChooseColor(inOut, prompt);
}

}  // namespace platform
