/*
 * Pushes scripted key codes and pauses through the headless platform, checking the bytes read back
 * and the simulated clock's date.
 */
#include "terminal/headless_platform.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

TEST(HeadlessPlatform, ExtendedKeysAreTwoBytes) {
  terminal::HeadlessPlatform p;
  p.PushKey(187);  // F1
  p.PushKey('a');
  EXPECT_TRUE(p.KeyWaiting());
  // 187 is 128 + 59, so it reads as 0, then scan code 59.
  EXPECT_EQ(p.ReadKeyByte(), 0);
  EXPECT_EQ(p.ReadKeyByte(), 59);
  EXPECT_EQ(p.ReadKeyByte(), 'a');
  EXPECT_FALSE(p.KeyWaiting());
  EXPECT_THROW(p.ReadKeyByte(), KeyScriptExhausted);
}

TEST(HeadlessPlatform, PausesAdvanceTheClockAcrossMidnight) {
  terminal::HeadlessPlatform p;
  const LocalTime start = p.Now();
  EXPECT_EQ(start.weekday, 3);  // 23 May 1990 was a Wednesday
  p.SetTime(LocalTime{1990, 12, 31, 1, 23, 59, 59});
  // 1.5 s past 23:59:59 carries into second, day, month, year and weekday (Monday 1 to Tuesday 2).
  p.PauseMs(1500);
  const LocalTime later = p.Now();
  EXPECT_EQ(later.year, 1991);
  EXPECT_EQ(later.month, 1);
  EXPECT_EQ(later.day, 1);
  EXPECT_EQ(later.weekday, 2);
  EXPECT_EQ(later.second, 0);
}

}  // namespace
}  // namespace terminal
