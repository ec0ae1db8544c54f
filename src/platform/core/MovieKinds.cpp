/*
 * Holds one constant list of movie extensions, built on first use and handed out by reference to
 * callers.
 */
#include "platform/core/MovieKinds.h"

namespace platform {

const std::vector<std::string>& MovieFileExtensions() {
  static const std::vector<std::string> extensions = {
      "mp4", "m4v", "mkv", "webm", "mov", "qt",  "avi", "mpg", "mpeg", "m2v", "vob", "ts",
      "m2ts", "mts", "flv", "wmv", "asf", "ogv", "ogm", "3gp", "3g2", "dv", "mxf", "divx"};
  return extensions;
}

}  // namespace platform
