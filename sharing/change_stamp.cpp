#include "sharing/change_stamp.h"

#include "platform/side_file_name.h"
#include "platform/stamp_status.h"
#include "sharing/sync_setting.h"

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

std::string StampFileName(const std::string& dataFile) {
  return platform::SideFileName(dataFile, platform::kStampExtension);
}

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

platform::DosCode RenewStamp(const std::string& dataFile) {
  return RenewStamp(platform::FileSystem::Posix(), dataFile, SyncSetting());
}

platform::DosCode RenewStamp(platform::FileSystem& files, const std::string& dataFile, bool sync) {
  const std::string name = StampFileName(dataFile);
  const platform::DosCode code = files.RenewStampFile(name);
  if (code != platform::dos::kOk || !sync) return code;
  return files.SyncDirectoryOf(name);
}

platform::DosCode RenewStampByRename(platform::FileSystem& fs, const std::string& emptyFile,
                                     const std::string& stampName, bool sync, const platform::FileTime& emptyTime,
                                     const platform::FileTime& stampTime) {
  platform::DosCode code = platform::StampTimeIsNewer(emptyTime, stampTime)
                               ? platform::dos::kOk
                               : fs.StampTimeAfter(emptyFile, stampName);
  if (code == platform::dos::kOk) code = fs.RenameOver(emptyFile, stampName);
  if (code == platform::dos::kOk && sync) code = fs.SyncDirectoryOf(stampName);
  return code;
}

std::optional<std::uint64_t> ReadStampIn(const platform::StampDirectory& directory, const std::string& dataFile) {
  const std::string name = StampFileName(dataFile);
  const auto slash = name.rfind('/');
  platform::StampIdentity identity;
  const platform::DosCode code = directory.Stat(slash == std::string::npos ? name : name.substr(slash + 1), &identity);
  if (code == platform::dos::kOk) return StampValue(identity);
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
