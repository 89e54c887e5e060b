#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace platform {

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

std::string TrimRight(const std::string& text) {
  std::size_t length = text.size();
  while (length > 0 && text[length - 1] == ' ') --length;
  return text.substr(0, length);
}

// Only a..z change; digits, punctuation and the bytes above 127 stay.
std::string UpperCase(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string FillText(char c, int count) {
  return std::string(static_cast<std::size_t>(std::clamp(count, 0, 255)), c);
}

std::string PadRight(const std::string& text, std::size_t width) {
  std::string result = text.substr(0, std::min(text.size(), width));
  result.resize(width, ' ');
  return result;
}

std::string TimeTextOf(const LocalTime& time) {
  return TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second);
}

std::string DateTextOf(const LocalTime& time) {
  // The year in four characters, of which the third and fourth are the year
  // within the century.
  char year[16];
  std::snprintf(year, sizeof year, "%4d", time.year);
  const std::string century = std::string(year).substr(2, 2);
  const int weekday = ((time.weekday % 7) + 7) % 7;
  return century + "." + TwoDigits(time.month) + "." + TwoDigits(time.day) + " " + kDayStems[weekday] + "day";
}

}  // namespace platform
