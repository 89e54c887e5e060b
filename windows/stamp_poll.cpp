#include "windows/stamp_poll.h"

#include <algorithm>

#include "sharing/change_stamp.h"

namespace windows {

namespace {

platform::Platform& PlatformOf(ListWindow& window) { return window.Screen().Platform(); }

bool Watched(ListWindow& window) {
  return window.StampWatch != 0 && PlatformOf(window).WatchCovers(window.StampWatch);
}

// Brings PollCount up to date with the clock: the whole ticks since the
// last poll, counted up to PollPeriod + 1 at most (a long stand-still is
// one due check, and the 16 bits never wrap). True when the check is due.
bool CountTicks(ListWindow& window, std::uint64_t now) {
  if (now < window.PollClockMs) window.PollClockMs = now;  // not set yet
  const std::uint64_t ticks = (now - window.PollClockMs) / kPollTickMs;
  window.PollClockMs += ticks * kPollTickMs;
  if (window.PollCount >= window.PollPeriod) return true;
  const std::uint64_t count = std::min<std::uint64_t>(window.PollCount + ticks, window.PollPeriod + 1u);
  window.PollCount = static_cast<std::uint16_t>(count);
  return window.PollCount > window.PollPeriod;
}

}  // namespace

void ReadStamp(const std::string& dataFile, ListWindow& window) {
  if (const auto value = sharing::ReadStamp(dataFile)) window.LastStamp = *value;
}

void StartPolling(ListWindow& window) {
  window.PollCount = 0;
  window.PollPeriod = kStandardPollPeriod;
  window.KnownStamp = window.LastStamp;
  window.PollClockMs = PlatformOf(window).MonotonicMs();
}

void WatchStamp(const std::string& dataFile, ListWindow& window) {
  const std::string stamp = sharing::StampFileName(dataFile);
  if (window.StampWatch != 0 && stamp == window.WatchedStamp && PlatformOf(window).WatchCovers(window.StampWatch)) {
    return;
  }
  auto& platform = PlatformOf(window);
  if (window.StampWatch != 0) platform.UnwatchFile(window.StampWatch);
  window.StampWatch = platform.WatchFile(stamp);
  window.WatchedStamp = window.StampWatch != 0 ? stamp : std::string();
}

void StampWritten(ListWindow& window) {
  window.PollCount = static_cast<std::uint16_t>(window.PollPeriod - kWriterCheckAdvance);
}

bool StampChanged(const std::string& dataFile, ListWindow& window) {
  return StampPollDue(window) && StampReadChanged(dataFile, window);
}

bool StampPollDue(ListWindow& window) {
  if (!window.Associated) return false;
  auto& platform = PlatformOf(window);
  const std::uint64_t now = platform.MonotonicMs();
  bool due;
  if (Watched(window)) {
    // The watch replaces the clock: a change told, or a check asked for.
    due = platform.TakeFileChange(window.StampWatch) || window.PollCount >= window.PollPeriod;
    window.PollClockMs = now;
  } else {
    // A watch the kernel ended has told its last change (TakeFileChange
    // once); from then on the clock decides.
    if (window.StampWatch != 0 && platform.TakeFileChange(window.StampWatch)) window.PollCount = window.PollPeriod;
    due = CountTicks(window, now);
  }
  if (!due) return false;
  window.PollCount = 0;
  window.PollClockMs = now;
  return true;
}

bool StampReadChanged(const std::string& dataFile, ListWindow& window) {
  ReadStamp(dataFile, window);
  if (window.LastStamp != window.KnownStamp) {
    window.KnownStamp = window.LastStamp;
    return true;
  }
  return false;
}

std::uint64_t MsUntilPollDue(ListWindow& window) {
  if (!window.Associated) return kNoPollDue;
  if (window.PollCount >= window.PollPeriod) return 0;
  if (Watched(window)) return kNoPollDue;
  const std::uint64_t now = PlatformOf(window).MonotonicMs();
  const std::uint64_t since = now < window.PollClockMs ? 0 : now - window.PollClockMs;
  const std::uint64_t needed = (static_cast<std::uint64_t>(window.PollPeriod) + 1u - window.PollCount) * kPollTickMs;
  return since >= needed ? 0 : needed - since;
}

}  // namespace windows
