#pragma once

// Writing a node's body to text and reading a body text into a new node.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/TextStream.h"
#include "store/TestSupport.h"
#include "store/plistDict.h"

namespace testsupport {

inline std::string WriteBody(const plistDict& node, const std::filesystem::path& file, int32_t level = 1) {
  std::unique_ptr<platform::TextOutputStream> out = platform::TextOutputStream::Create(file);
  if (!out) return "<no stream>";
  node.Write(*out, level);
  if (!out->Close()) return "<not written>";
  return ReadFile(file);
}

// Reads body (the root's entries, then usually "</dict>") into a new root node.
inline std::shared_ptr<plistDict> ReadBody(const std::string& body, const std::filesystem::path& file) {
  WriteFile(file, body);
  auto node = std::make_shared<plistDict>();
  std::unique_ptr<platform::TextInputStream> in = platform::TextInputStream::Open(file);
  if (!in) return nullptr;
  node->Load(in.get(), "root", false, nullptr, nullptr, true);
  return node;
}

// One text for a whole tree: key=type:value for scalars, key=type{...} for child nodes.
inline std::string Describe(plistDict& node) {
  std::string text;
  for (std::size_t i = 0; i < node.types.Count(); ++i) {
    const std::string key = node.types.Key(i);
    const std::string type = node.types.Value(key);
    text += key + "=" + type;
    if (type == "dict" || type == "array") {
      std::shared_ptr<plistDict> child = node.child(key);
      text += "{" + (child ? Describe(*child) : std::string("<none>")) + "}";
    } else {
      text += node.values.HasKey(key) ? ":" + node.values.Value(key) : std::string("<no value>");
    }
    text += ";";
  }
  return text;
}

}  // namespace testsupport
