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

#include <string>

#include "platform/file_system.h"
#include "platform/stamp_file.h"

namespace platform {

// The identity of the stamp `path`. kFileNotFound when no file has that
// name, kAccessDenied for anything but a plain file (a symbolic link is
// not followed).
DosCode StatStampFile(const std::string& path, StampIdentity* identity);

// Whether the held directory through which `path` is reached (beneath.h
// LocateFile) is no longer the directory its path names: removed, renamed
// away or replaced by another (or gone, or not to be asked). False when no
// directory is held for it: such a name is looked up afresh every time.
// Costs the lookup of the directory's path.
bool StampDirectoryReplaced(const std::string& path);

}  // namespace platform
