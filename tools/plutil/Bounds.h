#pragma once

// Limits on what one conversion may produce. A binary property list may refer to one object
// many times, and libplist copies the object for every reference: a few hundred bytes can
// stand for billions of objects. The graph is measured before libplist sees it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plutil {

constexpr uint64_t kMaxObjects = 1'000'000;      // objects after every reference is expanded
constexpr uint64_t kMaxOutputBytes = 64u << 20;  // bytes written, and bytes read
constexpr int kMaxDepth = 1000;                  // nesting of arrays and dictionaries

// Checks a binary property list ("bplist00...") against the limits; the empty text when it
// is within them, else why not. Only the structure is looked at: a file that passes may still
// be refused by libplist.
std::string CheckBinary(std::string_view bytes);

// Checks the nesting depth of an XML property list.
std::string CheckXml(std::string_view text);

}  // namespace plutil
