/*
 * Pins down the calendar arithmetic of Date: its fields are wall-clock numbers that carry into
 * each other without regard to daylight saving, while a date made from the clock shows the local
 * time of the zone in force. The fixture sets TZ and replaces the clock through desktop_.now, so
 * results do not depend on the machine. The last tests cover the printed forms and ParseDate,
 * which is stricter than the constructor: it refuses an impossible day instead of carrying it.
 */
#include "platform/core/Date.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "support/RecordingDesktop.h"

namespace {

using namespace platform;

// Runs with a given TZ and a pinned clock, restoring both.
class CoreDateTest : public ::testing::Test {
 protected:
  void UseZone(const char* zone) {
    // emplace destroys the previous setting before it makes the next, so a test can go through
    // several zones in turn. tzset then makes the C library read the changed TZ.
    zone_.emplace("TZ", std::string(zone));
    ::tzset();
  }
  void TearDown() override {
    // Reset here rather than left to the destructor, so that tzset can follow and the C library
    // picks up the restored zone.
    zone_.reset();
    ::tzset();
  }
  std::optional<coretest::ScopedEnv> zone_;
  quorvel_test::RecordingDesktop desktop_;
};

std::string Fields(const Date& d) { return d.SQLDateTime(); }

// GetTime's steps: midnight of today, then the seconds added through SetSecond.
std::string TimeText(int32_t seconds) {
  Date d;
  d.SetHour(0);
  d.SetMinute(0);
  d.SetSecond(0);
  // With the time at midnight, the seconds carry upwards: 3725 becomes 1 hour, 2 minutes and 5
  // seconds. Whole days move the date, which LongTime does not show.
  d.SetSecond(d.Second() + seconds);
  return d.LongTime();
}

// POSIX zone rules, in which a positive offset lies west of UTC: EST5 is five hours behind, JST-9
// nine hours ahead. The last zone has its summer time across the turn of the year.
const char* const kZones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "JST-9", "NZST-12NZDT,M9.5.0,M4.1.0/3"};

TEST_F(CoreDateTest, TotalSecondsCountsCalendarSecondsFrom1904InEveryZone) {
  for (const char* zone : kZones) {
    UseZone(zone);
    const Date build(2010, 8, 20, 14, 9, 29);
    // The calendar seconds from 1904 to 1970 are 2082844800; adding 1282313369, the Unix time of
    // these fields read as UTC, gives 3365158169. The sum is the same in each zone because the
    // fields count, not the moment.
    EXPECT_EQ(build.TotalSeconds(), 3365158169.0) << zone;

    Date now;
    now.SetTotalSeconds(3365158169.0);
    EXPECT_EQ(Fields(now), "2010-08-20 14:09:29") << zone;

    now.SetTotalSeconds(0.0);
    EXPECT_EQ(Fields(now), "1904-01-01 00:00:00") << zone;
    now.SetTotalSeconds(-1.0);
    EXPECT_EQ(Fields(now), "1903-12-31 23:59:59") << zone;
    // The fraction is dropped, not rounded: rounding 86399.9 up would give midnight of January 2.
    now.SetTotalSeconds(86399.9);
    EXPECT_EQ(Fields(now), "1904-01-01 23:59:59") << zone;
  }
}

TEST_F(CoreDateTest, NowIsTheLocalTimeOfTheClock) {
  desktop_.now = 1282313369;  // 2010-08-20 14:09:29 UTC
  struct Case {
    const char* zone;
    const char* expected;
  };
  for (const Case& c : {Case{"UTC0", "2010-08-20 14:09:29"}, Case{"JST-9", "2010-08-20 23:09:29"},
                        Case{"EST5EDT,M3.2.0,M11.1.0", "2010-08-20 10:09:29"},
                        Case{"NZST-12NZDT,M9.5.0,M4.1.0/3", "2010-08-21 02:09:29"}}) {
    UseZone(c.zone);
    EXPECT_EQ(Fields(Date()), c.expected) << c.zone;
  }
}

TEST_F(CoreDateTest, SecondsCarryIntoMinutesHoursAndDays) {
  for (const char* zone : kZones) {
    UseZone(zone);
    desktop_.now = 1282313369;
    EXPECT_EQ(TimeText(0), "00:00:00");
    EXPECT_EQ(TimeText(3725), "01:02:05");
    EXPECT_EQ(TimeText(86400 + 3725), "01:02:05");
    EXPECT_EQ(TimeText(59), "00:00:59");
    EXPECT_EQ(TimeText(86399), "23:59:59");

    Date d;
    // Built through the constructor's own carry of Day() + 1, so the check also holds should the
    // pinned day be the last of a month.
    const Date tomorrow(d.Year(), d.Month(), d.Day() + 1, 1, 2, 5);
    d.SetHour(0);
    d.SetMinute(0);
    d.SetSecond(0);
    d.SetSecond(d.Second() + 86400 + 3725);
    EXPECT_EQ(Fields(d), Fields(tomorrow)) << zone;
  }
}

