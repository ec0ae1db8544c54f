// plutil -convert xml1|binary1 FILE: converts a property list in place. The converted file is
// written beside the original and renamed over it (following a link at its name), so a failure
// leaves the original as it was.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Binary.h"
#include "Document.h"
#include "Xml.h"
#include "platform/core/FileReplacement.h"

namespace {

int Fail(const std::string& message) {
  std::cerr << "plutil: " << message << "\n";
  return 1;
}

// Replaces the file whole, following a link at its name as the program's settings file does.
bool ReplaceFile(const std::string& path, std::string_view data, std::string& why) {
  return platform::ReplaceFile(path, data, platform::LinkAtTarget::kFollow, why);
}

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The whole file, when it is a regular file of at most kMaxFileBytes; a FIFO or device is
// refused without blocking.
bool ReadInput(const std::string& path, std::string& bytes, std::string& why) {
  FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  struct stat info {};
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
    why = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
    return false;
  }
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("cannot read: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    if (bytes.size() + static_cast<std::size_t>(n) > plutil::kMaxFileBytes) {
      why = "larger than " + std::to_string(plutil::kMaxFileBytes) + " bytes";
      return false;
    }
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 3 || args[0] != "-convert" || (args[1] != "xml1" && args[1] != "binary1")) {
    return Fail("usage: plutil -convert xml1|binary1 FILE");
  }
  const std::string& format = args[1];
  const std::string& path = args[2];

  std::string bytes;
  std::string why;
  if (!ReadInput(path, bytes, why)) return Fail(path + ": " + why);
  std::string converted;
  try {
    const plutil::Document document =
        bytes.compare(0, 8, "bplist00") == 0 ? plutil::ReadBinary(bytes) : plutil::ReadXml(bytes);
    converted = format == "xml1" ? plutil::WriteXml(document) : plutil::WriteBinary(document);
  } catch (const plutil::Refusal& refusal) {
    return Fail(path + ": " + refusal.what());
  } catch (const std::bad_alloc&) {
    return Fail(path + ": not enough memory to convert it");
  }
  if (!ReplaceFile(path, converted, why)) return Fail(path + ": cannot write: " + why);
  return 0;
}
