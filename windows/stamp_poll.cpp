#include "windows/stamp_poll.h"

#include "sharing/change_stamp.h"

namespace windows {

void ReadStamp(const std::string& dataFile, ListWindow& window) {
  if (const auto value = sharing::ReadStamp(dataFile)) window.LastStamp = *value;
}

void StampWritten(ListWindow& window) {
  window.PollCount = static_cast<std::uint16_t>(window.PollPeriod - kWriterCheckAdvance);
}

bool StampChanged(const std::string& dataFile, ListWindow& window) {
  return StampPollDue(window) && StampReadChanged(dataFile, window);
}

bool StampPollDue(ListWindow& window) {
  if (!window.Associated) return false;
  ++window.PollCount;
  if (window.PollCount <= window.PollPeriod) return false;
  window.PollCount = 0;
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

}  // namespace windows
