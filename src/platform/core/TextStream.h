#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

// Reads UTF-8 lines ending in LF, CRLF or CR. Move-only.
class TextInputStream {
 public:
  static std::unique_ptr<TextInputStream> Open(const std::filesystem::path& path);
  ~TextInputStream() noexcept;
  TextInputStream(const TextInputStream&) = delete;
  TextInputStream& operator=(const TextInputStream&) = delete;

  bool EOF() const;
  // The next line without its ending; empty at the end.
  std::string ReadLine();
  // The rest of the file.
  std::string ReadAll();
  void Close() noexcept;

 private:
  explicit TextInputStream(std::string contents);
  std::string contents_;
  std::size_t position_ = 0;
};

// Writes to a temporary file beside the target; Close() renames it over the target only when
// everything was written. Destroyed without Close(), or after a failed write, the target is
// left as it was. Move-only.
class TextOutputStream {
 public:
  static std::unique_ptr<TextOutputStream> Create(const std::filesystem::path& path);
  ~TextOutputStream() noexcept;
  TextOutputStream(const TextOutputStream&) = delete;
  TextOutputStream& operator=(const TextOutputStream&) = delete;

  void Write(const std::string& text);
  void WriteLine(const std::string& text);  // ends with LF
  // Returns false (and leaves the target untouched) when any write, flush or rename failed.
  bool Close();

 private:
  TextOutputStream(std::filesystem::path target, std::filesystem::path temporary, std::FILE* file);
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// Writes bytes to path atomically (temporary beside it, fsync, rename). False on failure,
// with the old file untouched.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);

}  // namespace platform
