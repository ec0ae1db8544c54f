/*
 * Converts between the outside forms of text and dates and the ones the tool works with.
 * DecodeXmlInput settles the encoding from the first bytes or the XML declaration, converts
 * through iconv where needed, and then checks the result one character at a time with NextUtf8 and
 * IsXmlChar, so its callers get valid UTF-8. Dates go through day counts: the calendar functions
 * work from 1970, and a fixed shift moves the origin to 2001.
 */
#include "Text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "Document.h"

namespace plutil {

// Expects `at` to be inside the text and moves it only on success, so a caller that loops must
// stop at -1. The bytes 0xE2 0x82 0xAC build up as 0x2, 0x82, 0x20AC.
int32_t NextUtf8(std::string_view text, std::size_t& at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  int length = 0;
  char32_t c = 0;
  // The smallest value that needs this many bytes; anything lower is an overlong form. 0xC0 0x80
  // decodes to 0, below 0x80, and is refused.
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  if (text.size() - at < static_cast<std::size_t>(length)) return -1;
  for (int i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return -1;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  at += length;
  return static_cast<int32_t>(c);
}

std::string CodePoint(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

bool IsXmlChar(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  return (c < 0xD800 || c > 0xDFFF) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The encoding named in an XML declaration at the start of ASCII-compatible text; empty for none.
std::string DeclaredEncoding(std::string_view text) {
  if (!StartsWith(text, "<?xml")) return {};
  const std::size_t end = text.find("?>");
  const std::string_view declaration = text.substr(0, end);
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at = declaration.find_first_not_of(" \t\r\n", at + 8);
  if (at == std::string_view::npos || declaration[at] != '=') return {};
  at = declaration.find_first_not_of(" \t\r\n", at + 1);
  if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\'')) return {};
  const std::size_t close = declaration.find(declaration[at], at + 1);
  if (close == std::string_view::npos) return {};
  return std::string(declaration.substr(at + 1, close - at - 1));
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

struct IconvCloser {
  void operator()(iconv_t handle) const { iconv_close(handle); }
};

std::string ToUtf8(std::string_view bytes, const std::string& encoding) {
  iconv_t opened = iconv_open("UTF-8", encoding.c_str());
  // iconv_open reports failure as -1, not as null, so this is tested before the handle gets an
  // owner that would close it.
  if (opened == reinterpret_cast<iconv_t>(-1)) throw Refusal("unknown text encoding \"" + encoding + "\"");
  const std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser> handle(opened);
  std::string out;
  std::vector<char> buffer(64 * 1024);
  char* in = const_cast<char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    char* to = buffer.data();
    std::size_t room = buffer.size();
    const std::size_t done = iconv(handle.get(), &in, &left, &to, &room);
    out.append(buffer.data(), static_cast<std::size_t>(to - buffer.data()));
    // E2BIG only means that the buffer is full: iconv has moved `in` and `left` past what it
    // converted, and the next round goes on from there. Other errors, such as a sequence cut off
    // at the end, refuse the text at the byte where iconv stopped.
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      throw Refusal("not valid " + encoding + " text (at byte " + std::to_string(bytes.size() - left) + ")");
    }
  }
  return out;
}

}  // namespace

std::string DecodeXmlInput(std::string_view bytes) {
  std::string text;
  if (StartsWith(bytes, "\xEF\xBB\xBF")) {
    // The byte order mark outranks the declaration, which is not consulted here.
    text = std::string(bytes.substr(3));
  } else if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, std::string_view("<\0?\0", 4))) {
    text = ToUtf8(bytes.substr(StartsWith(bytes, "\xFF\xFE") ? 2 : 0), "UTF-16LE");
  } else if (StartsWith(bytes, "\xFE\xFF") || StartsWith(bytes, std::string_view("\0<\0?", 4))) {
    text = ToUtf8(bytes.substr(StartsWith(bytes, "\xFE\xFF") ? 2 : 0), "UTF-16BE");
  } else {
    const std::string encoding = Upper(DeclaredEncoding(bytes));
    // The name goes to iconv_open, where a suffix after slashes, such as //IGNORE, changes how bad
    // input is treated. Allowing only name characters keeps a file from choosing that.
    for (const char c : encoding) {
      const bool name = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
      if (!name) throw Refusal("not a property list: the encoding declared is no encoding name");
    }
    // A declaration that could be read byte by byte cannot be in UTF-16, so a claim of UTF-16 is
    // overruled and the bytes are taken as UTF-8.
    if (encoding.empty() || encoding == "UTF-8" || encoding == "UTF8" || StartsWith(encoding, "UTF-16")) {
      text = std::string(bytes);
    } else {
      text = ToUtf8(bytes, encoding);
    }
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const int32_t c = NextUtf8(text, at);
    if (c < 0) throw Refusal("not valid UTF-8 text (at byte " + std::to_string(start) + ")");
    if (!IsXmlChar(static_cast<char32_t>(c))) {
      throw Refusal("a character XML does not allow (" + CodePoint(static_cast<char32_t>(c)) + ") at byte " +
                    std::to_string(start));
    }
  }
  return text;
}

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, which puts the leap day last and lets one formula give the start
  // of each month. 2001-01-01 becomes year 2000, day 306 of era 5: 5 * 146097 + 306 - 719468 =
  // 11323, the shift used below.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  // Division rounds toward zero, so negative days are shifted first to land in the era below.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

constexpr int64_t kDaysFrom1970To2001 = 11323;

}  // namespace

int64_t SecondsFrom2001(const CivilTime& t) {
  const int64_t days = DaysFromCivil(t.year, t.month, t.day) - kDaysFrom1970To2001;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

CivilTime CivilFrom2001(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Brings the remainder into 0 to 86399 for times before 2001: -1 becomes day -1 with 86399
  // seconds, which is 2000-12-31 23:59:59.
  if (rest < 0) rest += 86400, --days;
  CivilTime t{};
  CivilFromDays(days + kDaysFrom1970To2001, t.year, t.month, t.day);
  t.hour = rest / 3600;
  t.minute = rest / 60 % 60;
  t.second = rest % 60;
  return t;
}

}  // namespace plutil
