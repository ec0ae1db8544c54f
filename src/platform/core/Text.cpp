/*
 * Converts between numbers and text, and works on UTF-8 strings with positions counted from 1 in
 * code points. Left, Right, Mid and InStr turn positions into byte offsets with ByteOffset, and
 * InStr turns them back with CodePointIndex; both walk from the start of the text through
 * NextCodePoint, so their cost grows with the distance. The field and case functions work on bytes
 * directly. CDbl reads the longest number at the front of a text, and Format rounds on decimal
 * digits instead of the binary value.
 */
#include "platform/core/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace platform {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Byte offset just past the code point that starts at pos. A malformed sequence counts as one
// character per byte, so every byte belongs to exactly one character.
std::size_t NextCodePoint(std::string_view text, std::size_t pos) {
  // pos must be less than text.size().
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 1;
  // Bytes 0x80 to 0xC1 and 0xF5 upward cannot start a well-formed sequence and keep length 1. "é"
  // is C3 A9, so its lead byte gives 2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  // A sequence cut off by the end of the text counts its lead byte alone.
  if (pos + length > text.size()) return pos + 1;
  for (std::size_t i = 1; i < length; ++i) {
    // Continuation bytes have the form 10xxxxxx, and the mask keeps those top two bits.
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return pos + 1;
  }
  return pos + length;
}

// Byte offset of the code point with 0-based index n, or text.size() when there are fewer.
std::size_t ByteOffset(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  while (n > 0 && pos < text.size()) {
    pos = NextCodePoint(text, pos);
    --n;
  }
  return pos;
}

// Counts the characters that start before byteOffset. An offset inside a character includes that
// character: offset 1 in "é" gives 1, which ByteOffset maps to 2. InStr uses that mismatch to
// detect a match off a boundary.
std::size_t CodePointIndex(std::string_view text, std::size_t byteOffset) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < byteOffset && pos < text.size(); pos = NextCodePoint(text, pos)) ++count;
  return count;
}

// Adds one unit in the last place to a string of decimal digits; returns true on carry out.
bool IncrementDigits(std::string& digits) {
  // "199" becomes "200" without a carry. "99" becomes "00" with one, and the caller has to put the
  // "1" in front. An empty string counts as a carry too.
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

}  // namespace

int32_t ToInt32(double value) {
  // NaN and the limits are handled before the cast, because casting a double that int32_t cannot
  // hold is undefined. Infinities end at the limits; 2.9 gives 2 and -2.9 gives -2.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);  // truncates toward zero
}

