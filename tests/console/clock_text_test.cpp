// The clock and date texts and the small text helpers.
#include <gtest/gtest.h>

#include "tests/console/console_fixture.h"

namespace console::testing {
namespace {

class ClockTextTest : public ConsoleTest {};

TEST_F(ClockTextTest, TimeTextIsTwoDigitsEach) {
  struct Case {
    int hour, minute, second;
    const char* text;
  };
  // One-digit values must gain a leading zero (9, 5, 7 gives "09:05:07"); the others are the first
  // and last second of a day and a plain noon time.
  for (const Case& c : {Case{9, 5, 7, "09:05:07"}, Case{0, 0, 0, "00:00:00"}, Case{23, 59, 59, "23:59:59"},
                        Case{12, 30, 0, "12:30:00"}}) {
    // The fourth value is the weekday counted from Sunday as 0, so 3 goes with Wednesday 23 May
    // 1990.
    platform_.SetTime(platform::LocalTime{1990, 5, 23, 3, c.hour, c.minute, c.second});
    console_.RefreshTime();
    EXPECT_EQ(console_.TimeText(), c.text);
  }
}

// GoogleTest makes a new fixture for each test, so no refresh has run on this console yet.
TEST_F(ClockTextTest, TextsAreEmptyUntilTheFirstRefresh) {
  EXPECT_EQ(console_.TimeText(), "");
  EXPECT_EQ(console_.DateText(), "");
}

TEST_F(ClockTextTest, DateTextNamesEveryWeekday) {
  // 20 May 1990 was a Sunday.
  const char* expected[] = {"90.05.20 Sunday",   "90.05.21 Monday", "90.05.22 Tuesday", "90.05.23 Wednesday",
                            "90.05.24 Thursday", "90.05.25 Friday", "90.05.26 Saturday"};
  for (int day = 20; day <= 26; ++day) {
    // The distance from Sunday the 20th serves as weekday and as index: day 23 gives 3,
    // "Wednesday".
    platform_.SetTime(platform::LocalTime{1990, 5, day, (day - 20), 12, 0, 0});
    console_.RefreshDate();
    EXPECT_EQ(console_.DateText(), expected[day - 20]);
  }
}

TEST_F(ClockTextTest, LongestDateHas18CharactersAndYearsAfter1999KeepTwoDigits) {
  platform_.SetTime(platform::LocalTime{1990, 5, 23, 3, 0, 0, 0});
  console_.RefreshDate();
  // Eight characters of date, a blank and the nine of "Wednesday", the longest weekday name, make
  // 18.
  EXPECT_EQ(console_.DateText().size(), 18u);
  platform_.SetTime(platform::LocalTime{2000, 1, 1, 6, 0, 0, 0});
  console_.RefreshDate();
  EXPECT_EQ(console_.DateText(), "00.01.01 Saturday");
  platform_.SetTime(platform::LocalTime{2026, 12, 22, 2, 0, 0, 0});
  console_.RefreshDate();
  EXPECT_EQ(console_.DateText(), "26.12.22 Tuesday");
}

TEST(TextHelpersTest, TrimRightRemovesOnlyTrailingBlanks) {
  EXPECT_EQ(TrimRight(""), "");
  EXPECT_EQ(TrimRight("    "), "");
  EXPECT_EQ(TrimRight(" A B  "), " A B");
  // A tab is no blank: the blank behind it goes, then the tab ends the trimming.
  EXPECT_EQ(TrimRight("AB\t "), "AB\t");
  EXPECT_EQ(TrimRight("AB\t"), "AB\t");
}

TEST(TextHelpersTest, UpperCaseChangesOnlyLettersAToZ) {
  // The backquote and the brace are the ASCII neighbours of a and z, so a range one too wide would
  // show here.
  EXPECT_EQ(UpperCase("abz AZ 09 !{`~"), "ABZ AZ 09 !{`~");
  // Bytes above 127 are negative where char is signed; they must come through unchanged.
  const std::string high = "\x81\x82\xE9\xFF";
  EXPECT_EQ(UpperCase(high), high);
}

TEST(TextHelpersTest, FillTextAndPadRight) {
  EXPECT_EQ(FillText('x', 0), "");
  EXPECT_EQ(FillText('x', 3), "xxx");
  // A negative count gives an empty text, and a count above 255 is cut to 255.
  EXPECT_EQ(FillText('x', -1), "");
  EXPECT_EQ(FillText('x', 300).size(), 255u);
  EXPECT_EQ(PadRight("AB", 4), "AB  ");
  EXPECT_EQ(PadRight("ABCDEF", 4), "ABCD");
  EXPECT_EQ(PadRight("AB", 0), "");
}

}  // namespace
}  // namespace console::testing
