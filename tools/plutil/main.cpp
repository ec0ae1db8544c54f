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
#include <string>
#include <string_view>
#include <vector>

// The system's libplist header (this tool does not see the project's own plist/ folder).
#include <plist/plist.h>

#include "Bounds.h"
#include "FileReplacement.h"  // from src/platform/core

namespace {

struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct XmlDeleter {
  void operator()(char* text) const { plist_to_xml_free(text); }
};
struct BinDeleter {
  void operator()(char* bytes) const { plist_to_bin_free(bytes); }
};

int Fail(const std::string& message) {
  std::cerr << "plutil: " << message << "\n";
  return 1;
}

// Replaces the file whole, following a link at its name as the program's settings file does.
bool ReplaceFile(const std::string& path, const char* data, std::size_t size, std::string& why) {
  return platform::ReplaceFile(path, std::string_view(data, size), platform::LinkAtTarget::kFollow, why);
}

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The whole file, when it is a regular file of at most kMaxOutputBytes; a FIFO or device is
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
    if (bytes.size() + static_cast<std::size_t>(n) > plutil::kMaxOutputBytes) {
      why = "larger than " + std::to_string(plutil::kMaxOutputBytes) + " bytes";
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
  const bool binaryInput = bytes.compare(0, 8, "bplist00") == 0;
  const std::string outOfBounds = binaryInput ? plutil::CheckBinary(bytes) : plutil::CheckXml(bytes);
  if (!outOfBounds.empty()) return Fail(path + ": " + outOfBounds);

  plist_t parsed = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
  PlistPtr root(parsed);
  if (!root) return Fail(path + ": not a property list");

  char* out = nullptr;
  uint32_t length = 0;
  bool replaced = false;
  const std::string tooLarge = path + ": the converted file would exceed " + std::to_string(plutil::kMaxOutputBytes) + " bytes";
  if (format == "xml1") {
    plist_to_xml(root.get(), &out, &length);
    std::unique_ptr<char, XmlDeleter> text(out);
    if (!text) return Fail(path + ": cannot convert to xml1");
    if (length > plutil::kMaxOutputBytes) return Fail(tooLarge);
    replaced = ReplaceFile(path, text.get(), length, why);
  } else {
    plist_to_bin(root.get(), &out, &length);
    std::unique_ptr<char, BinDeleter> binary(out);
    if (!binary) return Fail(path + ": cannot convert to binary1");
    if (length > plutil::kMaxOutputBytes) return Fail(tooLarge);
    replaced = ReplaceFile(path, binary.get(), length, why);
  }
  if (!replaced) return Fail(path + ": cannot write: " + why);
  return 0;
}
