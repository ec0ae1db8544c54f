// The body format: a node's entries as elements, one per line, one TAB per level.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Text.h"
#include "platform/core/TextStream.h"
#include "store/BodyReader.h"
#include "store/plist.h"
#include "store/plistDict.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Python's int() rules, which plistlib applies: digits with single underscores between them.
bool Digits(std::string_view text, int base) {
  if (text.empty() || text.front() == '_' || text.back() == '_') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      if (text[i + 1] == '_') return false;
      continue;
    }
    const bool digit = (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Decimal digits of a hexadecimal number (no sign, no underscores).
std::string HexToDecimal(std::string_view hex) {
  std::string decimal = "0";  // least significant digit first
  for (char c : hex) {
    int carry = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    for (char& d : decimal) {
      const int v = (d - '0') * 16 + carry;
      d = static_cast<char>('0' + v % 10);
      carry = v / 10;
    }
    for (; carry > 0; carry /= 10) decimal += static_cast<char>('0' + carry % 10);
  }
  return std::string(decimal.rbegin(), decimal.rend());
}

// An integer's text as every reader takes it: plain decimal digits. Other writers may put
// blanks around it, a "+", underscores or (after "0x") hexadecimal digits, which plistlib reads
// as the same number. A text that is no integer at all stays as it is.
std::string CanonicalInteger(const std::string& text) {
  std::string_view t = text;
  std::string digits;
  bool negative = false;
  if (StartsWith(t, "0x") || StartsWith(t, "0X")) {
    // Blanks may follow the number but not stand between "0x" and its digits.
    t = t.substr(2);
    const std::size_t digitsEnd = TrimBlanks(t).size();
    if (digitsEnd == 0 || TrimBlanks(t).data() != t.data()) return text;
    t = t.substr(0, digitsEnd);
    if (t.front() == '_') t.remove_prefix(1);
    // A number that long is of no use to anyone, and converting it would take long.
    if (t.size() > 4096 || !Digits(t, 16)) return text;
    for (char c : t) {
      if (c != '_') digits += c;
    }
    digits = HexToDecimal(digits);
  } else {
    t = TrimBlanks(t);
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
      negative = t.front() == '-';
      t.remove_prefix(1);
    }
    if (!Digits(t, 10)) return text;
    for (char c : t) {
      if (c != '_') digits += c;
    }
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  return (negative ? "-" : "") + digits.substr(first);
}

// What may stand between two elements: blanks, and control characters as some writers indent.
bool IsIndentation(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 32) return false;
  }
  return true;
}

// A text as the store keeps it: its line breaks are CR.
std::string StoreText(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = '\r';
  }
  return text;
}

// A piece of text for a message: without the blanks around it, and short.
std::string Excerpt(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, std::min<std::size_t>(last + 1 - first, 40));
}

// A text as the writer puts it in an element: escaped, and every line break of the store (CR,
// or CR LF as one) as the line break every XML reader takes, LF.
std::string ElementText(const std::string& text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines += '\n';
    } else {
      lines += text[i];
    }
  }
  return plistDict::BracketsToCode(lines);
}

// A code point XML 1.0 allows in a document.
bool IsXmlCharacter(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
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
  platform::AppendUtf8(out, code);
  return true;
}

}  // namespace

// "&" is escaped too: a bare one is not XML, so neither the conversion tool nor any other
// reader would take the file. ">" needs no escape but where it would end a CDATA section, so a
// text grows no more than it must.
std::string plistDict::BracketsToCode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>' && out.size() >= 2 && out.compare(out.size() - 2, 2, "]]") == 0) {
      out += "&gt;";
    } else {
      out += c;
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
  std::string text;
  WriteEntries(text, level, std::string::npos);
  stream.Write(text);
}

bool plistDict::WriteEntries(std::string& out, int32_t level, std::size_t limit) const {
  const std::string indent(level > 0 ? static_cast<std::size_t>(level) : 0, '\t');
  // The child node of each key, found once per node rather than once per entry: a node with
  // many children is written in linear time. Should the list hold a key twice, the last node
  // is the entry's, as a reader keeps the last of a key given twice.
  std::unordered_map<std::string_view, std::size_t> childOf;
  for (std::size_t j = 1; j < childrenNames.size() && j < children.size(); ++j) childOf[childrenNames[j]] = j;
  for (std::size_t i = 0; i < types.Count(); ++i) {
    if (out.size() > limit) return false;
    const std::string& k = types.Key(i);
    const std::string& t = types.Value(k);
    const bool node = t == "dict" || t == "array";
    const auto found = childOf.find(k);
    if (node && found == childOf.end()) continue;
    // A scalar whose value was never closed in the file it came from is written empty.
    const std::string v = !node && values.HasKey(k) ? ElementText(values.Value(k)) : std::string();
    if (!isArray) out += indent + "<key>" + ElementText(k) + "</key>\n";
    if (t == "data") {
      out += indent + "<data>\n" + indent + v + "\n" + indent + "</data>\n";
    } else if (node) {
      const plistDict& c = *children[found->second];
      if (c.count() > 0) {
        out += indent + "<" + t + ">\n";
        if (!c.WriteEntries(out, level + 1, limit)) return false;
        out += indent + "</" + t + ">\n";
      } else {
        out += indent + "<" + t + "/>\n";
      }
    } else if (t == "boolean") {
      out += indent + (v == "true" ? "<true/>\n" : "<false/>\n");
    } else {
      out += indent + "<" + t + ">" + v + "</" + t + ">\n";
    }
  }
  return out.size() <= limit;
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
  BodyReader body(stream->ReadAll());
  LoadNode(body, nodeName, arrayFlag, parentNode, std::move(owner), 0);
}

