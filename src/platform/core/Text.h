#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The one rule that turns a real into a 32-bit integer: truncation toward zero,
// NaN gives 0, values out of range saturate.
int32_t ToInt32(double value);

// Shortest decimal text that reads back to the same double ("3", "-0.5", "1e+20").
std::string Str(double value);
std::string Str(int64_t value);
inline std::string Str(int32_t value) { return Str(static_cast<int64_t>(value)); }

// Reads a leading number (blanks skipped, optional sign, digits, fraction, exponent);
// "&h"/"&H" introduces hexadecimal digits. No number gives 0.
double CDbl(std::string_view text);

// Supports the patterns "0", "00", "0.0", "-#" and, generally, a run of "0"/"#" digits with
// an optional "." and fraction digits ("0" a digit always shown, "#" one shown only when it
// is needed). "." is always the decimal separator; there is no digit grouping. The value is
// rounded half away from zero at the last shown place, taking the value as Str shows it
// (so 0.15 with "0.0" gives "0.2"). The whole-number part always shows at least one digit:
// "-#" gives "0" for zero, never an empty text. A minus sign precedes every negative result
// (a "-" in the pattern marks where it goes, a "+" shows "+" for positive values); a result
// that rounds to zero has no sign. Other characters before and after the digits are copied.
// A pattern without "0" or "#" gives Str(value).
std::string Format(double value, std::string_view pattern);

// Character-based helpers; positions count from 1 and lengths in UTF-8 code points.
std::size_t Len(std::string_view text);
std::string Left(std::string_view text, std::size_t count);
std::string Right(std::string_view text, std::size_t count);
std::string Mid(std::string_view text, std::size_t start);
std::string Mid(std::string_view text, std::size_t start, std::size_t length);
// Position (from 1) of find in text at or after start, 0 when absent or when find is empty.
// Compares bytes exactly (case-sensitive).
std::size_t InStr(std::size_t start, std::string_view text, std::string_view find);
inline std::size_t InStr(std::string_view text, std::string_view find) { return InStr(1, text, find); }
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with);
// Changes the case of ASCII letters only; other characters pass unchanged.
std::string Lowercase(std::string_view text);
std::string Uppercase(std::string_view text);
// Field index (from 1) of text split at every separator; "" when there is no such field or
// the separator is empty and index is not 1. CountFields gives how many fields there are
// (1 for a text without separator, 0 for the empty text).
std::string NthField(std::string_view text, std::string_view separator, std::size_t index);
std::size_t CountFields(std::string_view text, std::string_view separator);
// Every field of text split at every separator (not empty), in order; the empty text is one
// empty field.
std::vector<std::string> SplitFields(std::string_view text, std::string_view separator);
// Hexadecimal text of a value, upper case, no prefix, no padding.
std::string Hex(uint32_t value);
// Appends the code point (at most U+10FFFF) in UTF-8.
void AppendUtf8(std::string& out, char32_t c);
// One colour channel from its two hexadecimal digits, as the settings and the records store
// them: reading stops at the first character that is not a hexadecimal digit, so "" and "zz"
// give 0 and "Fz" gives 15.
int32_t HexChannel(std::string_view pair);

}  // namespace platform
