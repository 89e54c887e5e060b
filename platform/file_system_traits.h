// What a directory's file system does with the system's files: one record,
// built once per directory from its statfs kind and, for a network file
// system, its line of the mount table, so that every decision that depends on the kind of file system
// reads a field of it and none asks the kind on its own.
//
// A local file system (ext4, XFS, Btrfs, tmpfs, overlayfs ...) has one page
// cache for every process of the machine; the kernel keeps an OFD lock for
// as long as its open file description lives, a descriptor never goes
// stale, a close never reports a late write error, and inotify sees every
// change. A network or FUSE file system (NFS, SMB/CIFS, 9P, Ceph, MooseFS,
// GlusterFS, sshfs ...) may do none of that: its client may hold pages
// that another machine has changed since, a lock can be lost under its
// holder after a cut, a close can report a write that failed late, and a
// watch sees only this client's own changes.
//
// Whether locks reach the other clients is judged by name: only the file
// systems known to carry them are trusted with shared files (local disks,
// MooseFS, GlusterFS, CephFS, NFS version 4 with its locks on the server);
// every other network or FUSE file system is refused unless
// DESKHALL_SINGLE_WORKSTATION=1 says that one machine alone uses it
// (shared_file_system.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/shared_file_system.h"

namespace platform {

// How a change stamp's status is asked for (stamp_status.h).
enum class StampRead {
  kPlain,       // a local file system: the kernel's own answer is current
  kFromLookup,  // FUSE: the name's lookup brings fresh attributes already
  kAskServer,   // another network file system: ask the server, not the cache
};

struct FileSystemTraits {
  // The statfs kind (f_type); nothing when it could not be told, and then
  // every field below is that of a network file system.
  std::optional<long> kind;
  // The mount table's type of a network file system ("fuse.glusterfs",
  // "nfs4"); "" for a local disk (not read) and when not known.
  std::string mountType;
  // A network or FUSE file system, whose client may cache pages that
  // another machine has changed since (cached_pages.h drops them).
  bool mayCacheStalePages = true;
  // A change's lock can be lost under its holder (lock_file.h checks it).
  bool lockMayBeLost = true;
  // A close can report a write that failed late (file_system.h's Commit).
  bool lateWriteErrors = true;
  StampRead stampRead = StampRead::kAskServer;
  // inotify sees the changes of every workstation.
  bool watchWorks = false;
  // File locks taken here exclude the holders on the other clients.
  bool locksReachClients = false;
  // When they do not: the file system as the user knows it ("sshfs",
  // "rclone", "NFS mounted with nolock", "fuse.foo"), for the refusal.
  std::string locksStayBecause;
  // The volume settings a GlusterFS mount still needs, as "option value"
  // ("performance.stat-prefetch off", "client.strict-locks on"): its
  // client caches that can answer with another client's older data (a
  // writer holding the lock would take the record count from a size cached
  // before the last holder's change, and append over a record already
  // used), and the strict locks without which a client cut off past the
  // ping timeout still lands a late write after its lock was given to
  // another. Empty where none is missing (or the mount does not tell its
  // translators).
  std::vector<std::string> glusterSettingsMissing;
};

// The settings missing from a GlusterFS client whose translators (the
// entries of the mount's .meta/graphs/active) are `translators`, in a
// fixed order; `optionOf(translator, option)` reads an option of one of
// them ("" when it does not tell).
std::vector<std::string> GlusterSettingsMissing(
    const std::vector<std::string>& translators,
    const std::function<std::string(const std::string&, const std::string&)>& optionOf);

// The traits of a file system of the statfs kind `kind` (nothing: not
// known) mounted as `mount` (nullptr: no line of the mount table holds it).
FileSystemTraits TraitsFrom(std::optional<long> kind, const MountEntry* mount);

// The traits of the directory open as `dirFd` (or, with AT_FDCWD, named
// `directory` from the current directory), whose files lie on the device
// `device` (as the open of one of them saw it; 0: not known): built once per
// directory name, device and process, so that another file system mounted
// at the name later, or the same name from another current directory, is
// judged anew; the first judgement of a name with its device known also
// stands for the name asked without one (device 0), which is judged once per
// name. A directory whose kind cannot be told now gets the traits of
// a network file system and is asked again next time.
FileSystemTraits TraitsOf(int dirFd, const std::string& directory, std::uint64_t device = 0);

// Every directory taken for one on a network file system from now on
// (true), or judged by its kind again (false): for the tests that stand
// for a network loss on a local disk. Changes whether a lock may be lost
// and whether a close may report a late write error, nothing else.
void TreatEveryFileSystemAsNetwork(bool network);
// Traits read before (carried by a held directory) as TraitsOf would give
// them now: taken for a network file system's while every one is.
FileSystemTraits AsTreatedNow(FileSystemTraits traits);

}  // namespace platform
