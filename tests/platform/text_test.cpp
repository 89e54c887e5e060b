// The text helpers and the clock and date texts, straight from a local
// time (the console's refresh goes through the same functions).
#include "platform/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

LocalTime At(int year, int month, int day, int weekday, int hour, int minute, int second) {
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.weekday = weekday;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

TEST(TextOfTime, TimeTextIsTwoDigitsEach) {
  struct Case {
    LocalTime time;
    const char* text;
  };
  const Case cases[] = {
      {At(1990, 5, 23, 3, 9, 5, 7), "09:05:07"},
      {At(1990, 5, 23, 3, 0, 0, 0), "00:00:00"},
      {At(2026, 12, 31, 4, 23, 59, 59), "23:59:59"},
      // Values a clock never gives keep all their digits.
      {At(1990, 5, 23, 3, 100, 7, 123), "100:07:123"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeTextOf(c.time), c.text);
}

TEST(TextOfTime, DateTextOfYearMonthDayAndWeekday) {
  struct Case {
    LocalTime time;
    const char* text;
  };
  const Case cases[] = {
      {At(1990, 5, 20, 0, 12, 0, 0), "90.05.20 Sunday"},
      {At(1990, 5, 23, 3, 12, 0, 0), "90.05.23 Wednesday"},
      {At(1990, 5, 26, 6, 12, 0, 0), "90.05.26 Saturday"},
      {At(2000, 1, 1, 6, 0, 0, 0), "00.01.01 Saturday"},
      {At(2026, 12, 22, 2, 0, 0, 0), "26.12.22 Tuesday"},
      // A weekday out of 0..6 is taken modulo 7.
      {At(1990, 5, 21, 8, 0, 0, 0), "90.05.21 Monday"},
      {At(1990, 5, 25, -2, 0, 0, 0), "90.05.25 Friday"},
      // A year of fewer than four digits is right-aligned in four places.
      {At(990, 5, 21, 1, 0, 0, 0), "90.05.21 Monday"},
      {At(5, 5, 21, 1, 0, 0, 0), " 5.05.21 Monday"},
  };
  for (const Case& c : cases) EXPECT_EQ(DateTextOf(c.time), c.text);
}

TEST(TextHelpers, TrimUpperFillPad) {
  EXPECT_EQ(TrimRight(" A B  "), " A B");
  EXPECT_EQ(TrimRight("AB\t "), "AB\t");
  EXPECT_EQ(UpperCase("abz AZ \x81\xE9"), "ABZ AZ \x81\xE9");
  EXPECT_EQ(FillText('x', 300).size(), 255u);
  EXPECT_EQ(FillText('x', -1), "");
  EXPECT_EQ(PadRight("AB", 4), "AB  ");
  EXPECT_EQ(PadRight("ABCDEF", 4), "ABCD");
}

}  // namespace
}  // namespace platform
