/*
 * Fills and tidies the flat table that stands for a property list. AddText stores the bytes and
 * then the node that points at them, and MergeRepeatedKeys shortens dictionaries in place once
 * their runs in refs are complete.
 */
#include "Document.h"

#include <unordered_map>

namespace plutil {

uint32_t Document::Add(Node node) {
  if (nodes.size() >= kMaxObjects) throw Refusal("more than " + std::to_string(kMaxObjects) + " values");
  nodes.push_back(node);
  return static_cast<uint32_t>(nodes.size() - 1);
}

uint32_t Document::AddText(Kind kind, std::string_view bytes) {
  Node node(kind);
  node.at = text.size();
  node.size = static_cast<uint32_t>(bytes.size());
  text.append(bytes);
  return Add(node);
}

void MergeRepeatedKeys(Document& document) {
  // The views point into document.text, which must not change during the merge. With keys a, b, a
  // and values 1, 2, 3, the run becomes a, b, 3, 2 with size 2; the two slots left behind stay in
  // refs unused.
  std::unordered_map<std::string_view, std::size_t> seen;
  for (Node& node : document.nodes) {
    if (node.kind != Kind::kDict || node.size < 2) continue;
    seen.clear();
    std::size_t kept = 0;
    const uint64_t keys = node.at;
    const uint64_t values = node.at + node.size;
    for (std::size_t i = 0; i < node.size; ++i) {
      const std::string_view key = document.Text(document.nodes[document.refs[keys + i]]);
      const auto [found, added] = seen.emplace(key, kept);
      if (!added) {
        document.refs[values + found->second] = document.refs[values + i];
        continue;
      }
      document.refs[keys + kept] = document.refs[keys + i];
      document.refs[values + kept] = document.refs[values + i];
      ++kept;
    }
    if (kept == node.size) continue;
    // Values move down to follow the kept keys; the run in refs keeps its start.
    for (std::size_t i = 0; i < kept; ++i) document.refs[keys + kept + i] = document.refs[values + i];
    node.size = static_cast<uint32_t>(kept);
  }
}

}  // namespace plutil
