#include "platform/core/TextStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/core/UniqueFd.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// The process's umask without changing it (umask() would, and that is not thread-safe).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (const std::exception&) {
        break;
      }
    }
  }
  return 022;
}

void SyncFolder(const fs::path& folder) {
  detail::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());  // best effort: the rename itself has already happened
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TextInputStream

std::unique_ptr<TextInputStream> TextInputStream::Open(const fs::path& path, std::size_t maxBytes) {
  if (path.empty()) return nullptr;
  detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return nullptr;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  if (static_cast<uint64_t>(info.st_size) > maxBytes) return nullptr;
  std::string contents;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > maxBytes - contents.size()) return nullptr;  // grew while read
    contents.append(buffer.data(), static_cast<std::size_t>(n));
  }
  if (contents.rfind("\xEF\xBB\xBF", 0) == 0) contents.erase(0, 3);
  return std::unique_ptr<TextInputStream>(new TextInputStream(std::move(contents)));
}

TextInputStream::TextInputStream(std::string contents) : contents_(std::move(contents)) {}

TextInputStream::~TextInputStream() noexcept = default;

bool TextInputStream::Eof() const { return position_ >= contents_.size(); }

std::string TextInputStream::ReadLine() {
  if (Eof()) return {};
  const std::size_t end = contents_.find_first_of("\r\n", position_);
  if (end == std::string::npos) {
    std::string line = contents_.substr(position_);
    position_ = contents_.size();
    return line;
  }
  std::string line = contents_.substr(position_, end - position_);
  position_ = end + 1;
  if (contents_[end] == '\r' && position_ < contents_.size() && contents_[position_] == '\n') ++position_;
  return line;
}

std::string TextInputStream::ReadAll() {
  if (Eof()) return {};
  std::string rest = contents_.substr(position_);
  position_ = contents_.size();
  return rest;
}

void TextInputStream::Close() noexcept {
  contents_.clear();
  contents_.shrink_to_fit();
  position_ = 0;
}

// ---------------------------------------------------------------------------------------------
// TextOutputStream

std::unique_ptr<TextOutputStream> TextOutputStream::Create(const fs::path& path) {
  if (path.empty() || !path.has_filename()) return nullptr;
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(path, ec)) {
    target = fs::weakly_canonical(path, ec);
    if (ec) return nullptr;
  }
  const fs::file_status status = fs::status(target, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) return nullptr;

  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // Hidden and short enough to stay a valid name even for a target near the length limit.
  std::string stem = target.filename().string().substr(0, 200);
  std::string pattern = (folder / ("." + stem + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  fs::path temporary(name.data());
  FilePtr file(::fdopen(fd, "wb"));
  if (!file) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return nullptr;
  }
  return std::unique_ptr<TextOutputStream>(new TextOutputStream(target, temporary, std::move(file)));
}

TextOutputStream::TextOutputStream(fs::path target, fs::path temporary, FilePtr file)
    : target_(std::move(target)), temporary_(std::move(temporary)), file_(std::move(file)) {}

TextOutputStream::~TextOutputStream() noexcept {
  if (!closed_) Discard();
}

void TextOutputStream::Discard() noexcept {
  if (file_) {
    file_.reset();
    ::unlink(temporary_.c_str());
  }
}

void TextOutputStream::Write(const std::string& text) {
  if (closed_ || failed_ || !file_ || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) failed_ = true;
}

void TextOutputStream::WriteLine(const std::string& text) {
  Write(text);
  Write("\n");
}

bool TextOutputStream::Close() {
  if (closed_) return closeResult_;
  closed_ = true;
  if (!file_) return closeResult_ = false;

  bool ok = !failed_ && std::fflush(file_.get()) == 0 && ::fsync(::fileno(file_.get())) == 0;
  if (ok) {
    struct stat old {};
    const mode_t mode = ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    ::fchmod(::fileno(file_.get()), mode);  // a failure only leaves the file private (0600)
  }
  if (std::fclose(file_.release()) != 0) ok = false;
  if (ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temporary_.c_str());
    return closeResult_ = false;
  }
  SyncFolder(target_.parent_path().empty() ? fs::path(".") : target_.parent_path());
  return closeResult_ = true;
}

bool WriteFileAtomically(const fs::path& path, const std::string& bytes) {
  auto stream = TextOutputStream::Create(path);
  if (!stream) return false;
  stream->Write(bytes);
  return stream->Close();
}

}  // namespace platform