TEST_F(CoreDateTest, CarryIgnoresDaylightSavingChanges) {
  // 2010-03-14 is the day clocks spring forward at 02:00 in this zone; 02:30 does not exist
  // on the wall clock, but a frame time is a duration and must read as one.
  UseZone("EST5EDT,M3.2.0,M11.1.0");
  desktop_.now = 1268571600;  // 2010-03-14 09:00 EDT
  // 9000 seconds of real time after midnight would read 03:30 on this day's wall clock; counting
  // by fields gives 02:30.
  EXPECT_EQ(TimeText(2 * 3600 + 30 * 60), "02:30:00");
  EXPECT_EQ(TimeText(3 * 3600), "03:00:00");
  Date spring(2010, 3, 14, 1, 59, 59);
  spring.SetSecond(spring.Second() + 1);
  EXPECT_EQ(Fields(spring), "2010-03-14 02:00:00");
}

TEST_F(CoreDateTest, FieldsBeyondTheirRangeCarryBothWays) {
  struct Case {
    Date date;
    const char* expected;
  };
  // Carries run from the smallest field up. In 25:61:61, 61 seconds leave 1 and make 62 minutes,
  // which leave 2 and make 26 hours, which leave 2 and move to the next day: 02:02:01.
  const std::vector<Case> cases{
      {Date(2010, 13, 1), "2011-01-01 00:00:00"},
      {Date(2010, 0, 1), "2009-12-01 00:00:00"},
      {Date(2010, 2, 29), "2010-03-01 00:00:00"},
      {Date(2012, 2, 29), "2012-02-29 00:00:00"},
      {Date(2010, 3, 0), "2010-02-28 00:00:00"},
      {Date(2010, 1, 1, 0, 0, -1), "2009-12-31 23:59:59"},
      {Date(2010, 1, 1, 25, 61, 61), "2010-01-02 02:02:01"},
      {Date(2010, 12, 31, 23, 59, 60), "2011-01-01 00:00:00"},
      {Date(2000, 1, 1, 0, 0, 2147483647), "2068-01-19 03:14:07"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fields(c.date), c.expected);

  Date d(2010, 1, 31);
  // February 31 becomes March 3 at once, and the original 31 is forgotten: the later SetMonth(1)
  // gives January 3, from which SetDay(365) reaches December 31.
  d.SetMonth(2);
  EXPECT_EQ(Fields(d), "2010-03-03 00:00:00");
  d.SetYear(2011);
  d.SetMonth(1);
  d.SetDay(365);
  EXPECT_EQ(Fields(d), "2011-12-31 00:00:00");
}

TEST_F(CoreDateTest, TextForms) {
  struct Case {
    Date date;
    const char* longDate;
    const char* shortDate;
  };
  const std::vector<Case> cases{
      {Date(2010, 8, 20, 14, 9, 29), "Friday, August 20, 2010", "08/20/2010"},
      {Date(2000, 2, 29), "Tuesday, February 29, 2000", "02/29/2000"},
      {Date(1904, 1, 1), "Friday, January 1, 1904", "01/01/1904"},
      {Date(2010, 3, 14), "Sunday, March 14, 2010", "03/14/2010"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.date.LongDate(), c.longDate);
    EXPECT_EQ(c.date.ShortDate(), c.shortDate);
  }
  EXPECT_EQ(Date(2010, 8, 20, 14, 9, 29).LongTime(), "14:09:29");
  // Days of the week count from Sunday as 1, so Friday is 6.
  EXPECT_EQ(Date(2010, 8, 20, 14, 9, 29).DayOfWeek(), 6);
  EXPECT_EQ(Date(2010, 3, 14).DayOfWeek(), 1);
}

TEST_F(CoreDateTest, ParseDateAcceptsMonthDayYearWithOptionalTime) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Years are taken as written, with no century added: "1/1/10" is the year 10. Blanks around the
  // text are allowed, and so is a time without seconds.
  const std::vector<Case> cases{
      {"8/20/2010", "2010-08-20 00:00:00"},
      {"08/20/2010 14:09:29", "2010-08-20 14:09:29"},
      {"3/5/2009 7:08", "2009-03-05 07:08:00"},
      {" 2/29/2000 ", "2000-02-29 00:00:00"},
      {"12/31/999", "0999-12-31 00:00:00"},
      {"1/1/10", "0010-01-01 00:00:00"},
  };
  for (const auto& c : cases) {
    std::shared_ptr<Date> result;
    ASSERT_TRUE(ParseDate(c.text, result)) << c.text;
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Fields(*result), c.expected) << c.text;
  }
}

TEST_F(CoreDateTest, ParseDateRefusesOtherTextAndLeavesTheResult) {
  for (const char* text : {"", "abc", "8/20", "13/1/2010", "0/1/2010", "2/30/2010", "2/29/2001", "8/0/2010",
                           "8-20-2010", "2010-08-20", "8/20/2010x", "8/20/2010 25:00", "8/20/2010 14",
                           "8/20/2010 14:60", "8/20/2010 14:09:29 pm", "8/20/-2010", "8/20/2010 14:09:",
                           "8/20/12345678901"}) {
    auto before = std::make_shared<Date>(2001, 2, 3, 4, 5, 6);
    std::shared_ptr<Date> result = before;
    EXPECT_FALSE(ParseDate(text, result)) << text;
    // The pointer and the fields are both checked, so a refused text may neither replace the
    // caller's date nor alter it in place.
    EXPECT_EQ(result, before) << text;
    EXPECT_EQ(Fields(*result), "2001-02-03 04:05:06");
  }
}

}  // namespace
