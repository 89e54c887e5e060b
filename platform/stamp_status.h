// The poll's read of a change stamp: one status call on the stamp's name,
// through the held directory when the name lies in one; no open, no close.
//
// On a FUSE file system (MooseFS, GlusterFS) the call is answered from what
// the lookup of the name brought: the kernel asks the server for the name
// whenever the mount's entry time is out (at once with MooseFS's defaults
// and GlusterFS's strict options, within a second with GlusterFS's
// defaults), and that answer carries the attributes; so a check is at most
// one request and its answer at most that old. Asking for the attributes
// too (AT_STATX_FORCE_SYNC) would be a second request that sees nothing
// newer: a renewed stamp is a new file, found only by the name's lookup.
// On another network file system (cached_pages.h) the call asks the server
// for the attributes rather than take what this client cached.
//
// The name is the exact one the desk makes; no other spelling is looked
// for.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/file_system_traits.h"
#include "platform/stamp_file.h"

namespace platform {

// The identity of the stamp `path`. kFileNotFound when no file has that
// name, kAccessDenied for anything but a plain file (a symbolic link is
// not followed).
DosCode StatStampFile(const std::string& path, StampIdentity* identity);

// A stamp's directory held open for the poll's checks (O_PATH: it reads
// and writes nothing), so that a check is one status call on the stamp's
// name in it, with no open or close. It serves the checks alone: no other
// file of the program is reached through it.
class StampDirectory {
 public:
  // The directory `directory` (a path as the program names it) held from
  // now on; nullptr when it is not a directory.
  static std::unique_ptr<StampDirectory> Hold(const std::string& directory);
  ~StampDirectory();
  StampDirectory(const StampDirectory&) = delete;
  StampDirectory& operator=(const StampDirectory&) = delete;

  const std::string& Name() const { return name_; }
  // The traits of the directory's file system, read once when it was held:
  // how a stamp in it is asked for.
  const FileSystemTraits& Traits() const { return traits_; }
  // StatStampFile of the stamp `name` (a last component) in the directory.
  DosCode Stat(const std::string& name, StampIdentity* identity) const;
  // Whether the directory's path names another directory by now (the held
  // one removed, renamed away or replaced), or none, or cannot be asked.
  // Costs the lookup of the path.
  bool Replaced() const;

 private:
  StampDirectory(int fd, std::string name);

  int fd_;
  std::string name_;
  FileSystemTraits traits_;
};

}  // namespace platform
