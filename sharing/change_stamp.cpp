#include "sharing/change_stamp.h"

#include "sharing/shared_lock.h"

namespace sharing {

namespace {

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

std::string StampFileName(const std::string& dataFile) { return SideFileName(dataFile, ".FLG"); }

std::uint64_t StampValue(const platform::StampIdentity& identity) {
  const std::uint64_t when = static_cast<std::uint64_t>(identity.seconds) * 1000000000ULL +
                             static_cast<std::uint64_t>(identity.nanoseconds);
  const std::uint64_t hash = Mix(Mix(identity.inode) ^ when);
  const auto low = static_cast<std::uint32_t>(hash ^ (hash >> 32));
  return (static_cast<std::uint64_t>(identity.dosDateTime) << 32) | low;
}

int StampDayOfMonth(std::uint64_t stamp) {
  const auto dosDateTime = static_cast<std::uint32_t>(stamp >> 32);
  return static_cast<int>((dosDateTime >> 16) & 0x1F);
}

void WriteStamp(const std::string& dataFile, windows::ListWindow& window) {
  (void)platform::ReplaceStampFile(StampFileName(dataFile));  // failures are ignored
  StampWritten(window);
}

void StampWritten(windows::ListWindow& window) {
  window.PollCount = static_cast<std::uint16_t>(window.PollPeriod - kWriterCheckAdvance);
}

void ReadStamp(const std::string& dataFile, windows::ListWindow& window) {
  const std::string name = StampFileName(dataFile);
  platform::StampIdentity identity;
  const platform::DosCode code = platform::ReadStampFile(name, &identity);
  if (code == platform::dos::kOk) {
    window.LastStamp = StampValue(identity);
    return;
  }
  // A missing stamp is made, so that the first write is seen as a change;
  // LastStamp keeps its value meanwhile.
  if (code == platform::dos::kFileNotFound) (void)platform::CreateStampFile(name);
}

bool StampChanged(const std::string& dataFile, windows::ListWindow& window) {
  return StampPollDue(window) && StampReadChanged(dataFile, window);
}

bool StampPollDue(windows::ListWindow& window) {
  if (!window.Associated) return false;
  ++window.PollCount;
  if (window.PollCount <= window.PollPeriod) return false;
  window.PollCount = 0;
  return true;
}

bool StampReadChanged(const std::string& dataFile, windows::ListWindow& window) {
  ReadStamp(dataFile, window);
  if (window.LastStamp != window.KnownStamp) {
    window.KnownStamp = window.LastStamp;
    return true;
  }
  return false;
}

}  // namespace sharing
