/*
 * Parses an XML property list into a Document. ReadXml decodes the bytes, and XmlReader then goes
 * through the text once, with at_ as the shared cursor. SkipMisc passes over what carries no
 * value, NextTag reads a tag, and Value chooses the parser by the tag's name, going through
 * Container for nested values and Content for text. Children are added before their container,
 * which needs their indices. Problems throw a Refusal, and Fail adds the line where the cursor
 * stands.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "Text.h"
#include "Xml.h"

namespace plutil {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Line ends as every XML reader sees them: CR LF and a lone CR become LF.
std::string NormalizeLineEnds(std::string text) {
  // Rewrites the text in place: each step reads one or two bytes and writes one, so `to` cannot
  // overtake `from`.
  std::size_t to = 0;
  for (std::size_t from = 0; from < text.size(); ++from) {
    if (text[from] == '\r') {
      text[to++] = '\n';
      if (from + 1 < text.size() && text[from + 1] == '\n') ++from;
    } else {
      text[to++] = text[from];
    }
  }
  text.resize(to);
  return text;
}

// A value as a message quotes it: the first 40 bytes or so, whole characters only.
std::string Quoted(std::string_view raw) {
  // The limit is tested before each step, so a four-byte character that starts at byte 39 is still
  // taken whole and the quote ends at 43. The text must be valid UTF-8, or `end` would not
  // advance.
  std::size_t end = 0;
  while (end < raw.size() && end < 40) NextUtf8(raw, end);
  return "\"" + std::string(raw.substr(0, end)) + (end < raw.size() ? "...\"" : "\"");
}

struct Tag {
  // A view into the reader's text_, which is const, so it stays good for as long as the reader
  // lives.
  std::string_view name;
  bool closing = false;      // </name>
  bool selfClosing = false;  // <name/>
};

class XmlReader {
 public:
  explicit XmlReader(std::string text) : text_(NormalizeLineEnds(std::move(text))) {}

  Document Read() {
    SkipMisc();
    Tag tag = NextTag();
    if (tag.closing) Fail("an end tag </" + std::string(tag.name) + "> before any value");
    // The plist element is optional: a bare value is read as the root. Inside the element exactly
    // one value is accepted, because ExpectEnd refuses a second.
    if (tag.name == "plist") {
      if (tag.selfClosing) Fail("an empty plist element");
      SkipMisc();
      const Tag value = NextTag();
      if (value.closing) Fail("a plist element without a value");
      document_.root = Value(value, 0);
      SkipMisc();
      ExpectEnd("plist");
    } else {
      document_.root = Value(tag, 0);
    }
    SkipMisc();
    if (at_ < text_.size()) Fail("more after the end of the property list");
    // Left until the whole text is read, when the runs in refs are complete and document_.text,
    // which the merge keeps views into, no longer grows.
    MergeRepeatedKeys(document_);
    return std::move(document_);
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    std::size_t line = 1;
    // Counting LF is enough because NormalizeLineEnds has replaced the other line ends. The count
    // is made only on failure, so normal reading pays nothing for it.
    for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) line += text_[i] == '\n';
    throw Refusal("not a property list: " + why + " (line " + std::to_string(line) + ")");
  }

  // substr throws when at_ is past the end, so the code that moves at_ must keep it within the
  // text; exactly at the end, the comparison is just false.
  bool At(std::string_view what) const { return std::string_view(text_).substr(at_, what.size()) == what; }

  void SkipPast(std::string_view end, const char* what) {
    const std::size_t found = text_.find(end, at_);
    if (found == std::string::npos) Fail(std::string("an unclosed ") + what);
    at_ = found + end.size();
  }

  // Comments and processing instructions; true when one was skipped.
  bool SkipComment() {
    if (At("<!--")) {
      SkipPast("-->", "comment");
      return true;
    }
    if (At("<?")) {
      SkipPast("?>", "processing instruction");
      return true;
    }
    return false;
  }

  // Blanks, comments, processing instructions and the document type declaration.
  void SkipMisc() {
    for (;;) {
      while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
      if (SkipComment()) continue;
      if (!At("<!DOCTYPE")) return;
      char quote = 0;
      int brackets = 0;
      // Starts after the nine characters matched above. A ">" in quotes or inside the bracketed
      // internal subset does not end the declaration, so both are tracked. What is declared there
      // is dropped, which is why Reference knows only the predefined entities.
      for (at_ += 9;; ++at_) {
        if (at_ >= text_.size()) Fail("an unclosed DOCTYPE");
        const char c = text_[at_];
        if (quote) {
          quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          ++brackets;
        } else if (c == ']') {
          --brackets;
        } else if (c == '>' && brackets <= 0) {
          ++at_;
          break;
        }
      }
    }
  }

  // Expects at_ on the "<" and leaves it just past the ">". Callers therefore run SkipMisc first
  // wherever blanks or comments may stand.
  Tag NextTag() {
    if (at_ >= text_.size()) Fail("the text ends before the property list does");
    if (text_[at_] != '<') Fail("text where an element belongs");
    Tag tag;
    ++at_;
    if (At("/")) {
      tag.closing = true;
      ++at_;
    }
    const std::size_t start = at_;
    while (at_ < text_.size() && !IsSpace(text_[at_]) && text_[at_] != '>' && text_[at_] != '/') ++at_;
    tag.name = std::string_view(text_).substr(start, at_ - start);
    if (tag.name.empty()) Fail("markup that is no element");
    char quote = 0;
    // Attributes are passed over unread, but their quotes are followed so that a ">" inside a
    // value does not end the tag.
    for (;; ++at_) {
      if (at_ >= text_.size()) Fail("an unclosed tag <" + std::string(tag.name) + ">");
      const char c = text_[at_];
      if (quote) {
        quote = c == quote ? 0 : quote;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        // Only a slash directly before the ">" makes the tag self-closing. The name is not empty,
        // so there is a character to look back at.
        tag.selfClosing = text_[at_ - 1] == '/';
        ++at_;
        return tag;
      }
    }
  }

  void ExpectEnd(std::string_view name) {
    const Tag tag = NextTag();
    if (!tag.closing || tag.name != name) Fail("<" + std::string(tag.name) + "> where </" + std::string(name) + "> belongs");
  }

  // One entity or character reference at at_ (on its "&"), appended as UTF-8.
  void Reference(std::string& out) {
    const std::size_t end = text_.find(';', at_);
    // Allows 11 characters between the "&" and the ";", which keeps a stray "&" from pairing with
    // a semicolon far down the text.
    if (end == std::string::npos || end - at_ > 12) Fail("a lone \"&\"");
    const std::string_view name = std::string_view(text_).substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    if (name == "lt") return out.push_back('<');
    if (name == "gt") return out.push_back('>');
    if (name == "amp") return out.push_back('&');
    if (name == "quot") return out.push_back('"');
    if (name == "apos") return out.push_back('\'');
    if (name.size() < 2 || name[0] != '#') Fail("an unknown entity &" + std::string(name) + ";");
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    uint32_t code = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    // from_chars stops at the first character that is no digit, so the end pointer must be checked
    // too: "#x4G" would otherwise pass as 4. IsXmlChar then turns away numbers such as 0 and the
    // surrogates.
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
        !IsXmlChar(code)) {
      Fail("a character reference XML does not allow: &" + std::string(name) + ";");
    }
    AppendUtf8(out, code);
  }

  // The character data of an element up to its end tag: references, CDATA sections, comments.
  std::string Content(std::string_view name) {
    std::string out;
    for (;;) {
      const std::size_t next = text_.find_first_of("<&", at_);
      if (next == std::string::npos) Fail("an unclosed <" + std::string(name) + ">");
      // Text is gathered in pieces, so a comment in the middle vanishes and joins what stands on
      // either side of it.
      out.append(text_, at_, next - at_);
      at_ = next;
      if (text_[at_] == '&') {
        Reference(out);
      } else if (At("<![CDATA[")) {
        const std::size_t end = text_.find("]]>", at_ + 9);
        if (end == std::string::npos) Fail("an unclosed CDATA section");
        // Copied as it stands: an "&" inside a CDATA section is plain text, not the start of a
        // reference.
        out.append(text_, at_ + 9, end - at_ - 9);
        at_ = end + 3;
      } else if (!SkipComment()) {
        // Anything else that starts with "<" has to be this element's end tag, so a child element
        // inside a scalar is refused here.
        ExpectEnd(name);
        return out;
      }
    }
  }

  std::string ScalarText(const Tag& tag) { return tag.selfClosing ? std::string() : Content(tag.name); }

  // The tag has already been read, and `depth` is the level of this value, with the root at 0. A
  // scalar is parsed before its node is added, so a refusal leaves no half-filled row.
  uint32_t Value(const Tag& tag, int depth) {
    if (tag.closing) Fail("an end tag </" + std::string(tag.name) + "> where a value belongs");
    const std::string_view name = tag.name;
    if (name == "dict" || name == "array") return Container(tag, depth);
    if (name == "string") return document_.AddText(Kind::kString, ScalarText(tag));
    // Decoded first, so the node's size counts the data's bytes rather than the base64 characters.
    if (name == "data") return document_.AddText(Kind::kData, Base64(ScalarText(tag)));
    if (name == "true" || name == "false") {
      if (!Trim(ScalarText(tag)).empty()) Fail("text inside <" + std::string(name) + ">");
      return document_.Add(Node(name == "true" ? Kind::kTrue : Kind::kFalse));
    }
    Node node(Kind::kInteger);
    if (name == "integer") {
      node.integer = Integer(ScalarText(tag));
    } else if (name == "real") {
      node.kind = Kind::kReal;
      node.number = Real(ScalarText(tag));
    } else if (name == "date") {
      node.kind = Kind::kDate;
      node.number = Date(ScalarText(tag));
    } else {
      Fail("an element <" + std::string(name) + "> that is no property list value");
    }
    return document_.Add(node);
  }

  uint32_t Container(const Tag& tag, int depth) {
    const bool dict = tag.name == "dict";
    // Tested before any child is read, which also bounds how deep Value and Container call each
    // other.
    if (depth > kMaxDepth) throw Refusal("nested more than " + std::to_string(kMaxDepth) + " levels deep");
    std::vector<uint32_t> keys;
    std::vector<uint32_t> values;
    if (!tag.selfClosing) {
      for (;;) {
        SkipMisc();
        const Tag next = NextTag();
        if (next.closing) {
          if (next.name != tag.name) Fail("</" + std::string(next.name) + "> where </" + std::string(tag.name) + "> belongs");
          break;
        }
        if (!dict) {
          values.push_back(Value(next, depth + 1));
          continue;
        }
        if (next.name != "key") Fail("a dictionary value without a key");
        keys.push_back(document_.AddText(Kind::kString, ScalarText(next)));
        SkipMisc();
        const Tag value = NextTag();
        if (value.closing || value.name == "key") Fail("a key without a value");
        values.push_back(Value(value, depth + 1));
      }
    }
    Node node(dict ? Kind::kDict : Kind::kArray);
    node.size = static_cast<uint32_t>(values.size());
    // The run is written only now because nested containers append their own runs to refs while
    // the children are read, and this one must stay unbroken. Two pairs give k1, k2, v1, v2 with a
    // size of 2.
    node.at = document_.refs.size();
    document_.refs.insert(document_.refs.end(), keys.begin(), keys.end());
    document_.refs.insert(document_.refs.end(), values.begin(), values.end());
    return document_.Add(node);
  }

  Int128 Integer(const std::string& raw) {
    std::string_view text = Trim(raw);
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    int base = 10;
    // Hexadecimal is taken only without a minus sign; after one, the "x" fails as a digit.
    if (!negative && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      base = 16;
      text.remove_prefix(2);
    }
    if (text.empty()) Fail("an integer without digits: \"" + raw + "\"");
    // Accumulated as a negative number, whose range holds the lowest value.
    constexpr Int128 kLowest = static_cast<Int128>(UInt128{1} << 127);
    Int128 value = 0;
    for (const char c : text) {
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
      if (digit >= base) Fail("not an integer: \"" + raw + "\"");
      // Division rounds a negative quotient up toward zero, so this finds the lowest value that
      // still has room for the digit. With a lowest of -128 and base 10, -12 may take an 8, as
      // -120 / 10 is -12, but not a 9, as -119 / 10 is -11.
      if (value < (kLowest + digit) / base) throw Refusal("an integer too large for a property list: " + Quoted(raw));
      value = value * base - digit;
    }
    // The lowest value has no positive counterpart, so it is valid only when a minus sign was
    // written.
    if (!negative && value == kLowest) throw Refusal("an integer too large for a property list: " + Quoted(raw));
    return negative ? value : -value;
  }

  double Real(const std::string& raw) {
    std::string_view text = Trim(raw);
    // from_chars does not accept a leading plus, so one is removed. It stays when a minus follows,
    // and "+-1" then fails as it should.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec == std::errc::invalid_argument || result.ptr != text.data() + text.size()) {
      Fail("not a real number: \"" + raw + "\"");
    }
    // Past the range of a double a number reads as an infinity, below it as zero, as elsewhere.
    if (result.ec == std::errc::result_out_of_range) return std::strtod(std::string(text).c_str(), nullptr);
    return value;
  }

  // YYYY[-MM[-DD[THH[:MM[:SS]]]]]Z, in UTC.
  double Date(const std::string& raw) {
    const std::string_view text = Trim(raw);
    // The fields that the text leaves out keep these values: the first month, the first day,
    // midnight.
    CivilTime t{0, 1, 1, 0, 0, 0};
    int64_t* const fields[] = {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second};
    const char separators[] = {0, '-', '-', 'T', ':', ':'};
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
      // A missing separator ends the date early. "2024-03Z" fills the year and month, stops at the
      // "Z" and means 2024-03-01 00:00:00.
      if (i > 0 && (at >= text.size() || text[at] != separators[i])) break;
      if (i > 0) ++at;
      const std::size_t digits = i == 0 ? 4 : 2;
      int64_t value = 0;
      for (std::size_t k = 0; k < digits; ++k, ++at) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9') Fail("not a date: \"" + raw + "\"");
        value = value * 10 + (text[at] - '0');
      }
      *fields[i] = value;
    }
    // Just the "Z" may be left. The length is compared first, so text[at] is read only when it
    // exists.
    if (at + 1 != text.size() || text[at] != 'Z') Fail("not a date: \"" + raw + "\"");
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0);
    // The month is checked before it indexes kDays. February is allowed 29 days there, and the
    // leap test then sorts out the years: 2000 has the day, 1900 does not.
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1] ||
        (t.month == 2 && t.day == 29 && !leap) || t.hour > 23 || t.minute > 59 || t.second > 59) {
      Fail("not a date: \"" + raw + "\"");
    }
    // Years up to 9999 stay far below 2^53 seconds, so the conversion to double is exact.
    return static_cast<double>(SecondsFrom2001(t));
  }

  std::string Base64(const std::string& raw) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    bool padding = false;
    for (const char c : raw) {
      if (IsSpace(c)) continue;
      int value = -1;
      if (c >= 'A' && c <= 'Z') value = c - 'A';
      if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
      if (c >= '0' && c <= '9') value = c - '0' + 52;
      if (c == '+') value = 62;
      if (c == '/') value = 63;
      if (c == '=') {
        padding = true;
        continue;
      }
      // After the first "=" only more of them and blanks may follow. Their number is not checked,
      // so data without padding is read as well.
      if (value < 0 || padding) Fail("data that is not base64");
      bits = (bits << 6) | static_cast<uint32_t>(value);
      // Four characters of 6 bits make 24 bits, or three bytes; the casts to char keep the low 8
      // bits of each shift.
      if (++count % 4 == 0) {
        out += static_cast<char>(bits >> 16);
        out += static_cast<char>(bits >> 8);
        out += static_cast<char>(bits);
        bits = 0;
      }
    }
    // One character left over holds 6 bits, too few for a byte.
    if (count % 4 == 1) Fail("data that is not base64");
    if (count % 4 == 2) out += static_cast<char>(bits >> 4);
    // Three characters hold 18 bits: two bytes and 2 spare bits, which are dropped. "TWE="
    // collects 79236; shifted by 10 it gives 77, "M", and by 2 it gives 97 in the low byte, "a".
    if (count % 4 == 3) {
      out += static_cast<char>(bits >> 10);
      out += static_cast<char>(bits >> 2);
    }
    return out;
  }

  const std::string text_;
  std::size_t at_ = 0;
  Document document_;
};

}  // namespace

Document ReadXml(std::string_view bytes) { return XmlReader(DecodeXmlInput(bytes)).Read(); }

}  // namespace plutil
