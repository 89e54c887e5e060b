// The file system under the shared directories, judged from the mount table
// (/proc/self/mountinfo) with the statfs kind (file_system_traits.h): only
// the file systems known to carry a file lock from one client to another
// are trusted, since elsewhere (sshfs, rclone, Samba through smbnetfs, NFS
// mounted with nolock or local_lock ...) workstations on different machines
// would each get every lock and overwrite each other's changes. On any
// other file system the programs refuse to change shared files; the environment
// variable DESKHALL_SINGLE_WORKSTATION=1 allows it where only one machine
// uses the directory (its processes do exclude each other).
#pragma once

#include <string>
#include <vector>

namespace platform {

// One line of /proc/self/mountinfo.
struct MountEntry {
  std::string mountPoint;    // unescaped (\040 is a blank)
  std::string fsType;        // "ext4", "fuse.sshfs", "nfs4", "fuse.glusterfs"
  std::string source;        // "host:/export", "user@host:/dir"
  std::string superOptions;  // the file system's own options ("rw,vers=3,nolock")
};

// Reads one line; false when it is not of the mountinfo form.
bool ParseMountInfoLine(const std::string& line, MountEntry* entry);

// The entry that holds `path` (already made absolute and free of symbolic
// links): the longest mount point that is `path` or a folder above it, the
// later line winning among equal ones (a mount over a mount). nullptr when
// none does.
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path);

// The refusal for the shared directory `directory`: empty when its file
// system is known to carry locks between clients (file_system_traits.h),
// when the directory cannot be reached, or when
// DESKHALL_SINGLE_WORKSTATION is "1"; otherwise one message naming the
// file system and what to use instead.
std::string SharedFileSystemRefusal(const std::string& directory);

struct FileSystemTraits;
// The same message for a directory shown as `shownDirectory` whose file
// system has `traits` (the override not asked): empty when its locks reach
// the other clients.
std::string SharedFileSystemRefusalFor(const std::string& shownDirectory, const FileSystemTraits& traits);

// Whether DESKHALL_SINGLE_WORKSTATION is "1": one machine alone uses the
// shared directories, and no file system is refused.
bool SingleWorkstation();

// The name of the override variable, for messages and documentation.
inline constexpr char kSingleWorkstationVariable[] = "DESKHALL_SINGLE_WORKSTATION";

}  // namespace platform
