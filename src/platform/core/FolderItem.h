#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/FileReplacement.h"

namespace platform {

class TextInputStream;
class TextOutputStream;

// A file or folder by absolute path; it need not exist.
class FolderItem {
 public:
  explicit FolderItem(std::filesystem::path path);

  const std::filesystem::path& Path() const { return path_; }

  // The item of that name inside this folder, whether it exists or not.
  std::shared_ptr<FolderItem> Child(const std::string& name) const;
  // None for the root folder.
  std::shared_ptr<FolderItem> Parent() const;

  bool Exists() const;
  bool Directory() const;
  std::string Name() const;
  std::string DisplayName() const;
  std::string ShellPath() const;     // absolute POSIX path
  std::string AbsolutePath() const;  // same as ShellPath
  int64_t Length() const;            // size in bytes, 0 when missing

  // Removes the file (or empty folder); false when it could not.
  bool Delete() const;
  // Copies this file to the destination file, replacing it; false on failure. A link at the
  // destination's name is replaced by the copy, never written through.
  bool CopyFileTo(const FolderItem& destination) const;

  // None when the file cannot be read. Caller owns the stream.
  std::unique_ptr<TextInputStream> OpenAsTextFile() const;
  // None when the folder cannot be written. The file is replaced when the stream closes whole;
  // a link at the name is followed unless links says to replace it.
  std::unique_ptr<TextOutputStream> CreateTextFile(LinkAtTarget links = LinkAtTarget::kFollow) const;

  // Opens the file with the desktop's default application (through the launch seam).
  bool Launch() const;

 private:
  std::filesystem::path path_;
};

// A file item from an absolute shell path; none for an empty or relative text.
std::shared_ptr<FolderItem> GetFolderItem(const std::string& shellPath);

// $XDG_CONFIG_HOME, else ~/.config (created when missing).
std::shared_ptr<FolderItem> SpecialFolderPreferences();

// The folder that holds the running executable.
std::filesystem::path ExecutableFolder();

// share/quorvel/ beside the executable's folder; none when it does not exist.
std::shared_ptr<FolderItem> ResourcesFolder();

}  // namespace platform