bool plistDict::LoadNode(BodyReader& body, const std::string& nodeName, bool arrayFlag,
                         const std::shared_ptr<plistDict>& parentNode, std::weak_ptr<plist> document,
                         int32_t depth) {
  Reset(nodeName, arrayFlag, parentNode, std::move(document));
  const std::string element = isArray ? "array" : "dict";
  const std::shared_ptr<plistDict> self = weak_from_this().lock();
  std::string key;
  bool keyOpen = false;  // a dict's key waits for its value
  std::string fileKey;
  XmlToken token;

  for (;;) {
    if (!body.Next(token)) return false;
    if (token.kind == XmlToken::Kind::kEndOfInput) return body.Fail("The file ends before </" + element + ">");
    if (token.kind == XmlToken::Kind::kText) {
      if (!IsIndentation(token.text)) return body.Fail("Text outside the elements: " + Excerpt(token.text));
      continue;
    }
    if (token.kind == XmlToken::Kind::kEnd) {
      if (token.name != element) return body.Fail("</" + token.name + "> closes a <" + element + ">");
      if (keyOpen) return body.Fail("The key " + key + " has no value");
      return true;
    }

    if (token.name == "key") {
      if (isArray) return body.Fail("A key inside an array");
      if (keyOpen) return body.Fail("The key " + key + " has no value");
      fileKey.clear();
      if (!token.selfClosing && !body.ReadContent("key", fileKey)) return false;
      // The store's line break is CR, so a key that holds a CR (a reference; the file's own line
      // breaks are LF by now) would come back as another key, or as the same as another one.
      if (fileKey.find('\r') != std::string::npos) {
        return body.Fail("A key holds a carriage return: " + Excerpt(fileKey));
      }
      key = StoreText(fileKey);
      keyOpen = true;
      continue;
    }
    if (isArray) {
      key = platform::Str(++indexOf);
    } else if (!keyOpen) {
      return body.Fail("A <" + token.name + "> without a key");
    }
    keyOpen = false;

    const std::string& tag = token.name;
    const bool nodeTag = tag == "dict" || tag == "array";
    if (nodeTag && depth >= kMaxDepth) return body.Fail(DepthMessage());
    // A key given twice keeps its last value, in the place of its first.
    if (types.HasKey(key)) DropEntry(key);

    if (nodeTag) {
      types.Set(key, tag);
      auto node = std::make_shared<plistDict>();
      childrenNames.push_back(key);
      children.push_back(node);
      if (token.selfClosing) {
        node->Reset(key, tag == "array", self, rootClass);
      } else if (!node->LoadNode(body, key, tag == "array", self, rootClass, depth + 1)) {
        return false;
      }
      continue;
    }
    const bool boolean = tag == "true" || tag == "false";
    // A value the file does not close leaves its type without a value.
    types.Set(key, boolean ? "boolean" : tag);
    std::string text;
    if (!token.selfClosing && !body.ReadContent(tag, text)) return false;
    if (boolean) {
      // Nothing but blanks may stand between <true> and </true>.
      if (!IsXmlBlank(text)) return body.Fail("Text inside <" + tag + ">: " + Excerpt(text));
      values.Set(key, tag);
      continue;
    }
    if (tag == "data") {
      std::string base64;
      for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') base64 += c;
      }
      text = std::move(base64);
    } else if (tag == "integer") {
      text = CanonicalInteger(text);
    }
    values.Set(key, StoreText(text));
  }
}

void plistDict::DropEntry(const std::string& key) {
  values.Remove(key);
  for (std::size_t p = childrenNames.size(); p-- > 1;) {
    if (childrenNames[p] == key) {
      childrenNames.erase(childrenNames.begin() + static_cast<std::ptrdiff_t>(p));
      children.erase(children.begin() + static_cast<std::ptrdiff_t>(p));
    }
  }
}
