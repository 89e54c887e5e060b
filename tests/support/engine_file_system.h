// The file system and the sync policy a test's own calls pass on to the
// code under test, the engine's report file going through that file system
// too: the machine's and no syncs, unless the test puts a double in front
// (UseFileSystem) or asks for syncs (UseSyncPolicy).
#pragma once

#include "keyfiles/engine.h"
#include "platform/file_system.h"
#include "sharing/sync_setting.h"

namespace testsupport {

class EngineFileSystem {
 public:
  EngineFileSystem() { keyfiles::SetReportFileSystem(nullptr); }
  ~EngineFileSystem() { keyfiles::SetReportFileSystem(nullptr); }
  EngineFileSystem(const EngineFileSystem&) = delete;
  EngineFileSystem& operator=(const EngineFileSystem&) = delete;

  void UseFileSystem(platform::FileSystem& files) {
    files_ = &files;
    keyfiles::SetReportFileSystem(&files);
  }
  platform::FileSystem& Files() { return *files_; }
  void UseSyncPolicy(const sharing::SyncPolicy& sync) { sync_ = sync; }
  const sharing::SyncPolicy& Sync() const { return sync_; }

 private:
  platform::FileSystem* files_ = &platform::FileSystem::Posix();
  sharing::SyncPolicy sync_;
};

}  // namespace testsupport
