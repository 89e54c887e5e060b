/*
 * Default directory, lock, stamp and traits calls pass straight to free functions that reach the
 * real disk, so an in-memory file system must override them.
 */
#include "platform/file_system.h"

#include <fcntl.h>

#include "platform/beneath.h"
#include "platform/directories.h"
#include "platform/file_system_traits.h"
#include "platform/lock_file.h"
#include "platform/read_only_map.h"
#include "platform/shared_mode.h"
#include "platform/stamp_file.h"
#include "platform/stamp_status.h"

namespace platform {

// Defined here because the unique_ptr's destructor needs the complete ReadOnlyMap, which the
// header only declares.
std::unique_ptr<ReadOnlyMap> File::MapForReading() { return nullptr; }

DosCode FileSystem::MakeDirectory(const std::string& path) { return MakeSharedDirectory(path); }

DosCode FileSystem::RenameToNew(const std::string& from, const std::string& to) {
  return RenameToNewName(from, to);
}

DosCode FileSystem::OpenLock(const std::string& path, std::unique_ptr<HeldLockFile>* held) {
  return OpenLockFile(path, held);
}

DosCode FileSystem::RenewStampFile(const std::string& path) { return ReplaceStampFile(path); }

DosCode FileSystem::StatStamp(const std::string& path, StampIdentity* identity) {
  return StatStampFile(path, identity);
}

FileSystemTraits FileSystem::TraitsOfDirectoryOf(const std::string& path) {
  // Without a device, the first successful judgement of this directory name serves for the rest of
  // the process.
  return TraitsOf(AT_FDCWD, ParentDirectoryOf(path));
}

}  // namespace platform
