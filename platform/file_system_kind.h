// Whether a directory lies on a file system where a change's lock can be
// lost under it and where a close can report a write that failed late:
// a network or FUSE file system (NFS, SMB, MooseFS, GlusterFS, sshfs ...),
// as MayCacheStalePages (cached_pages.h) tells them by their statfs kind.
//
// On a local file system the kernel keeps an OFD lock for as long as its
// open file description lives, a descriptor never goes stale, and a close
// never reports a late write error: a change there needs fewer checks
// than on a network one (lock_file.h, journalled_files.h), and a commit
// needs no close check (file_system.h's File::Commit).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// For the directory open as `dirFd` (or, with AT_FDCWD, named `directory`
// from the current directory), whose files lie on the device `device` (as
// the open of one of them saw it; 0: not known): asked once per directory
// name, device and process, so that another file system mounted at the
// name later, or the same name from another current directory, is asked
// anew; a directory whose kind cannot be told is taken for a network one.
bool OnNetworkFileSystem(int dirFd, const std::string& directory, std::uint64_t device = 0);

// The statfs kind (f_type) of that directory's file system, asked once per
// directory name, device and process as above; nothing when it cannot be
// told now (asked again next time). The one record of kinds that the
// lost-lock checks, the cache drop and the stamp reads all consult.
std::optional<long> FileSystemTypeOf(int dirFd, const std::string& directory, std::uint64_t device = 0);

// Every directory taken for a network one from now on (true) or judged by
// its kind again (false): for the tests that stand for a network loss on a
// local disk.
void TreatEveryFileSystemAsNetwork(bool network);

}  // namespace platform
