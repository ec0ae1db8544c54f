#include "platform/core/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/core/UniqueFd.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTemporaryMark = ".qvtmp-";
constexpr std::size_t kRandomLetters = 6;  // the XXXXXX of mkostemp
// Keeps the temporary's name under the usual limit of 255 bytes for any target name.
constexpr std::size_t kLongestStem = 200;

std::string Reason(int error) { return std::strerror(error); }

fs::path FolderOf(const fs::path& path) {
  const fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// The start of every temporary name of target: ".NAME.qvtmp-".
std::string TemporaryPrefix(const fs::path& target) {
  return "." + target.filename().native().substr(0, kLongestStem) + kTemporaryMark;
}

// Follows links at path to the file they finally name (which need not exist yet).
bool FollowLinks(fs::path& path, std::string& error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) {
      error = n < 0 ? Reason(errno) : "the link changed while it was read";
      return false;
    }
    const fs::path link(std::string(buffer.data(), static_cast<std::size_t>(n)));
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  error = Reason(ELOOP);
  return false;
}

// Empty when a file may be replaced at path (a regular file, a link when links are replaced,
// or nothing); else why not.
std::string WhyNotReplaceable(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? std::string() : Reason(errno);
  if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) return {};
  if (S_ISDIR(info.st_mode)) return "a folder has that name";
  return "a device, FIFO or socket has that name";
}

bool SyncFolder(const fs::path& folder) {
  detail::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd && ::fsync(fd.get()) == 0;
}

}  // namespace

bool NamesTheSameFile(const fs::path& a, const fs::path& b) {
  struct stat first {}, second {};
  auto same = [&] { return first.st_dev == second.st_dev && first.st_ino == second.st_ino; };
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && same()) return true;
  return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 && same();
}

unsigned NewFileMode() {
  // Read rather than set: umask() changes the process's mask, which is not thread-safe.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return 0666u & ~static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
      } catch (const std::exception&) {
        break;
      }
    }
  }
  return 0644;
}

std::unique_ptr<FileReplacement> FileReplacement::Begin(const fs::path& path, LinkAtTarget links,
                                                        std::string& error) {
  error.clear();
  if (path.empty() || !path.has_filename()) {
    error = "no file name";
    return nullptr;
  }
  fs::path target = path;
  if (links == LinkAtTarget::kFollow && !FollowLinks(target, error)) return nullptr;
  error = WhyNotReplaceable(target);
  if (!error.empty()) return nullptr;

  RemoveStaleTemporaries(target, LinkAtTarget::kReplace);
  std::string pattern = (FolderOf(target) / (TemporaryPrefix(target) + std::string(kRandomLetters, 'X'))).native();
  detail::UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) {
    error = Reason(errno);
    return nullptr;
  }
  // Taken at once: an unlocked temporary counts as a dead writer's leftover.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    error = Reason(errno);
    ::unlink(pattern.c_str());
    return nullptr;
  }
  return std::unique_ptr<FileReplacement>(new FileReplacement(target, fs::path(pattern), std::move(fd)));
}

FileReplacement::FileReplacement(fs::path target, fs::path temporary, detail::UniqueFd fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(std::move(fd)) {}

FileReplacement::~FileReplacement() noexcept { Discard(); }

void FileReplacement::Discard() noexcept {
  if (fd_) {
    ::unlink(temporary_.c_str());  // before the close, which gives up the lock
    fd_.reset();
  }
  finished_ = true;
}

bool FileReplacement::Write(std::string_view bytes) {
  if (finished_ || failed_) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      writeError_ = Reason(errno);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool FileReplacement::Commit(std::string& error) {
  error.clear();
  if (finished_) {
    error = "already finished";
    return false;
  }
  auto fail = [&](std::string why) {
    error = std::move(why);
    Discard();
    return false;
  };
  if (failed_) return fail(writeError_);
  if (::fsync(fd_.get()) != 0) return fail(Reason(errno));

  // The old file's owner and mode; a change of owner (possible only for root) comes first,
  // because it clears set-id bits.
  struct stat old {};
  if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd_.get(), old.st_uid, old.st_gid);  // best effort
    }
    if (::fchmod(fd_.get(), old.st_mode & 07777) != 0) return fail(Reason(errno));
  } else if (::fchmod(fd_.get(), NewFileMode()) != 0) {
    return fail(Reason(errno));
  }
  // Checked again: something else may have taken the name since Begin.
  std::string why = WhyNotReplaceable(target_);
  if (!why.empty()) return fail(why);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(Reason(errno));
  fd_.reset();
  finished_ = true;
  // The file is in place; a failed folder sync only means the rename may not survive a crash.
  SyncFolder(FolderOf(target_));
  return true;
}

bool ReplaceFile(const fs::path& target, std::string_view bytes, LinkAtTarget links, std::string& error) {
  auto replacement = FileReplacement::Begin(target, links, error);
  if (!replacement) return false;
  replacement->Write(bytes);
  return replacement->Commit(error);
}

int RemoveStaleTemporaries(const fs::path& path, LinkAtTarget links) {
  fs::path target = path;
  std::string ignored;
  if (path.empty() || !path.has_filename()) return 0;
  if (links == LinkAtTarget::kFollow && !FollowLinks(target, ignored)) return 0;
  const fs::path folder = FolderOf(target);
  const std::string prefix = TemporaryPrefix(target);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return 0;
  std::vector<fs::path> candidates;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name.size() == prefix.size() + kRandomLetters && name.substr(0, prefix.size()) == prefix) {
      candidates.push_back(folder / std::string(name));
    }
  }
  int removed = 0;
  for (const fs::path& candidate : candidates) {
    detail::UniqueFd fd(::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A writer that is alive holds the lock; one that died gave it up with its descriptor.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::unlink(candidate.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace platform
