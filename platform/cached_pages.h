// Client caches of network file systems: after a lock is taken, what is read
// of the files it guards must be what the previous holder wrote, possibly on
// another machine, not pages this client's kernel kept from before.
#pragma once

#include <string>

namespace platform {

// Drops this machine's cached pages (posix_fadvise POSIX_FADV_DONTNEED) of
// every file beside `guarded` that shares its base name, without regard to
// case ("Message.dat", "Message.nx1", "MESSAGE.JNL" for ".../Message.dat"),
// so that the next reads fetch them from the file system. Files are opened
// for reading only, never through a symbolic link; one that cannot be
// opened is passed over. Changes no file.
void DropCachedPages(const std::string& guarded);

}  // namespace platform
