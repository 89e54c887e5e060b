// The machine's clocks: the local time, broken down, and a monotonic clock
// for paces. The one place that reads them.
#pragma once

#include <cstdint>


namespace platform {

// Local time of the machine, broken down. weekday: 0 = Sunday .. 6 = Saturday.
struct LocalTime {
  int year = 1990;
  int month = 1;
  int day = 1;
  int weekday = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;  // 0..999
};


LocalTime LocalNow();
std::uint64_t MonotonicNowMs();

}  // namespace platform
