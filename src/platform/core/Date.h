#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A point in local calendar time. Setting a field beyond its range carries the excess into
// the larger fields (second 3725 becomes 1 hour 2 minutes 5 seconds).
class Date {
 public:
  Date();  // now by the current desktop's clock, local time, whole seconds
  // The given local calendar fields, carried like the setters do (month 13 is January of the
  // next year).
  Date(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0, int32_t second = 0);

  int32_t Year() const { return year_; }
  int32_t Month() const { return month_; }
  int32_t Day() const { return day_; }
  int32_t Hour() const { return hour_; }
  int32_t Minute() const { return minute_; }
  int32_t Second() const { return second_; }
  int32_t DayOfWeek() const;  // 1 = Sunday

  void SetYear(int32_t v);
  void SetMonth(int32_t v);
  void SetDay(int32_t v);
  void SetHour(int32_t v);
  void SetMinute(int32_t v);
  void SetSecond(int32_t v);

  // Seconds since 1904-01-01 00:00:00 local time, counted on the calendar (every day has
  // 86400 seconds), so the count of given fields is the same in every time zone.
  double TotalSeconds() const;
  // Whole seconds (rounded down); NaN gives 1904-01-01 00:00:00.
  void SetTotalSeconds(double seconds);

  // English month and day names, whatever the locale.
  std::string LongDate() const;   // "Friday, August 20, 2010"
  std::string ShortDate() const;  // "08/20/2010"
  std::string LongTime() const;   // "14:09:29"
  std::string SQLDateTime() const;  // "2010-08-20 14:09:29"

 private:
  void Normalize();
  int32_t year_ = 1904, month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0;
};

// Reads month/day/year in digits ("8/20/2010", the year as written: "10" is the year 10),
// optionally followed by blanks and a time "14:09" or "14:09:29"; without a time the date
// is at 00:00:00. On success result points to a new Date. Returns false and leaves result
// untouched when the text is no valid date (month 13, February 30, hour 24...).
bool ParseDate(const std::string& text, std::shared_ptr<Date>& result);

}  // namespace platform
