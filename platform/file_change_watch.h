// Watches on files that other processes replace (change stamps): the kernel
// tells this process of a change in the file's directory (inotify), so that
// a desk on a local disk learns of a change at once and asks the file
// system nothing while none happens.
//
// A watch covers one name in one directory. The stamp is renewed by
// renaming a new file over it, so the directory is watched, not the file:
// a rename onto the name, a create, a write-close, a change of its times, a
// removal. The names of events are compared without regard to case (a
// stamp's spelling on a DOS drive); no directory is ever read for it.
//
// Only a local file system is covered: on a network or FUSE file system
// (cached_pages.h MayHoldStalePages) the kernel hears only of this
// machine's changes, not of another client's, so such a file gets no watch
// and its reader polls it by the clock. Where the kernel refuses a watch
// (inotify missing, the watch limit reached) the file gets none either.
//
// The queue is read only when the key wait of the platform saw its
// descriptor readable (DrainFileChanges): an idle desk makes no system call
// for its watches at all.
#pragma once

#include <string>

namespace platform {

// A watch on `path` (a name through a held directory or a path), > 0; 0
// when the file cannot be covered (see above).
int WatchFileChanges(const std::string& path);
// Ends a watch (0 is ignored).
void UnwatchFileChanges(int watch);
// True once for every change seen on the watch's name since the last call
// (also after the kernel's queue overflowed, which may have dropped one).
// A watch the kernel has ended (its directory removed or unmounted), or
// whose directory was renamed away, counts as changed once and is then no
// longer covered: IsFileWatchCovered false.
bool TakeFileChange(int watch);
bool IsFileWatchCovered(int watch);

// The descriptor that becomes readable when the kernel has events for the
// watches, -1 while no watch exists. The platform's key wait includes it;
// when it became readable, DrainFileChanges reads the events and tells
// whether a watched name changed (the wait then ends).
int FileChangeDescriptor();
bool DrainFileChanges();

}  // namespace platform
