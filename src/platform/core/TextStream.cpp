/*
 * Loads a whole text file into memory to be read piece by piece, and gathers written text so that
 * it replaces its target only at a successful close. The reader holds one string and a byte
 * position that ReadLine and ReadAll both advance, so the two can be mixed. The writer hands its
 * buffer to a FileReplacement in chunks, and Close sends the remainder before it commits. Both
 * factories report failure as a null pointer.
 */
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


// ---------------------------------------------------------------------------------------------
// TextInputStream

std::unique_ptr<TextInputStream> TextInputStream::Open(const fs::path& path, std::size_t maxBytes) {
  if (path.empty()) return nullptr;
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. The type and size are
  // then checked on the descriptor, not the path, so they describe the very file that is read.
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
    // The subtraction cannot wrap, because contents never grows past maxBytes: with a limit of 10
    // and 8 bytes held, a read of 3 is refused since 3 > 2.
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
  // For "a\r\nb" end is 1, so position_ becomes 2 and then 3; without this step the LF would give
  // an extra empty line.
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

std::unique_ptr<TextOutputStream> TextOutputStream::Create(const fs::path& path, LinkAtTarget links) {
  std::string error;
  auto replacement = FileReplacement::Begin(path, links, error);
  if (!replacement) return nullptr;
  return std::unique_ptr<TextOutputStream>(new TextOutputStream(std::move(replacement)));
}

TextOutputStream::TextOutputStream(std::unique_ptr<FileReplacement> replacement)
    : replacement_(std::move(replacement)) {}

TextOutputStream::~TextOutputStream() noexcept = default;  // an unclosed replacement is discarded

void TextOutputStream::Flush() {
  replacement_->Write(pending_);
  pending_.clear();
}

void TextOutputStream::Write(const std::string& text) {
  if (closed_) return;
  pending_ += text;
  if (pending_.size() >= 64 * 1024) Flush();
}

void TextOutputStream::WriteLine(const std::string& text) {
  Write(text);
  Write("\n");
}

bool TextOutputStream::Close() {
  if (closed_) return closeResult_;
  // Flush does not look at closed_, so the pending text still goes out after the flag is set.
  // Later calls return the stored result and never commit twice.
  closed_ = true;
  Flush();
  std::string error;
  closeResult_ = replacement_->Commit(error);
  return closeResult_;
}

bool WriteFileAtomically(const fs::path& path, const std::string& bytes) {
  std::string error;
  return ReplaceFile(path, bytes, LinkAtTarget::kFollow, error);
}

}  // namespace platform
