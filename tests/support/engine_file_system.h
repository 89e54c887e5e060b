// The file system a test's own calls pass on to the code under test, the
// engine's report file going through it too: the machine's, unless the
// test puts a double in front of it (UseFileSystem).
#pragma once

#include "keyfiles/engine.h"
#include "platform/file_system.h"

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

 private:
  platform::FileSystem* files_ = &platform::FileSystem::Posix();
};

}  // namespace testsupport
