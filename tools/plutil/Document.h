#pragma once

// A property list as this tool holds it between reading one form and writing the other: a flat
// table of values. A container lists its children as a run of indices in `refs` (a dictionary
// as its keys, then its values), so a binary file's shared objects stay shared, and one
// million entries cost one table row each.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plutil {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

constexpr std::size_t kMaxFileBytes = 64u << 20;  // bytes read, and bytes written
constexpr std::size_t kMaxObjects = 10'000'000;   // distinct values held at once
constexpr int kMaxDepth = 1000;                   // nesting of arrays and dictionaries

enum class Kind : uint8_t { kDict, kArray, kString, kData, kInteger, kReal, kDate, kTrue, kFalse, kUid };

struct Node {
  Kind kind;
  uint32_t size = 0;  // container: entries (a dictionary's pairs); string and data: bytes
  uint64_t at = 0;    // container: first index in refs; string and data: offset in text
  union {
    Int128 integer;  // integer, UID
    double number;   // real; date as seconds from 2001-01-01 00:00:00 UTC
  };
  explicit Node(Kind k) : kind(k), integer(0) {}
};

struct Document {
  std::vector<Node> nodes;
  std::vector<uint32_t> refs;
  std::string text;  // strings (UTF-8) and data, back to back
  uint32_t root = 0;

  std::string_view Text(const Node& node) const { return std::string_view(text).substr(node.at, node.size); }
  uint32_t Ref(const Node& node, std::size_t i) const { return refs[node.at + i]; }
  // Adds a string or data node holding these bytes.
  uint32_t AddText(Kind kind, std::string_view bytes);
  uint32_t Add(Node node);
};

// Why a file is not converted; the message the user sees.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Keeps the last of each dictionary's entries that share a key, at the place of the first, as
// a dictionary does.
void MergeRepeatedKeys(Document& document);

}  // namespace plutil
