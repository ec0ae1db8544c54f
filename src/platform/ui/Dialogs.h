#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/FolderItem.h"

namespace platform {

// A kind of file, named for dialogs and drop targets by its Name; Extensions is a list joined by
// ";" (".mov;.qt"). MacType and MacCreator are kept but mean nothing here.
class FileType {
 public:
  std::string Name;
  std::string Extensions;
  std::string MacType;
  std::string MacCreator;

  // The extensions one by one, without the dots.
  std::vector<std::string> ExtensionList() const;
};

// The filter text of two types: "first name;second name".
std::string operator+(const FileType& first, const FileType& second);

// Declares a type to the list of known file types (a later type of the same name replaces it).
void DeclareFileType(std::shared_ptr<FileType> type);
// The known type of that name, or none.
std::shared_ptr<FileType> KnownFileType(const std::string& name);

// The QFileDialog name filters for a filter text ("image/jpeg;image/png"): one entry for all the
// named known types together, each extension in lower and upper case, then "All files (*)" when
// one of the types has the codes "????", which match any file. Unknown names are skipped; with no
// extension left the filter takes every file.
std::string OpenDialogFilter(const std::string& filterTypes);

// A modal open-file dialog showing the files of the named types, on the current desktop; none
// when cancelled.
std::shared_ptr<FolderItem> GetOpenFolderItem(const std::string& filterTypes);

// A modal colour picker preset with inOut, on the current desktop; true and the chosen colour in inOut when confirmed,
// false (inOut untouched) when cancelled.
bool SelectColor(Color& inOut, const std::string& prompt);

}  // namespace platform
