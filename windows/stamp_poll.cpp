#include "windows/stamp_poll.h"

#include <algorithm>
#include <utility>

#include "sharing/change_stamp.h"

namespace windows {

namespace {

constexpr std::uint64_t kClockNotSet = ~std::uint64_t{0};

terminal::Platform& PlatformOf(ListWindow& window) { return window.Screen().Platform(); }

bool Watched(ListWindow& window) {
  return window.StampWatch != 0 && PlatformOf(window).WatchCovers(window.StampWatch);
}

// A window whose stamp is read when the clock says so.
bool ClockPolled(ListWindow& window) { return window.Associated && !Watched(window); }

// The time of a whole PollPeriod and the tick that ends it.
std::uint64_t PeriodMs(const ListWindow& window) {
  return (static_cast<std::uint64_t>(window.PollPeriod) + 1u) * kPollTickMs;
}

// When the window's check falls due by the clock (`now` when it is due).
std::uint64_t DueAtMs(const ListWindow& window, std::uint64_t now) {
  if (window.PollCount >= window.PollPeriod) return now;
  const std::uint64_t from = window.PollClockMs == kClockNotSet ? now : window.PollClockMs;
  const std::uint64_t due = from + (static_cast<std::uint64_t>(window.PollPeriod) + 1u - window.PollCount) * kPollTickMs;
  return due < now ? now : due;
}

// Brings PollCount up to date with the clock: the whole ticks since the
// last poll, counted up to PollPeriod + 1 at most (a long stand-still is
// one due check, and the 16 bits never wrap). A clock set ahead (the other
// stamps' turns, StampPollTurns) counts nothing until then. True when the
// check is due.
bool CountTicks(ListWindow& window, std::uint64_t now) {
  if (window.PollClockMs == kClockNotSet) window.PollClockMs = now;
  if (window.PollCount >= window.PollPeriod) return true;
  if (now < window.PollClockMs) return false;
  const std::uint64_t ticks = (now - window.PollClockMs) / kPollTickMs;
  window.PollClockMs += ticks * kPollTickMs;
  const std::uint64_t count = std::min<std::uint64_t>(window.PollCount + ticks, window.PollPeriod + 1u);
  window.PollCount = static_cast<std::uint16_t>(count);
  return window.PollCount > window.PollPeriod;
}

}  // namespace

bool ReadStamp(const std::string& dataFile, ListWindow& window) {
  const auto value = sharing::ReadStamp(dataFile);
  if (value) window.LastStamp = *value;
  return value.has_value();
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

void WatchDropStamp(const std::string& guard, ListWindow& window) {
  const std::string stamp = sharing::StampFileName(guard);
  auto& platform = PlatformOf(window);
  if (window.DropWatch != 0 && stamp == window.WatchedDropStamp && platform.WatchCovers(window.DropWatch)) return;
  if (window.DropWatch != 0) platform.UnwatchFile(window.DropWatch);
  window.DropWatch = platform.WatchFile(stamp);
  window.WatchedDropStamp = window.DropWatch != 0 ? stamp : std::string();
}

bool DropStampChanged(const std::string& guard, ListWindow& window) {
  const std::optional<std::uint64_t> value = sharing::ReadStamp(guard);
  if (!value) return window.KnownDropStamp == 0;
  if (*value == window.KnownDropStamp) return false;
  window.KnownDropStamp = *value;
  return true;
}

void StampWritten(ListWindow& window) {
  window.PollCount = static_cast<std::uint16_t>(window.PollPeriod - kWriterCheckAdvance);
  // The early check counts from the write, even where the window's clock
  // stood ahead for the other stamps' turns.
  const std::uint64_t now = PlatformOf(window).MonotonicMs();
  if (window.PollClockMs > now) window.PollClockMs = now;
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
    const bool dropped = window.DropWatch != 0 && platform.TakeFileChange(window.DropWatch);
    due = platform.TakeFileChange(window.StampWatch) || dropped || window.PollCount >= window.PollPeriod;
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
  if (window.PollTurns != nullptr && !Watched(window)) window.PollTurns->Checked(window, now);
  return true;
}

bool StampReadChanged(const std::string& dataFile, ListWindow& window) {
  return StampValueChanged(sharing::ReadStamp(dataFile), window);
}

bool StampValueChanged(const std::optional<std::uint64_t>& value, ListWindow& window) {
  if (value) window.LastStamp = *value;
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
  return DueAtMs(window, now) - now;
}

StampPollTurns::StampPollTurns(std::vector<ListWindow*> windows) : windows_(std::move(windows)) {
  for (ListWindow* window : windows_) window->PollTurns = this;
}

StampPollTurns::~StampPollTurns() {
  for (ListWindow* window : windows_) {
    if (window->PollTurns == this) window->PollTurns = nullptr;
  }
}

std::size_t StampPollTurns::ClockPolledCount() const {
  std::size_t count = 0;
  for (ListWindow* window : windows_) count += ClockPolled(*window) ? 1 : 0;
  return count;
}

void StampPollTurns::Checked(ListWindow& window, std::uint64_t now) {
  const auto self = std::find(windows_.begin(), windows_.end(), &window);
  if (self == windows_.end()) return;
  const std::uint64_t period = PeriodMs(window);
  // The others in the order after this one: the k-th of those polled by
  // the clock is due k periods from now at the latest. A check already due
  // sooner (a writer's own, one asked for) stays as it is.
  std::uint64_t turn = 0;
  const std::size_t size = windows_.size();
  const auto at = static_cast<std::size_t>(self - windows_.begin());
  for (std::size_t k = 1; k < size; ++k) {
    ListWindow& other = *windows_[(at + k) % size];
    if (!ClockPolled(other)) continue;
    ++turn;
    if (DueAtMs(other, now) <= now + turn * period) continue;
    other.PollCount = 0;
    other.PollClockMs = now + (turn - 1) * period;
  }
  // This one comes again after all of them.
  window.PollClockMs = now + turn * period;
}

}  // namespace windows
