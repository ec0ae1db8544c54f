#pragma once

// Text and time helpers shared by the readers and writers.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Text.h"

namespace plutil {

using platform::AppendUtf8;

// The next code point of valid UTF-8 text at `at`, which moves past it; -1 for an invalid or
// overlong sequence, a surrogate or a value past U+10FFFF.
int32_t NextUtf8(std::string_view text, std::size_t& at);

// "U+0001": how messages name a character.
std::string CodePoint(char32_t c);

// Whether XML 1.0 can hold the character, raw or as a character reference.
bool IsXmlChar(char32_t c);

// The whole input as UTF-8: a byte order mark is dropped, UTF-16 is recognised by its mark or
// its first characters, and the encoding named in the XML declaration is honoured. Throws a
// Refusal for text that is not valid in its encoding or holds characters XML does not allow.
std::string DecodeXmlInput(std::string_view bytes);

// A calendar time in UTC, years 1 to 9999.
struct CivilTime {
  int64_t year, month, day, hour, minute, second;
};

// Seconds from 2001-01-01 00:00:00 UTC, the binary form's origin.
int64_t SecondsFrom2001(const CivilTime& time);
CivilTime CivilFrom2001(int64_t seconds);

}  // namespace plutil
