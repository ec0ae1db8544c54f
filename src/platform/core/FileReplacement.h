#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/UniqueFd.h"

namespace platform {

// What a symbolic link at the target's name becomes.
enum class LinkAtTarget {
  kReplace,  // the link itself is replaced by the new file; what it points to is untouched
  kFollow,   // the file the link points to is replaced; the link stays
};

// Replaces a file whole. The new contents go to a temporary file in the target's folder, named
// ".NAME.qvtmp-XXXXXX"; Commit() syncs it, gives it the old file's mode (a new file gets 0666
// less the umask), renames it over the target and syncs the folder. Until then the target is
// as it was; destroyed without Commit(), the temporary is removed. While it is written the
// temporary holds a lock, so that a leftover of a writer that died can be told from one in use
// (see RemoveStaleTemporaries). Not copyable; handed out through std::unique_ptr.
class FileReplacement {
 public:
  // None when the target is a folder, a device, a FIFO or a socket, or when no temporary can
  // be made beside it; `error` then says why in words. Removes stale temporaries of the same
  // target first.
  static std::unique_ptr<FileReplacement> Begin(const std::filesystem::path& target, LinkAtTarget links,
                                                std::string& error);
  ~FileReplacement() noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  const std::filesystem::path& TemporaryPath() const { return temporary_; }
  // The temporary's descriptor, for writers that take one; it stays owned here, and what is
  // written through it counts as written.
  int Descriptor() const { return fd_.get(); }

  // False when the bytes could not all be written; Commit() then fails too.
  bool Write(std::string_view bytes);
  // Replaces the target. False (with `error` set, the target untouched and the temporary
  // removed) when a write, the sync or the rename failed. Only the first call does anything.
  bool Commit(std::string& error);
  // Removes the temporary and leaves the target as it was.
  void Discard() noexcept;

 private:
  FileReplacement(std::filesystem::path target, std::filesystem::path temporary, detail::UniqueFd fd);

  // The file that will be replaced (after a followed link, the file the link points to).
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  detail::UniqueFd fd_;
  bool failed_ = false;
  bool finished_ = false;
  std::string writeError_;
};

// Writes bytes in place of the file at target, whole or not at all. False with `error` set
// when nothing was replaced.
bool ReplaceFile(const std::filesystem::path& target, std::string_view bytes, LinkAtTarget links,
                 std::string& error);

// Removes the temporaries of target that a writer left when it died (those no writer holds
// locked). Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& target, LinkAtTarget links);

// True when both paths reach one file (same device and inode), through links or not, or when
// a is a link that b reaches too. Missing files are never the same.
bool NamesTheSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// 0666 less the process's umask: the mode of a newly made file.
unsigned NewFileMode();

}  // namespace platform
