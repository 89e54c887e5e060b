/*
 * Reads the system clocks afresh on each call, keeping no state, and truncates nanoseconds to
 * whole milliseconds.
 */
#include "platform/local_clock.h"

#include <time.h>

#include <ctime>

namespace platform {

LocalTime LocalNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::time_t seconds = now.tv_sec;
  std::tm tm{};
  ::localtime_r(&seconds, &tm);
  // tm holds March 2024 as year 124, month 2, hence the offsets.
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                   static_cast<int>(now.tv_nsec / 1000000)};
}

std::uint64_t MonotonicNowMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // 2 s and 345678901 ns give 2345.
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

}  // namespace platform
