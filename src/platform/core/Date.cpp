/*
 * Does calendar arithmetic by turning year, month and day into a count of days since 1970-01-01
 * and back. The constructor with fields and the setters store raw values and then call Normalize,
 * which carries any excess; SetTotalSeconds computes fields that are already in range. The text
 * functions rely on that range when they index the day and month names. ParseDate does not carry:
 * it rejects out-of-range fields before it makes a Date.
 */
#include "platform/core/Date.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/core/Desktop.h"

namespace platform {

namespace {

// Rounds down where / rounds towards zero: FloorDiv(-1, 12) is -1 and FloorMod(-1, 12) is 11, so
// month 0 becomes December of the year before.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Days since 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March here, which puts the leap day at the end: January and February
  // belong to the year before.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  // The day within the March-based year, from 0: the month term gives 0 for March, 31 for April
  // and 306 for January.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year, month, day;
};

// The inverse of DaysFromCivil, with the same March-based years.
Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Taking out the leap days so far leaves 365 days to a year. The last term matters only on day
  // 146096, the end of the 400 years, which would otherwise fall in year 400 instead of 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March: 0 is March, 9 December, 10 January.
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// This is -24107: 66 years of 365 days and 17 leap days.
const int64_t kEpochDays = DaysFromCivil(1904, 1, 1);

// Carrying can push the year past int32_t, for instance month 13 of the largest year; it then
// stays at the limit.
int32_t SaturateYear(int64_t year) {
  if (year > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (year < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(year);
}

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; ParseDate checks the month before it calls this.
int64_t DaysInMonth(int64_t y, int64_t m) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

std::string Printf(const char* format, int32_t a, int32_t b, int32_t c) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), format, a, b, c);
  return buffer.data();
}

// Reads 1 to 9 digits at text[pos]; false when there is none.
bool ReadNumber(const std::string& text, std::size_t& pos, int64_t& value) {
  const std::size_t start = pos;
  value = 0;
  // Nine digits at most, so that the value fits the int32_t that ParseDate casts it to.
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 9) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  // A tenth digit makes the whole number fail instead of being left for the next read.
  return pos > start && !(pos < text.size() && text[pos] >= '0' && text[pos] <= '9');
}

