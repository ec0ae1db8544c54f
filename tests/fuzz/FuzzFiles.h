#pragma once

// Files for fuzz targets that read their input from disk.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quorvel_fuzz {

// One folder per fuzzing process, in memory where the system offers it, removed at exit.
inline const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path* folder = [] {
    const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/quorvel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // Never destroyed, so the exit handler can still use it.
    const auto* made = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(WorkFolder(), ignored);
    });
    return made;
  }();
  return *folder;
}

// Writes the input whole, or ends the process: a fuzz run cannot go on without it.
inline void Put(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

}  // namespace quorvel_fuzz
