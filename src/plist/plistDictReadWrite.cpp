// The body format: a node's entries as elements, one per line, one TAB per level.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Text.h"
#include "platform/core/TextStream.h"
#include "plist/BodyReader.h"
#include "plist/plist.h"
#include "plist/plistDict.h"

namespace {

const std::string kCR = "\r";

// Every walk over the tree recurses once per level, so a hostile file must not be able to nest
// without bound. A deeper file is refused whole: reading part of it would lose the rest.
constexpr int32_t kMaxDepth = 1000;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Indentation between elements: control characters and blanks.
std::string StripIndent(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= 32) ++start;
  return text.substr(start);
}

bool IsNameCharacter(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
  return letter || (!first && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
}

bool IsElementName(std::string_view tag) {
  if (tag.empty()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (!IsNameCharacter(tag[i], i == 0)) return false;
  }
  return true;
}

// A code point XML 1.0 allows in a document.
bool IsXmlCharacter(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

void AppendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text an entity or character reference stands for ("lt", "#38", "#x26"); false for a
// name that is none of them, which then stays as it is.
bool DecodeReference(std::string_view name, std::string& out) {
  if (name == "lt") return out += '<', true;
  if (name == "gt") return out += '>', true;
  if (name == "amp") return out += '&', true;
  if (name == "quot") return out += '"', true;
  if (name == "apos") return out += '\'', true;
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return false;
  uint32_t code = 0;
  for (char c : digits) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    code = code * (hex ? 16 : 10) + digit;
  }
  if (!IsXmlCharacter(code)) return false;
  AppendUtf8(code, out);
  return true;
}

}  // namespace

