/*
 * Turns a parsed property list into XML text built up in one string. A short-lived writer walks
 * the document's nodes depth first from the root, and every step appends to the same buffer, so
 * the order of calls is the order of the output. A value XML cannot hold, or output past the size
 * limit, ends the walk with a thrown Refusal, so the caller gets complete text or none.
 */
#include <charconv>
#include <cmath>
#include <cstdio>

#include "Text.h"
#include "Xml.h"

namespace plutil {

namespace {

std::string Decimal(Int128 value) {
  const bool negative = value < 0;
  // Negating after the cast to unsigned keeps the lowest Int128 from overflowing, as its magnitude
  // has no signed form.
  UInt128 magnitude = negative ? UInt128{0} - static_cast<UInt128>(value) : static_cast<UInt128>(value);
  std::string digits;
  // Digits come out lowest first and go in at the front: -120 builds "0", "20", "120", then gains
  // its sign. Testing at the end makes zero give "0" and not an empty string.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  return negative ? "-" + digits : digits;
}

// The shortest text that reads back as the same double; "-0", "nan", "inf", "-inf" included.
std::string Real(double value) {
  char text[64];
  // to_chars writes no terminating NUL, so the text ends at result.ptr. The shortest form of a
  // double needs at most 24 characters, so it always fits.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

class XmlWriter {
 public:
  // Keeps only a reference, so the document must outlive the writer.
  explicit XmlWriter(const Document& document) : document_(document) {}

  std::string Write() {
    out_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    Value(document_.root, 0);
    out_ += "</plist>\n";
    Check();
    // A member is not moved by a plain return; without std::move the whole text would be copied.
    return std::move(out_);
  }

 private:
  // Called after every value: a graph that shares values is written out in full, so its size
  // is known only as it is written.
  void Check() const {
    if (out_.size() > kMaxFileBytes) {
      throw Refusal("the converted file would exceed " + std::to_string(kMaxFileBytes) + " bytes");
    }
  }

  void Indent(int level) { out_.append(static_cast<std::size_t>(level), '\t'); }

  // Text content, escaped; a CR goes out as a reference because a raw one reads back as LF.
  void Escaped(std::string_view text, const char* what) {
    // NextUtf8 advances the position, so the loop has no step of its own, and start to at spans
    // the bytes of one character.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t start = at;
      const auto c = static_cast<char32_t>(NextUtf8(text, at));
      if (!IsXmlChar(c)) {
        throw Refusal(std::string(what) + " holds " + CodePoint(c) +
                      (c == 0 ? " (NUL)" : c < 0x20 ? " (a control character)" : "") + ", which XML cannot hold");
      }
      switch (c) {
        case '&': out_ += "&amp;"; break;
        case '<': out_ += "&lt;"; break;
        case '>': out_ += "&gt;"; break;
        case '\r': out_ += "&#13;"; break;
        default: out_.append(text.substr(start, at - start));
      }
    }
  }

  // The content is not escaped here, so it must hold no markup characters; the callers pass only
  // formatted numbers and dates.
  void Element(const char* name, std::string_view content) {
    out_ += '<';
    out_ += name;
    out_ += '>';
    out_.append(content);
    out_ += "</";
    out_ += name;
    out_ += ">\n";
  }

  void Date(double seconds) {
    constexpr double kFirst = -63113904000.0;  // 0001-01-01T00:00:00Z
    constexpr double kPast = 252423993600.0;   // 10000-01-01T00:00:00Z
    // The range test is negated so that NaN, which fails both comparisons, is refused too. It also
    // has to precede the cast to int64_t, which is undefined for values out of range.
    if (!(seconds >= kFirst && seconds < kPast) || seconds != std::floor(seconds)) {
      throw Refusal("a date of " + Real(seconds) +
                    " seconds from 2001, which XML holds only in whole seconds of the years 1 to 9999");
    }
    const CivilTime t = CivilFrom2001(static_cast<int64_t>(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(t.year),
                  static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
                  static_cast<int>(t.minute), static_cast<int>(t.second));
    Element("date", text);
  }

  void Data(std::string_view bytes, int level) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out_ += "<data>\n";
    std::string line;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
      // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and spoil
      // the rest of the group.
      uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
      if (at + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
      if (at + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[at + 2]);
      line += kAlphabet[(group >> 18) & 63];
      line += kAlphabet[(group >> 12) & 63];
      // A missing second or third byte becomes padding: the single byte 0x4D gives "TQ==".
      line += at + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
      line += at + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
      // Lines grow by four characters, so 68 is hit exactly, after 51 bytes. The second test
      // flushes a shorter last line; empty data writes no line at all.
      if (line.size() == 68 || at + 3 >= bytes.size()) {
        Indent(level);
        out_ += line;
        out_ += '\n';
        line.clear();
      }
    }
    Indent(level);
    out_ += "</data>\n";
  }

  void Value(uint32_t index, int level) {
    const Node& node = document_.nodes[index];
    Indent(level);
    switch (node.kind) {
      case Kind::kTrue: out_ += "<true/>\n"; break;
      case Kind::kFalse: out_ += "<false/>\n"; break;
      case Kind::kInteger: Element("integer", Decimal(node.integer)); break;
      case Kind::kReal: Element("real", Real(node.number)); break;
      case Kind::kDate: Date(node.number); break;
      case Kind::kData: Data(document_.Text(node), level); break;
      case Kind::kString:
        out_ += "<string>";
        Escaped(document_.Text(node), "a string");
        out_ += "</string>\n";
        break;
      case Kind::kUid:
        throw Refusal("a UID (" + Decimal(node.integer) + "), a reference of an archive, which XML cannot hold");
      case Kind::kArray:
      case Kind::kDict: {
        const bool dict = node.kind == Kind::kDict;
        const char* name = dict ? "dict" : "array";
        if (node.size == 0) {
          out_ += std::string("<") + name + "/>\n";
          break;
        }
        out_ += std::string("<") + name + ">\n";
        for (std::size_t i = 0; i < node.size; ++i) {
          if (dict) {
            Indent(level + 1);
            out_ += "<key>";
            Escaped(document_.Text(document_.nodes[document_.Ref(node, i)]), "a key");
            out_ += "</key>\n";
          }
          // A dict's references hold all its keys first, then all its values in the same order.
          // With size 2, the pair at i = 1 takes its key from reference 1 and its value from
          // reference 3.
          Value(document_.Ref(node, dict ? node.size + i : i), level + 1);
        }
        Indent(level);
        out_ += std::string("</") + name + ">\n";
        break;
      }
    }
    Check();
  }

  const Document& document_;
  std::string out_;
};

}  // namespace

std::string WriteXml(const Document& document) { return XmlWriter(document).Write(); }

}  // namespace plutil
