#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "platform/core/TextStream.h"

// The state one read of a body shares across its nodes: the stream, the fields of the line
// being read (a nested node hands back what follows its end tag on that line) and why the
// body could not be taken, if it could not.
struct BodyReader {
  explicit BodyReader(platform::TextInputStream& input) : stream(input) {}

  platform::TextInputStream& stream;
  std::deque<std::string> fields;
  bool inComment = false;
  std::string failure;

  bool Fail(const std::string& why) {
    if (failure.empty()) failure = why;
    return false;
  }
};
