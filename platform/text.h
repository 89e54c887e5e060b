// Small text helpers over CP437 byte strings, and the clock and date texts
// of a local time. Pure functions: nothing here touches the screen, a file
// or the clock itself, so every layer may use them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/local_clock.h"

namespace platform {

std::string TrimRight(const std::string& text);  // drops trailing blanks
std::string UpperCase(const std::string& text);  // a..z -> A..Z only
std::string FillText(char c, int count);         // count copies (0..255)
// Text filled with blanks or cut to exactly `width` characters.
std::string PadRight(const std::string& text, std::size_t width);

// "hh:mm:ss", two digits each.
std::string TimeTextOf(const LocalTime& time);
// "yy.mm.dd Weekday": the year within the century, and the day's English
// name (at most 18 characters in all).
std::string DateTextOf(const LocalTime& time);

}  // namespace platform
