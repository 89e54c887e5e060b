#include "sharing/change_stamp.h"

#include "platform/side_file_name.h"
#include "platform/stamp_status.h"
#include "sharing/sync_setting.h"

namespace sharing {

namespace {

// Each step can be undone (xor with a shifted copy, multiplication by an odd number), so two
// different inputs never give the same result.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

std::string StampFileName(const std::string& dataFile) {
  return platform::SideFileName(dataFile, platform::kStampExtension);
}

std::uint64_t StampValue(const platform::StampIdentity& identity) {
  const std::uint64_t when = static_cast<std::uint64_t>(identity.seconds) * 1000000000ULL +
                             static_cast<std::uint64_t>(identity.nanoseconds);
  const std::uint64_t hash = Mix(Mix(identity.inode) ^ when);
  // The length added, not hashed: two renewals of one inode within one
  // tick of the file system's clock differ by their lengths, so always.
  const auto low = static_cast<std::uint32_t>(hash ^ (hash >> 32)) + static_cast<std::uint32_t>(identity.size);
  return (static_cast<std::uint64_t>(identity.dosDateTime) << 32) | low;
}

int StampDayOfMonth(std::uint64_t stamp) {
  const auto dosDateTime = static_cast<std::uint32_t>(stamp >> 32);
  // The day is the low five bits of the DOS date: 15 March 2024 is 0x586F, and 0x586F & 0x1F gives
  // 15.
  return static_cast<int>((dosDateTime >> 16) & 0x1F);
}

platform::DosCode RenewOpenStamp(platform::File& stamp, std::uint64_t* length, bool sync) {
  platform::DosCode code = stamp.Truncate(*length + 1);
  if (code != platform::dos::kOk) return code;
  *length += 1;
  if (sync) code = stamp.Sync();
  return code;
}

platform::DosCode RenewStamp(platform::FileSystem& files, const std::string& dataFile, bool sync) {
  return RenewStampIn(files, StampFileName(dataFile), sync);
}

platform::DosCode RenewStampIn(platform::FileSystem& fs, const std::string& stampName, bool sync) {
  // In place: opened as every shared file is opened for writing (never
  // through a symbolic link, a regular file of one link).
  std::unique_ptr<platform::File> stamp;
  if (fs.OpenExisting(stampName, &stamp) == platform::dos::kOk && stamp) {
    platform::OpenedFile seen;
    std::uint64_t length = 0;
    platform::DosCode code = stamp->SeenAtOpen(&seen) ? (length = seen.size, platform::dos::kOk) : stamp->Size(&length);
    if (code == platform::dos::kOk) code = RenewOpenStamp(*stamp, &length, sync);
    const platform::DosCode closed = stamp->Close();
    if (code == platform::dos::kOk) code = closed;
    if (code == platform::dos::kOk) return code;
  }
  // A stamp of another member that this one may not write (or none): a
  // new one renamed over it.
  platform::DosCode code = fs.RenewStampFile(stampName);
  if (code == platform::dos::kOk && sync) code = fs.SyncDirectoryOf(stampName);
  return code;
}

std::optional<std::uint64_t> ReadStampIn(const platform::StampDirectory& directory, const std::string& dataFile) {
  const std::string name = StampFileName(dataFile);
  const auto slash = name.rfind('/');
  platform::StampIdentity identity;
  const platform::DosCode code = directory.Stat(slash == std::string::npos ? name : name.substr(slash + 1), &identity);
  if (code == platform::dos::kOk) return StampValue(identity);
  // Only a missing stamp is created. The result is dropped because this poll gives no value either
  // way.
  if (code == platform::dos::kFileNotFound) (void)platform::CreateStampFile(name);
  return std::nullopt;
}

std::optional<std::uint64_t> ReadStamp(const std::string& dataFile) {
  const std::string name = StampFileName(dataFile);
  platform::StampIdentity identity;
  const platform::DosCode code = platform::StatStampFile(name, &identity);
  if (code == platform::dos::kOk) return StampValue(identity);
  if (code == platform::dos::kFileNotFound) (void)platform::CreateStampFile(name);
  return std::nullopt;
}

}  // namespace sharing
