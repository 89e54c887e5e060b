// The base of a file system that decorates another one (a change's
// journalled files, the test doubles that fail, record or drop calls): the
// directory side of the seam — directories made, renamed and synced, lock files,
// change stamps, the traits — passes to the file system underneath unless
// the decorator says otherwise, so that a decorator cannot miss one of
// those calls. The file side (opens, creates, renames, removes) is each
// decorator's own; what it does not override keeps FileSystem's defaults.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/file_system_traits.h"
#include "platform/lock_file.h"
#include "platform/stamp_file.h"

namespace platform {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}
  // Not copied: a decorator put in front of another decorator names it as
  // a FileSystem (a copy would take the other one's file system underneath
  // and leave the other one out).
  ForwardingFileSystem(const ForwardingFileSystem&) = delete;
  ForwardingFileSystem& operator=(const ForwardingFileSystem&) = delete;

  DosCode SyncDirectoryOf(const std::string& path) override { return inner_.SyncDirectoryOf(path); }
  DosCode MakeDirectory(const std::string& path) override { return inner_.MakeDirectory(path); }
  DosCode RenameToNew(const std::string& from, const std::string& to) override { return inner_.RenameToNew(from, to); }
  DosCode OpenLock(const std::string& path, std::unique_ptr<HeldLockFile>* held) override {
    return inner_.OpenLock(path, held);
  }
  DosCode RenewStampFile(const std::string& path) override { return inner_.RenewStampFile(path); }
  DosCode StatStamp(const std::string& path, StampIdentity* identity) override {
    return inner_.StatStamp(path, identity);
  }
  FileSystemTraits TraitsOfDirectoryOf(const std::string& path) override { return inner_.TraitsOfDirectoryOf(path); }

 protected:
  // The file system underneath.
  FileSystem& inner_;
};

}  // namespace platform
