// Client caches of network file systems: after a lock is taken, what is read
// of the files it guards must be what the previous holder wrote, possibly on
// another machine, not pages this client's kernel kept from before.
//
// A local file system (ext4, XFS, Btrfs, tmpfs, overlayfs ...) has one page
// cache for every process of the machine, and nothing else writes its
// files: its cached pages are always current, and dropping them only costs
// system calls and later disk reads. Only a client of a network or FUSE file
// system (NFS, SMB/CIFS, 9P, Ceph, AFS, MooseFS, GlusterFS, sshfs ...) may
// hold stale pages, so only there are they dropped.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Whether the client of the file system of `directory` may cache pages that
// another machine has changed since (file_system_traits.h), asked once per
// directory name and process; a directory whose kind cannot be told is
// taken for a network one.
bool MayHoldStalePages(const std::string& directory);

// Whether the file `name` belongs to the guarded file `guardedName` (both
// last components), without regard to case: a file of the same base name
// ("Message.nx1" for "Message.dat"), or of the side files' base name cut to
// eight ("LONGSTAT.JNL" for "LONGSTATION.DAT").
bool SharesSideFiles(const std::string& guardedName, const std::string& name);

// Drops this machine's cached pages (posix_fadvise POSIX_FADV_DONTNEED) of
// every file beside `guarded` that SharesSideFiles with it ("Message.dat", "Message.nx1", "MESSAGE.JNL" for ".../Message.dat"),
// so that the next reads fetch them from the file system. Files are opened
// for reading only, never through a symbolic link; one that cannot be
// opened is passed over. Changes no file. Does nothing on a directory of a
// local file system; the kind of file system is asked once per directory
// name and process (statfs), and a directory whose kind cannot be told is
// taken for a network one.
void DropCachedPages(const std::string& guarded);

// The names DropCachedPages drops the pages of, whatever the file system:
// the entries of the directory of `guarded` that share its base name
// without regard to case, as the directory spells them, in its order.
std::vector<std::string> CachedPageNames(const std::string& guarded);

}  // namespace platform
