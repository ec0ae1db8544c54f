#pragma once

// The process's own peak resident memory, in KiB (VmHWM; 0 when it cannot be read). Unlike
// getrusage's ru_maxrss, it starts afresh at exec, so a large parent does not show through.

#include <fstream>
#include <sstream>
#include <string>

inline long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    long kib = 0;
    fields >> kib;
    return kib;
  }
  return 0;
}
