/*
 * Plays keys, mouse, file changes and time from queues and counters that the test fills, so
 * nothing here sleeps or reads a device. Key bytes wait with the number of their paste, 0 for
 * typed ones, and that number decides at reading time whether they are still delivered. Waits and
 * pauses only add to elapsedMs_, from which Now works out the date. The watches share one wake
 * flag, which ends the next wait that finds no key.
 */
#include "terminal/headless_platform.h"

#include <ctime>

namespace terminal {

HeadlessPlatform::HeadlessPlatform() {
  // A fixed, known start: Wednesday 23 May 1990, 09:05:07.
  base_ = LocalTime{1990, 5, 23, 3, 9, 5, 7};
}

// Stops at the first typed byte, so a refused paste behind it stays queued until that byte is
// read. Acceptance counts at this moment, not when the paste was pushed.
void HeadlessPlatform::DropRefusedPaste() {
  if (acceptPaste_) return;
  while (!keys_.empty() && keys_.front().second != 0) keys_.pop_front();
}

bool HeadlessPlatform::KeyWaiting() {
  ++presents_;
  DropRefusedPaste();
  return !keys_.empty();
}

std::uint8_t HeadlessPlatform::ReadKeyByte() {
  ++presents_;
  DropRefusedPaste();
  if (keys_.empty()) throw KeyScriptExhausted();
  const auto [byte, paste] = keys_.front();
  keys_.pop_front();
  lastPaste_ = paste;
  return byte;
}

bool HeadlessPlatform::WaitForKeyMs(unsigned milliseconds) {
  if (KeyWaiting()) return true;
  // Tested after the keys: a waiting key leaves the flag set for a later wait. Several signals
  // before a wait end only that one.
  if (changeSignalled_) {
    changeSignalled_ = false;  // the wait ends at once for the change
    return KeyWaiting();
  }
  elapsedMs_ += milliseconds;
  return KeyWaiting();
}

HeadlessPlatform::ScriptedWatch* HeadlessPlatform::FindWatch(int id) {
  for (ScriptedWatch& w : watches_) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

int HeadlessPlatform::WatchFile(const std::string& path) {
  // Ids start at 1, so FindWatch finds nothing for this 0.
  if (!watchesEnabled_) return 0;
  watches_.push_back(ScriptedWatch{nextWatch_, path, false, true});
  return nextWatch_++;
}

void HeadlessPlatform::UnwatchFile(int watch) {
  for (auto it = watches_.begin(); it != watches_.end(); ++it) {
    if (it->id == watch) {
      watches_.erase(it);
      return;
    }
  }
}

bool HeadlessPlatform::TakeFileChange(int watch) {
  ScriptedWatch* w = FindWatch(watch);
  if (w == nullptr) return false;
  const bool changed = w->changed;
  w->changed = false;
  return changed;
}

bool HeadlessPlatform::WatchCovers(int watch) {
  const ScriptedWatch* w = FindWatch(watch);
  return w != nullptr && w->covered;
}

void HeadlessPlatform::SignalFileChange(const std::string& path) {
  for (ScriptedWatch& w : watches_) {
    if (w.path == path) w.changed = true;
  }
  // Set even when no watch has this path: the next wait without a key still ends early.
  changeSignalled_ = true;
}

void HeadlessPlatform::DropFileWatch(const std::string& path) {
  for (ScriptedWatch& w : watches_) {
    if (w.path == path) {
      w.covered = false;
      // A lost watch reads as changed once, but the wake flag is left alone, so this cuts no wait
      // short.
      w.changed = true;
    }
  }
}

std::vector<std::string> HeadlessPlatform::WatchedFiles() const {
  std::vector<std::string> paths;
  for (const ScriptedWatch& w : watches_) paths.push_back(w.path);
  return paths;
}

void HeadlessPlatform::PauseMs(unsigned milliseconds) {
  ++presents_;
  elapsedMs_ += milliseconds;
}

void HeadlessPlatform::PushBytes(const std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t byte : bytes) keys_.emplace_back(byte, 0);
}

void HeadlessPlatform::PushKey(std::uint8_t keyCode) {
  if (keyCode < 128) {
    keys_.emplace_back(keyCode, 0);
  } else {
    keys_.emplace_back(0, 0);
    keys_.emplace_back(static_cast<std::uint8_t>(keyCode - 128), 0);
  }
}

void HeadlessPlatform::PushText(const std::string& text) {
  for (const char c : text) keys_.emplace_back(static_cast<std::uint8_t>(c), 0);
}

void HeadlessPlatform::PushPaste(const std::string& text) {
  // Counted up before use: the first paste gets 1, as 0 marks typed bytes.
  ++pastes_;
  for (const char c : text) keys_.emplace_back(static_cast<std::uint8_t>(c), pastes_);
}

void HeadlessPlatform::SetTime(const LocalTime& time) {
  base_ = time;
  // MonotonicMs returns this same count, so it starts again at 0 too.
  elapsedMs_ = 0;
}

void HeadlessPlatform::AdvanceMs(unsigned long long milliseconds) { elapsedMs_ += milliseconds; }

LocalTime HeadlessPlatform::Now() {
  // Calendar arithmetic in UTC so that no time zone or daylight saving rule
  // of the test machine enters.
  std::tm tm{};
  tm.tm_year = base_.year - 1900;
  tm.tm_mon = base_.month - 1;
  tm.tm_mday = base_.day;
  tm.tm_hour = base_.hour;
  tm.tm_min = base_.minute;
  tm.tm_sec = base_.second;
  const std::time_t start = timegm(&tm);
  // From 09:05:07 with 53500 ms elapsed, 53 whole seconds give 09:06:00 and the other 500 go out
  // as milliseconds. The weekday comes from the resulting date, not from base_.
  const std::time_t now = start + static_cast<std::time_t>(elapsedMs_ / 1000);
  std::tm out{};
  gmtime_r(&now, &out);
  return LocalTime{out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_wday,
                   out.tm_hour,        out.tm_min,     out.tm_sec,  static_cast<int>(elapsedMs_ % 1000)};
}

std::string HeadlessPlatform::RowText(int row, int first, int last) const {
  std::string text;
  for (int column = first; column <= last; ++column) text.push_back(static_cast<char>(page_.Char(column, row)));
  return text;
}

bool HeadlessPlatform::TakeMouse(MouseEvent* event) {
  if (mice_.empty()) return false;
  *event = mice_.front();
  mice_.pop_front();
  return true;
}

}  // namespace terminal
