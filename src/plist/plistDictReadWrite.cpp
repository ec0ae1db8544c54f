// The body format: a node's entries as elements, one per line, one TAB per level.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "platform/core/TextStream.h"
#include "plist/plist.h"
#include "plist/plistDict.h"

namespace {

const std::string kCR = "\r";

// Deeper elements are not read as nodes of their own: every walk over the tree recurses once
// per level, so a hostile file must not be able to nest without bound.
constexpr int32_t kMaxDepth = 1000;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// "&" is escaped too: a bare one is not XML, so neither the conversion tool nor any other
// reader would take the file, and texts that other writers escaped ("&amp;H336699") would
// come back changed. "&amp;" is undone last, so "&amp;lt;" reads back as "&lt;".
std::string plistDict::BracketsToCode(const std::string& text) {
  return platform::ReplaceAll(platform::ReplaceAll(platform::ReplaceAll(text, "&", "&amp;"), "<", "&lt;"), ">",
                              "&gt;");
}

std::string plistDict::CodeToBrackets(const std::string& text) {
  return platform::ReplaceAll(platform::ReplaceAll(platform::ReplaceAll(text, "&lt;", "<"), "&gt;", ">"), "&amp;",
                              "&");
}

std::string plistDict::StripAll(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) < 32) ++start;
  return text.substr(start);
}

void plistDict::Write(platform::TextOutputStream& stream, int32_t level) const {
  const std::string indent(level > 0 ? static_cast<std::size_t>(level) : 0, '\t');
  for (std::size_t i = 0; i < types.Count(); ++i) {
    const std::string& k = types.Key(i);
    const std::string& t = types.Value(k);
    const bool node = t == "dict" || t == "array";
    // A scalar whose value was never closed in the file it came from is written empty.
    const std::string v = !node && values.HasKey(k) ? BracketsToCode(values.Value(k)) : std::string();
    if (!isArray) stream.WriteLine(indent + "<key>" + k + "</key>");
    if (t == "data") {
      stream.WriteLine(indent + "<data>");
      stream.WriteLine(indent + v);
      stream.WriteLine(indent + "</data>");
    } else if (node) {
      for (std::size_t j = 1; j < childrenNames.size(); ++j) {
        if (childrenNames[j] != k) continue;
        const plistDict& c = *children[j];
        if (c.count() > 0) {
          stream.WriteLine(indent + "<" + t + ">");
          c.Write(stream, level + 1);
          stream.WriteLine(indent + "</" + t + ">");
        } else {
          stream.WriteLine(indent + "<" + t + "/>");
        }
      }
    } else if (t == "boolean") {
      stream.WriteLine(indent + (v == "true" ? "<true/>" : "<false/>"));
    } else {
      stream.WriteLine(indent + "<" + t + ">" + v + "</" + t + ">");
    }
  }
}

void plistDict::Load(platform::TextInputStream* stream, const std::string& nodeName, bool arrayFlag,
                     const std::shared_ptr<plistDict>& parentNode, plist* document, bool read) {
  LoadNode(stream, nodeName, arrayFlag, parentNode, document ? std::weak_ptr<plist>(document->self_) : std::weak_ptr<plist>(),
           read, 0);
}

void plistDict::LoadNode(platform::TextInputStream* stream, const std::string& nodeName, bool arrayFlag,
                         const std::shared_ptr<plistDict>& parentNode, std::weak_ptr<plist> document, bool read,
                         int32_t depth) {
  values.Clear();
  types.Clear();
  name = nodeName;
  parent = parentNode;
  rootClass = std::move(document);
  isArray = arrayFlag;
  indexOf = -1;

  const std::string endTag = isArray ? "</array>" : "</dict>";
  if (!read || stream == nullptr) return;

  std::string field;
  std::string key;
  std::string lastType;
  std::string collected;
  bool open = false;

  auto closeValue = [&] {
    values.Set(key, collected);
    open = false;
  };

  auto fieldStep = [&] {
    if (StartsWith(field, "<key>")) {
      key = field.substr(5);
      if (EndsWith(key, "</key>")) key.resize(key.size() - 6);
      return;
    }
    if (field == endTag) return;
    if (open) {
      const std::string closing = "</" + lastType + ">";
      const std::size_t at = field.find(closing);
      if (at != std::string::npos) {
        collected += CodeToBrackets(field.substr(0, at));
        closeValue();
      } else {
        collected += CodeToBrackets(field);
      }
      return;
    }
    const std::size_t gt = field.find('>');
    if (gt == std::string::npos) return;
    std::string tag = field.substr(0, gt);
    if (StartsWith(tag, "<")) tag.erase(0, 1);

    if (tag == "false/" || tag == "true/") {
      const std::string value = tag == "true/" ? "true" : "false";
      types.Set(key, "boolean");
      values.Set(key, value);
      lastType = "boolean";
      return;
    }
    if (tag == "/" + lastType || tag == "/key") return;

    const bool selfClosing = EndsWith(tag, "/");
    if (selfClosing) tag.pop_back();
    lastType = tag;
    types.Set(key, tag);
    if (tag == "dict" || tag == "array") {
      const bool childIsArray = tag == "array";
      auto node = std::make_shared<plistDict>();
      childrenNames.push_back(key);
      children.push_back(node);
      const bool readChild = !selfClosing && depth < kMaxDepth;
      node->LoadNode(stream, key, childIsArray, weak_from_this().lock(), rootClass, readChild, depth + 1);
      if (selfClosing) field.clear();
      return;
    }
    if (selfClosing) {
      values.Set(key, "");
      return;
    }
    const std::string rest = field.substr(gt + 1);
    const std::size_t at = rest.find("</" + tag);
    if (at != std::string::npos) {
      values.Set(key, CodeToBrackets(rest.substr(0, at)));
    } else {
      collected = CodeToBrackets(rest);
      open = true;
    }
  };

  while (!stream->Eof() && field != endTag && field != "<dict/>") {
    if (isArray && !open) {
      ++indexOf;
      key = platform::Str(indexOf);
    }
    const std::string line = platform::ReplaceAll(StripAll(stream->ReadLine()), "><", ">" + kCR + "<");
    for (const std::string& f : platform::SplitFields(line, kCR)) {
      field = f;
      fieldStep();
    }
    if (open && lastType != "data") collected += kCR;
  }
}
