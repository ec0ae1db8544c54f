/*
 * Wraps an absolute path and answers questions about the file behind it by asking the disk anew on
 * each call, so only the path is kept between calls. The constructor passes every path through
 * Normalized, which Parent, Name and Child rely on for clean components. Filesystem errors come
 * back as false, 0 or null. Copies and text files go through the text streams, and launching goes
 * through the handler in Seams. The free functions at the end find starting folders from the
 * environment and the running executable.
 */
#include "platform/core/FolderItem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/core/Desktop.h"
#include "platform/core/TextStream.h"
#include "platform/core/UniqueFd.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Lexical only: "." and ".." are resolved and a trailing "/" dropped, without looking at the
// disk, so an item for a file that does not exist yet behaves like any other.
fs::path Normalized(fs::path path) {
  if (path.empty()) return path;
  if (path.is_relative()) {
    // When the current folder cannot be read, the path stays relative.
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (!ec) path = std::move(absolute);
  }
  path = path.lexically_normal();
  // A trailing "/" leaves the last component empty: "/a/b/" has no filename, so its parent "/a/b"
  // is taken. The root has no relative part and stays "/".
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// Creates the folder and any missing parents with the given mode; true when it exists after.
bool MakeFolders(const fs::path& folder, mode_t mode) {
  fs::path partial;
  // For "/home/u/.config" this tries "/", "/home", "/home/u" and then the whole path. Folders
  // already there give EEXIST and keep their mode.
  for (const fs::path& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  // EEXIST also comes when a plain file holds the name, so the end result is checked.
  std::error_code ec;
  return fs::is_directory(folder, ec);
}

}  // namespace

FolderItem::FolderItem(fs::path path) : path_(Normalized(std::move(path))) {}

std::shared_ptr<FolderItem> FolderItem::Child(const std::string& name) const {
  // A name is one component: it never leads outside this folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return nullptr;
  }
  return std::make_shared<FolderItem>(path_ / name);
}

std::shared_ptr<FolderItem> FolderItem::Parent() const {
  // The parent of "/" is "/" itself, so without this test a walk upward would never end.
  if (path_.empty() || path_ == path_.root_path()) return nullptr;
  return std::make_shared<FolderItem>(path_.parent_path());
}

bool FolderItem::Exists() const {
  std::error_code ec;
  return fs::exists(path_, ec);
}

bool FolderItem::Directory() const {
  std::error_code ec;
  return fs::is_directory(path_, ec);
}

std::string FolderItem::Name() const { return path_.filename().string(); }

std::string FolderItem::DisplayName() const { return Name(); }

std::string FolderItem::ShellPath() const { return path_.string(); }

std::string FolderItem::AbsolutePath() const { return ShellPath(); }

int64_t FolderItem::Length() const {
  std::error_code ec;
  // Folders and devices count as 0 too.
  if (!fs::is_regular_file(path_, ec)) return 0;
  const auto size = fs::file_size(path_, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

bool FolderItem::Delete() const {
  std::error_code ec;
  // Removing a missing file is no error to fs::remove but gives false, and so does this.
  return fs::remove(path_, ec) && !ec;
}

bool FolderItem::CopyFileTo(const FolderItem& destination) const {
  detail::UniqueFd source(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source) return false;
  struct stat info {};
  // A folder can be opened read-only, so it has to be refused here, before the destination is
  // touched.
  if (::fstat(source.get(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  auto out = TextOutputStream::Create(destination.Path(), LinkAtTarget::kReplace);
  if (!out) return false;
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // the stream is discarded: the destination stays as it was
    }
    if (n == 0) break;
    out->Write(std::string(buffer.data(), static_cast<std::size_t>(n)));
  }
  // The destination is replaced only when the stream closes, so this result decides whether the
  // copy succeeded.
  return out->Close();
}

std::unique_ptr<TextInputStream> FolderItem::OpenAsTextFile() const { return TextInputStream::Open(path_); }

std::unique_ptr<TextOutputStream> FolderItem::CreateTextFile(LinkAtTarget links) const {
  return TextOutputStream::Create(path_, links);
}

bool FolderItem::Launch() const { return LaunchFile(path_); }

std::shared_ptr<FolderItem> GetFolderItem(const std::string& shellPath) {
  // System calls would stop at an embedded NUL and reach a different file.
  if (shellPath.empty() || shellPath.front() != '/' || shellPath.find('\0') != std::string::npos) return nullptr;
  return std::make_shared<FolderItem>(fs::path(shellPath));
}

std::shared_ptr<FolderItem> SpecialFolderPreferences() {
  // Null means that neither variable holds an absolute path.
  fs::path folder;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return nullptr;
    folder = fs::path(home) / ".config";
  }
  // 0700 as the XDG base-directory rules ask for folders made on the user's behalf.
  MakeFolders(folder, 0700);
  return std::make_shared<FolderItem>(folder);
}

fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return executable.parent_path();
}

std::shared_ptr<FolderItem> ResourcesFolder() {
  const fs::path executableFolder = ExecutableFolder();
  if (executableFolder.empty()) return nullptr;
  // An executable in /usr/bin gives /usr/share/quorvel.
  const fs::path resources = (executableFolder / ".." / "share" / "quorvel").lexically_normal();
  std::error_code ec;
  if (!fs::is_directory(resources, ec)) return nullptr;
  return std::make_shared<FolderItem>(resources);
}

}  // namespace platform
