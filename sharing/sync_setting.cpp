#include "sharing/sync_setting.h"

#include <memory>

#include "platform/environment.h"

namespace sharing {

namespace {

bool& NetworkSwitch() {
  static bool on = false;
  return on;
}

}  // namespace

void ReadNetworkSyncSetting(platform::FileSystem& fs, const std::string& userDir) {
  std::string name = userDir;
  if (!name.empty() && name.back() != '/') name += '/';
  name += kNetworkSyncFileName;
  // OpenExisting also finds the name in another case (a DOS network's
  // SYNC.ON, a hand-made sync.on). A switch file that exists but cannot be
  // opened (no read rights) still asks for syncs: only a missing one is off.
  std::unique_ptr<platform::File> file;
  const platform::DosCode code = fs.OpenExisting(name, &file);
  if (file) (void)file->Close();
  NetworkSwitch() = code != platform::dos::kFileNotFound && code != platform::dos::kPathNotFound;
}

bool NetworkSyncOn() { return NetworkSwitch(); }

bool SyncSetting() { return NetworkSwitch() || platform::EnvironmentSwitchOn(kSyncEnvironmentName); }

}  // namespace sharing