// "&" is escaped too: a bare one is not XML, so neither the conversion tool nor any other
// reader would take the file.
std::string plistDict::BracketsToCode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// One pass over the text, so "&amp;lt;" reads back as "&lt;": the five entities XML predefines
// and character references, decimal and hexadecimal.
std::string plistDict::CodeToBrackets(const std::string& text) {
  if (text.find('&') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      const std::size_t semicolon = text.find(';', i + 1);
      if (semicolon != std::string::npos && semicolon - i <= 11 &&
          DecodeReference(std::string_view(text).substr(i + 1, semicolon - i - 1), out)) {
        i = semicolon + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string plistDict::StripAll(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) < 32) ++start;
  return text.substr(start);
}

void plistDict::Write(platform::TextOutputStream& stream, int32_t level) const {
  WriteEntries(stream, level);
}

void plistDict::WriteEntries(platform::TextOutputStream& stream, int32_t level) const {
  const std::string indent(level > 0 ? static_cast<std::size_t>(level) : 0, '\t');
  // The child nodes of each key, in child-list order, found once per node rather than once
  // per entry: a node with many children is written in linear time.
  std::unordered_map<std::string_view, std::vector<std::size_t>> childrenOf;
  for (std::size_t j = 1; j < childrenNames.size() && j < children.size(); ++j) {
    childrenOf[childrenNames[j]].push_back(j);
  }
  for (std::size_t i = 0; i < types.Count(); ++i) {
    const std::string& k = types.Key(i);
    const std::string& t = types.Value(k);
    const bool node = t == "dict" || t == "array";
    // A scalar whose value was never closed in the file it came from is written empty. A line
    // break inside a value (CR in the store) goes out as the writer's own line break, LF,
    // which is how every XML reader reads a line break back.
    const std::string v =
        !node && values.HasKey(k) ? platform::ReplaceAll(BracketsToCode(values.Value(k)), kCR, "\n") : std::string();
    if (!isArray) stream.WriteLine(indent + "<key>" + k + "</key>");
    if (t == "data") {
      stream.WriteLine(indent + "<data>");
      stream.WriteLine(indent + v);
      stream.WriteLine(indent + "</data>");
    } else if (node) {
      const auto found = childrenOf.find(k);
      if (found == childrenOf.end()) continue;
      for (std::size_t j : found->second) {
        const plistDict& c = *children[j];
        if (c.count() > 0) {
          stream.WriteLine(indent + "<" + t + ">");
          c.WriteEntries(stream, level + 1);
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

void plistDict::Reset(const std::string& nodeName, bool arrayFlag, const std::shared_ptr<plistDict>& parentNode,
                      std::weak_ptr<plist> document) {
  values.Clear();
  types.Clear();
  name = nodeName;
  parent = parentNode;
  rootClass = std::move(document);
  isArray = arrayFlag;
  indexOf = -1;
}

void plistDict::Load(platform::TextInputStream* stream, const std::string& nodeName, bool arrayFlag,
                     const std::shared_ptr<plistDict>& parentNode, plist* document, bool read) {
  std::weak_ptr<plist> owner = document ? std::weak_ptr<plist>(document->self_) : std::weak_ptr<plist>();
  if (!read || stream == nullptr) {
    Reset(nodeName, arrayFlag, parentNode, std::move(owner));
    return;
  }
  BodyReader body(*stream);
  LoadNode(body, nodeName, arrayFlag, parentNode, std::move(owner), 0);
}

bool plistDict::LoadNode(BodyReader& body, const std::string& nodeName, bool arrayFlag,
                         const std::shared_ptr<plistDict>& parentNode, std::weak_ptr<plist> document,
                         int32_t depth) {
  Reset(nodeName, arrayFlag, parentNode, std::move(document));
  const std::string endTag = isArray ? "</array>" : "</dict>";

  const std::shared_ptr<plistDict> self = weak_from_this().lock();
  std::string key;
  std::string lastType;
  std::string collected;
  bool open = false;

  for (;;) {
    if (body.fields.empty()) {
      if (body.stream.Eof()) {
        return body.Fail(open ? "A <" + lastType + "> value is not closed" : "The file ends before " + endTag);
      }
      // The lines of a value are taken as they stand (a blank or TAB at their start is part of
      // the text); between elements the indentation goes, blanks as well as TABs. Data is
      // Base64, whose lines are joined without their indentation and with no line break.
      const bool keepText = open && lastType != "data";
      if (keepText) collected += kCR;
      std::string line = body.stream.ReadLine();
      if (!keepText) line = StripIndent(line);
      for (std::string& f : platform::SplitFields(platform::ReplaceAll(line, "><", ">" + kCR + "<"), kCR)) {
        body.fields.push_back(std::move(f));
      }
      continue;
    }
    std::string field = std::move(body.fields.front());
    body.fields.pop_front();

    if (body.inComment) {
      if (field.find("-->") != std::string::npos) body.inComment = false;
      continue;
    }
    if (open) {
      const std::size_t at = field.find("</" + lastType + ">");
      const std::string text = field.substr(0, at);
      if (text.find('<') != std::string::npos) return body.Fail("Markup inside a value: " + field);
      collected += CodeToBrackets(text);
      if (at != std::string::npos) {
        values.Set(key, collected);
        open = false;
      }
      continue;
    }
    if (field.empty()) continue;
    if (StartsWith(field, "<!--")) {
      if (field.find("-->", 4) == std::string::npos) body.inComment = true;
      continue;
    }
    if (StartsWith(field, "<key>")) {
      key = field.substr(5);
      if (EndsWith(key, "</key>")) key.resize(key.size() - 6);
      continue;
    }
    if (field == endTag) return true;

    const std::size_t gt = field.find('>');
    if (field[0] != '<' || gt == std::string::npos) return body.Fail("Text outside the elements: " + field);
    std::string tag = field.substr(1, gt - 1);

    if (tag == "false/" || tag == "true/") {
      if (isArray) key = platform::Str(++indexOf);
      types.Set(key, "boolean");
      values.Set(key, tag == "true/" ? "true" : "false");
      lastType = "boolean";
      continue;
    }
    if (tag == "/" + lastType || tag == "/key") continue;

    const bool selfClosing = EndsWith(tag, "/");
    if (selfClosing) tag.pop_back();
    if (!IsElementName(tag)) return body.Fail("Markup the reader does not take: " + field);
    const bool nodeTag = tag == "dict" || tag == "array";
    if (nodeTag && depth >= kMaxDepth) return body.Fail("Nested more than " + platform::Str(kMaxDepth) + " levels deep");
    if (isArray) key = platform::Str(++indexOf);
    lastType = tag;
    types.Set(key, tag);
    if (nodeTag) {
      auto node = std::make_shared<plistDict>();
      childrenNames.push_back(key);
      children.push_back(node);
      if (selfClosing) {
        node->Reset(key, tag == "array", self, rootClass);
      } else if (!node->LoadNode(body, key, tag == "array", self, rootClass, depth + 1)) {
        return false;
      }
      continue;
    }
    if (selfClosing) {
      values.Set(key, "");
      continue;
    }
    const std::string rest = field.substr(gt + 1);
    const std::size_t at = rest.find("</" + tag + ">");
    // A comment, a CDATA section or an element inside a value: taking it as text would change it.
    if (rest.substr(0, at).find('<') != std::string::npos) return body.Fail("Markup inside a value: " + field);
    if (at != std::string::npos) {
      values.Set(key, CodeToBrackets(rest.substr(0, at)));
    } else {
      collected = CodeToBrackets(rest);
      open = true;
    }
  }
}
