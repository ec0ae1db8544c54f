#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/FileReplacement.h"

namespace platform {

// Reads UTF-8 lines ending in LF, CRLF or CR (a leading byte-order mark is skipped). The file
// is read whole when opened. Not copyable; handed out through std::unique_ptr.
class TextInputStream {
 public:
  // None when the path is missing, is no regular file (a FIFO or device is never opened in a
  // way that could block), cannot be read, or holds more than maxBytes. Caller owns the stream.
  static std::unique_ptr<TextInputStream> Open(const std::filesystem::path& path,
                                               std::size_t maxBytes = SIZE_MAX);
  ~TextInputStream() noexcept;
  TextInputStream(const TextInputStream&) = delete;
  TextInputStream& operator=(const TextInputStream&) = delete;

  // True once every line has been read ("a\nb" and "a\nb\n" both give two lines). Named
  // Eof because EOF is a macro of <cstdio>, which nearly every header pulls in.
  bool Eof() const;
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

// Writes to a temporary file beside the target (through FileReplacement); Close() puts it in
// place of the target only when everything was written. Destroyed without Close(), or after a
// failed write, the target is left as it was. A symbolic link as target is followed by default,
// so the file it points to is replaced and the link stays. Not copyable; handed out through
// std::unique_ptr.
class TextOutputStream {
 public:
  // None when no temporary can be made beside the target (missing or unwritable folder) or
  // when the target exists and is not a regular file. Caller owns the stream.
  static std::unique_ptr<TextOutputStream> Create(const std::filesystem::path& path,
                                                  LinkAtTarget links = LinkAtTarget::kFollow);
  ~TextOutputStream() noexcept;
  TextOutputStream(const TextOutputStream&) = delete;
  TextOutputStream& operator=(const TextOutputStream&) = delete;

  void Write(const std::string& text);
  void WriteLine(const std::string& text);  // ends with LF
  // Returns false (and leaves the target untouched) when any write, sync or rename failed.
  // The new file keeps the old file's permissions, or gets 0666 less the umask. Writes after
  // Close() are ignored; a second Close() gives the first one's result.
  bool Close();

 private:
  explicit TextOutputStream(std::unique_ptr<FileReplacement> replacement);
  void Flush();

  std::unique_ptr<FileReplacement> replacement_;
  std::string pending_;
  bool closed_ = false;
  bool closeResult_ = false;
};

// Writes bytes to path whole or not at all, following a link at path (see TextOutputStream).
// False on failure, with the old file untouched.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);

}  // namespace platform
