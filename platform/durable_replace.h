// Putting a file written anew in the place of an old one.
//
// A file is never emptied and rewritten in place: the new bytes go into a
// new file beside it, which takes the old one's name in one rename, so that
// a killed program leaves the old file or the new one. With syncs on a power
// cut does too: the new file reaches the disk before the rename (a file
// sync), and the rename before the caller goes on (a sync of the
// directory). Without that order a cut after the rename may leave the new
// name on an empty file.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace platform {

// With `syncs`, makes the written data of `file` reach the disk; then closes
// it. The first failure, or kOk.
DosCode SyncAndClose(File& file, bool syncs);

// With `syncs`, opens the closed file `path` and makes its data reach the
// disk. kOk without syncs.
DosCode SyncClosedFile(FileSystem& fs, const std::string& path, bool syncs);

// With `syncs`, makes the entries of the directory that holds `path` reach
// the disk: a name made (a file, a directory), renamed or removed there.
DosCode SyncEntryOf(FileSystem& fs, const std::string& path, bool syncs);

// Whether a symbolic link in the place of the replaced file is replaced
// itself (a user's own file) or refused (a shared file).
enum class LinkAtTarget { kReplaced, kRefused };

// Puts the closed (and, with `syncs`, synced) file `from` in the place of
// `to` in one step, then with `syncs` makes the rename reach the disk.
DosCode ReplaceDurably(FileSystem& fs, const std::string& from, const std::string& to, bool syncs,
                       LinkAtTarget link = LinkAtTarget::kRefused);

// The usual name of the new file that replaces `path`: path + ".new".
std::string ReplacementNameOf(const std::string& path);

}  // namespace platform