std::string Str(double value) {
  std::array<char, 64> buffer{};
  // Without a format, to_chars writes the shortest text that reads back to the same double,
  // whatever the locale: 0.1 gives "0.1".
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string Str(int64_t value) { return std::to_string(value); }

double CDbl(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;

  if (pos + 1 < text.size() && text[pos] == '&' && (text[pos + 1] == 'h' || text[pos + 1] == 'H')) {
    // Adding up in a double means that long inputs lose precision but do not wrap. "&hFF" gives 15
    // * 16 + 15 = 255, and "&h" alone gives 0. A sign before the "&" is not accepted, so "-&hFF"
    // ends as 0 below.
    double value = 0.0;
    for (pos += 2; pos < text.size() && HexDigit(text[pos]) >= 0; ++pos) value = value * 16.0 + HexDigit(text[pos]);
    return value;
  }

  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // The sign stays outside the range given to from_chars, which refuses a "+"; it is applied at
  // the end.
  const std::size_t start = pos;
  // The zero counts matter only when the number turns out to be out of range.
  std::size_t integerDigits = 0, leadingZeros = 0, fractionZeros = 0;
  bool seenNonZero = false;
  while (pos < text.size() && IsDigit(text[pos])) {
    if (text[pos] != '0') seenNonZero = true;
    if (!seenNonZero) ++leadingZeros;
    ++integerDigits;
    ++pos;
  }
  std::size_t fractionDigits = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) {
      if (text[pos] != '0') seenNonZero = true;
      if (!seenNonZero) ++fractionZeros;
      ++fractionDigits;
      ++pos;
    }
  }
  // Texts such as "abc", "-" and "." have no digit and give 0.
  if (integerDigits + fractionDigits == 0) return 0.0;
  long long exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t e = pos + 1;
    bool negativeExponent = false;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
      negativeExponent = text[e] == '-';
      ++e;
    }
    // The "e" belongs to the number only when a digit follows, so "2em" reads as 2.
    if (e < text.size() && IsDigit(text[e])) {
      while (e < text.size() && IsDigit(text[e])) {
        // The cap keeps a long exponent from overflowing; further digits are skipped, not added.
        if (exponent < 100000000) exponent = exponent * 10 + (text[e] - '0');
        ++e;
      }
      if (negativeExponent) exponent = -exponent;
      pos = e;
    }
  }

  double value = 0.0;
  const auto result = std::from_chars(text.data() + start, text.data() + pos, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Which way it left the range: the decimal magnitude of the first significant digit.
    const long long significantInteger = static_cast<long long>(integerDigits - leadingZeros);
    // 1e400 gives 1 + 400 = 401 and becomes infinity. 0.001e-400 has two zeros after the point,
    // gives -400 - 2 = -402 and becomes 0.
    const long long magnitude = significantInteger > 0
                                    ? significantInteger + exponent
                                    : exponent - static_cast<long long>(fractionZeros);
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

std::string Format(double value, std::string_view pattern) {
  // The pattern splits into a prefix, a run of "0" and "#" with an optional point, and a suffix.
  // With "0.0#" there is one integer zero, two fraction places and one required place, so 3.14159
  // gives "3.14" and 3 gives "3.0".
  const std::size_t numberStart = pattern.find_first_of("0#.");
  if (pattern.find_first_of("0#") == std::string_view::npos || numberStart == std::string_view::npos) {
    return Str(value);
  }
  std::size_t pos = numberStart;
  std::size_t integerZeros = 0;
  while (pos < pattern.size() && (pattern[pos] == '0' || pattern[pos] == '#')) {
    if (pattern[pos] == '0') ++integerZeros;
    ++pos;
  }
  std::size_t fractionZeros = 0, fractionPlaces = 0;
  if (pos < pattern.size() && pattern[pos] == '.') {
    ++pos;
    while (pos < pattern.size() && (pattern[pos] == '0' || pattern[pos] == '#')) {
      // Required digits are those up to the last "0"; "#" after them may be dropped.
      ++fractionPlaces;
      if (pattern[pos] == '0') fractionZeros = fractionPlaces;
      ++pos;
    }
  }
  std::string prefix(pattern.substr(0, numberStart));
  const std::string suffix(pattern.substr(pos));

  // Infinity and NaN have no digits to lay out, so the pattern is dropped.
  if (!std::isfinite(value)) return Str(value);

  // The shortest digits that read back to the value, then decimal rounding on them.
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                     std::chars_format::scientific);
  const std::string_view scientific(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
  const std::size_t ePos = scientific.find('e');
  // 1234.5 is written as "1.2345e+03", which gives the digits "12345", exponent 3 and pointAt 4.
  std::string digits;
  for (char c : scientific.substr(0, ePos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // from_chars accepts a "-" but not a "+", so the "+" is stepped over.
  std::from_chars(scientific.data() + ePos + 1 + (scientific[ePos + 1] == '+' ? 1 : 0),
                  scientific.data() + scientific.size(), exponent);
  const long long pointAt = static_cast<long long>(exponent) + 1;  // digits before the point

  std::string integerPart, fractionPart;
  // 1234.5 splits into "1234" and "5". 1500 has the digits "15" with pointAt 4 and is filled up to
  // "1500". 0.05 has the digit "5" with pointAt -1, so one zero goes in front and the fraction is
  // "05".
  if (pointAt > 0) {
    const auto n = static_cast<std::size_t>(pointAt);
    integerPart = digits.substr(0, std::min(n, digits.size()));
    if (n > digits.size()) integerPart.append(n - digits.size(), '0');
    if (n < digits.size()) fractionPart = digits.substr(n);
  } else {
    fractionPart = std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
  }
  // Only the first dropped digit decides, and halves round away from zero because the digits are
  // those of the absolute value. 2.675 with "0.00" gives 2.68, although the nearest double lies
  // slightly below 2.675.
  const bool roundUp = fractionPart.size() > fractionPlaces && fractionPart[fractionPlaces] >= '5';
  fractionPart.resize(fractionPlaces, '0');
  if (roundUp) {
    // Both parts are joined so that a carry can cross the point: 9.96 with "0.0" has "99" left,
    // which becomes "100" and splits into "10" and "0".
    std::string all = integerPart + fractionPart;
    if (IncrementDigits(all)) all.insert(all.begin(), '1');
    integerPart = all.substr(0, all.size() - fractionPlaces);
    fractionPart = all.substr(all.size() - fractionPlaces);
  }
  const std::size_t firstNonZero = integerPart.find_first_not_of('0');
  integerPart = firstNonZero == std::string::npos ? std::string() : integerPart.substr(firstNonZero);
  // At least one digit stands before the point, so 0.5 with "#.0" gives "0.5"; 5 with "000" gives
  // "005".
  const std::size_t minimumInteger = std::max<std::size_t>(integerZeros, 1);
  if (integerPart.size() < minimumInteger) integerPart.insert(0, minimumInteger - integerPart.size(), '0');
  while (fractionPart.size() > fractionZeros && fractionPart.back() == '0') fractionPart.pop_back();

  // Tested after rounding, so -0.004 with "0.00" gives "0.00" without a minus.
  const bool isZero = integerPart.find_first_not_of('0') == std::string::npos &&
                      fractionPart.find_first_not_of('0') == std::string::npos;
  const bool negative = std::signbit(value) && !isZero;

  std::string sign = negative ? "-" : "";
  // Only the prefix is searched. "+0" shows either sign, giving "+5" and "-5", while "-0" shows
  // only a minus. With no sign character the minus follows the prefix, so -5 with "$0" gives
  // "$-5". Clearing sign afterwards keeps it from being added twice.
  const std::size_t signAt = prefix.find_first_of("-+");
  if (signAt != std::string::npos) {
    // The pattern's sign character marks where the sign goes.
    if (!negative && prefix[signAt] == '+') sign = "+";
    prefix = prefix.substr(0, signAt) + sign + prefix.substr(signAt + 1);
    sign.clear();
  }
  std::string result = prefix;
  result += sign;
  result += integerPart;
  if (!fractionPart.empty()) {
    result += '.';
    result += fractionPart;
  }
  result += suffix;
  return result;
}

std::size_t Len(std::string_view text) { return CodePointIndex(text, text.size()); }

std::string Left(std::string_view text, std::size_t count) {
  // A count past the end gives the whole text.
  return std::string(text.substr(0, ByteOffset(text, count)));
}

std::string Right(std::string_view text, std::size_t count) {
  // Characters can only be counted from the front, so the total length is needed to find where the
  // last ones begin.
  const std::size_t length = Len(text);
  if (count >= length) return std::string(text);
  return std::string(text.substr(ByteOffset(text, length - count)));
}

std::string Mid(std::string_view text, std::size_t start) {
  // A start of 0 means the same as 1, and a start past the end gives an empty text.
  const std::size_t from = ByteOffset(text, start > 0 ? start - 1 : 0);
  return std::string(text.substr(from));
}

std::string Mid(std::string_view text, std::size_t start, std::size_t length) {
  const std::string_view rest = text.substr(ByteOffset(text, start > 0 ? start - 1 : 0));
  // The length is counted in characters from the new start, so the offset is taken within rest.
  return std::string(rest.substr(0, ByteOffset(rest, length)));
}

// Gives the 1-based character position of the first match at or after start, or 0 when there is
// none or find is empty.
std::size_t InStr(std::size_t start, std::string_view text, std::string_view find) {
  if (find.empty()) return 0;
  const std::size_t firstIndex = start > 0 ? start - 1 : 0;
  const std::size_t from = ByteOffset(text, firstIndex);
  if (firstIndex > 0 && from >= text.size()) return 0;
  // The search resumes one byte on, not past the rejected match, since a valid match may overlap
  // it.
  for (std::size_t at = text.find(find, from); at != std::string_view::npos; at = text.find(find, at + 1)) {
    // Only a match on a character boundary counts (a malformed find can match mid-character).
    const std::size_t index = CodePointIndex(text, at);
    if (ByteOffset(text, index) == at) return index + 1;
  }
  return 0;
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with) {
  // An empty find would match at the same place forever.
  if (find.empty()) return std::string(text);
  std::string result;
  std::size_t pos = 0;
  for (std::size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, pos)) {
    result.append(text.substr(pos, at - pos));
    result.append(with);
    // The search goes on in the original text after the match, so inserted text is never searched:
    // replacing "a" with "aa" ends.
    pos = at + find.size();
  }
  result.append(text.substr(pos));
  return result;
}

std::string Lowercase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    // Only ASCII letters change. Bytes of longer UTF-8 characters are 0x80 or above and pass
    // through untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string Uppercase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string NthField(std::string_view text, std::string_view separator, std::size_t index) {
  // Fields count from 1: field 2 of "a,b,c" is "b". Index 0 and an index past the last field both
  // give an empty text.
  if (index == 0) return {};
  if (separator.empty()) return index == 1 ? std::string(text) : std::string();
  std::size_t pos = 0;
  for (std::size_t field = 1; field < index; ++field) {
    const std::size_t at = text.find(separator, pos);
    if (at == std::string_view::npos) return {};
    pos = at + separator.size();
  }
  const std::size_t end = text.find(separator, pos);
  return std::string(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
}

std::size_t CountFields(std::string_view text, std::string_view separator) {
  // An empty text has no fields here, while SplitFields gives one empty field for it. Otherwise
  // the count is one more than the separators, so "a,,b" has 3.
  if (text.empty()) return 0;
  if (separator.empty()) return 1;
  std::size_t count = 1;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, at + separator.size())) {
    ++count;
  }
  return count;
}

std::vector<std::string> SplitFields(std::string_view text, std::string_view separator) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, from)) {
    fields.emplace_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  // What follows the last separator is a field even when empty: "a," gives "a" and "".
  fields.emplace_back(text.substr(from));
  return fields;
}

void AppendUtf8(std::string& out, char32_t c) {
  // The lead byte marks the length and each later byte carries six bits. U+00E9 gives 0xC0 | 3 =
  // C3 and 0x80 | 0x29 = A9.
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

std::string Hex(uint32_t value) {
  std::array<char, 16> buffer{};
  // to_chars writes lower-case digits without leading zeros, so 10 ends as "A" and 0 as "0".
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, 16);
  return Uppercase(std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
}

// Uses the "&H" branch of CDbl, so reading stops at the first character that is no hex digit: "fF"
// gives 255, "7G" gives 7 and an empty pair gives 0.
int32_t HexChannel(std::string_view pair) { return ToInt32(CDbl("&H" + std::string(pair))); }

}  // namespace platform
