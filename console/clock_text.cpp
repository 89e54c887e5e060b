// The clock text (hh:mm:ss) and the date text (yy.mm.dd Weekday) built from
// the system clock.
#include <array>
#include <cstdio>

#include "console/console.h"

namespace console {

namespace {

// Two digits with a leading zero; values outside 0..99 keep their digits
// (the clock never gives them).
std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

constexpr std::array<const char*, 7> kDayStems = {"Sun", "Mon", "Tues", "Wednes", "Thurs", "Fri", "Satur"};

}  // namespace

void Console::RefreshTime() {
  const platform::LocalTime now = platform_.Now();
  timeText_ = TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
}

void Console::RefreshDate() {
  const platform::LocalTime now = platform_.Now();
  // The year in four characters, of which the third and fourth are the year
  // within the century.
  char year[16];
  std::snprintf(year, sizeof year, "%4d", now.year);
  const std::string century = std::string(year).substr(2, 2);
  const int weekday = ((now.weekday % 7) + 7) % 7;
  dateText_ = century + "." + TwoDigits(now.month) + "." + TwoDigits(now.day) + " " + kDayStems[weekday] + "day";
}

}  // namespace console