// Leaves pos alone when c is not there, so ParseDate can also use it to test for an optional part.
bool Expect(const std::string& text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

Date::Date() {
  const std::time_t now = static_cast<std::time_t>(CurrentDesktop().UnixNow());
  std::tm local{};
  // On failure the fields keep their defaults, 1904-01-01 00:00:00.
  if (localtime_r(&now, &local) == nullptr) return;
  year_ = local.tm_year + 1900;
  month_ = local.tm_mon + 1;
  day_ = local.tm_mday;
  hour_ = local.tm_hour;
  minute_ = local.tm_min;
  second_ = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays in its minute
}

Date::Date(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
    : year_(year), month_(month), day_(day), hour_(hour), minute_(minute), second_(second) {
  Normalize();
}

// Carrying works on the calendar fields alone: local clock time never jumps at a daylight
// saving change, so adding 3725 seconds to midnight always shows 01:02:05.
void Date::Normalize() {
  const int64_t monthIndex = static_cast<int64_t>(month_) - 1;
  const int64_t year = static_cast<int64_t>(year_) + FloorDiv(monthIndex, 12);
  const int64_t month = FloorMod(monthIndex, 12) + 1;
  const int64_t seconds = static_cast<int64_t>(hour_) * 3600 + static_cast<int64_t>(minute_) * 60 + second_;
  // The month is settled first, then days and time are added as counts. January 31 with the month
  // set to 2 therefore becomes March 3 (March 2 in a leap year), and the order in which setters
  // are called can change the result.
  const int64_t days = DaysFromCivil(year, month, 1) + (static_cast<int64_t>(day_) - 1) + FloorDiv(seconds, 86400);
  const int64_t timeOfDay = FloorMod(seconds, 86400);
  const Civil civil = CivilFromDays(days);
  year_ = SaturateYear(civil.year);
  month_ = static_cast<int32_t>(civil.month);
  day_ = static_cast<int32_t>(civil.day);
  hour_ = static_cast<int32_t>(timeOfDay / 3600);
  minute_ = static_cast<int32_t>(timeOfDay / 60 % 60);
  second_ = static_cast<int32_t>(timeOfDay % 60);
}

// Day 0 gives 4 + 1 = 5; FloorMod keeps days before 1970 within 1 to 7 too.
int32_t Date::DayOfWeek() const {
  // 1970-01-01 was a Thursday (5 when Sunday is 1).
  return static_cast<int32_t>(FloorMod(DaysFromCivil(year_, month_, day_) + 4, 7) + 1);
}

void Date::SetYear(int32_t v) {
  year_ = v;
  Normalize();
}
void Date::SetMonth(int32_t v) {
  month_ = v;
  Normalize();
}
void Date::SetDay(int32_t v) {
  day_ = v;
  Normalize();
}
void Date::SetHour(int32_t v) {
  hour_ = v;
  Normalize();
}
void Date::SetMinute(int32_t v) {
  minute_ = v;
  Normalize();
}
void Date::SetSecond(int32_t v) {
  second_ = v;
  Normalize();
}

double Date::TotalSeconds() const {
  const int64_t days = DaysFromCivil(year_, month_, day_) - kEpochDays;
  return static_cast<double>(days) * 86400.0 + hour_ * 3600.0 + minute_ * 60.0 + second_;
}

void Date::SetTotalSeconds(double seconds) {
  // About 30 million years either way keeps every field inside its type.
  constexpr double kLimit = 1e15;
  // Tested before the clamp, because fmin passes over a NaN and would return kLimit.
  if (std::isnan(seconds)) seconds = 0.0;
  // Clamped before the cast, which is undefined for a double outside int64_t. Rounding down turns
  // -0.5 into 1903-12-31 23:59:59.
  seconds = std::floor(std::fmax(-kLimit, std::fmin(kLimit, seconds)));
  const auto total = static_cast<int64_t>(seconds);
  const Civil civil = CivilFromDays(kEpochDays + FloorDiv(total, 86400));
  const int64_t timeOfDay = FloorMod(total, 86400);
  year_ = SaturateYear(civil.year);
  month_ = static_cast<int32_t>(civil.month);
  day_ = static_cast<int32_t>(civil.day);
  hour_ = static_cast<int32_t>(timeOfDay / 3600);
  minute_ = static_cast<int32_t>(timeOfDay / 60 % 60);
  second_ = static_cast<int32_t>(timeOfDay % 60);
}

std::string Date::LongDate() const {
  static constexpr std::array<const char*, 7> kDays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
  static constexpr std::array<const char*, 12> kMonths{"January", "February", "March",     "April",
                                                       "May",     "June",     "July",      "August",
                                                       "September", "October", "November", "December"};
  return std::string(kDays[static_cast<std::size_t>(DayOfWeek() - 1)]) + ", " +
         kMonths[static_cast<std::size_t>(month_ - 1)] + " " + std::to_string(day_) + ", " +
         std::to_string(year_);
}

std::string Date::ShortDate() const { return Printf("%02d/%02d/%04d", month_, day_, year_); }

std::string Date::LongTime() const { return Printf("%02d:%02d:%02d", hour_, minute_, second_); }

std::string Date::SQLDateTime() const {
  return Printf("%04d-%02d-%02d ", year_, month_, day_) + LongTime();
}

bool ParseDate(const std::string& text, std::shared_ptr<Date>& result) {
  std::size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  int64_t month = 0, day = 0, year = 0;
  if (!ReadNumber(text, pos, month) || !Expect(text, pos, '/') || !ReadNumber(text, pos, day) ||
      !Expect(text, pos, '/') || !ReadNumber(text, pos, year)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;

  int64_t hour = 0, minute = 0, second = 0;
  const std::size_t afterDate = pos;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  // A time is read only after at least one blank; trailing blanks alone end the text and leave the
  // time at zero.
  if (pos < text.size() && pos > afterDate) {
    if (!ReadNumber(text, pos, hour) || !Expect(text, pos, ':') || !ReadNumber(text, pos, minute)) return false;
    // Seconds may be left out, but a second colon needs digits after it: "14:09:" fails.
    if (Expect(text, pos, ':') && !ReadNumber(text, pos, second)) return false;
    if (hour > 23 || minute > 59 || second > 59) return false;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
  }
  if (pos != text.size()) return false;

  // Every field was checked above, so the constructor has nothing to carry.
  result = std::make_shared<Date>(static_cast<int32_t>(year), static_cast<int32_t>(month),
                                  static_cast<int32_t>(day), static_cast<int32_t>(hour),
                                  static_cast<int32_t>(minute), static_cast<int32_t>(second));
  return true;
}

}  // namespace platform
