// The poll's read of a change stamp: one status call on the stamp's name,
// through the held directory when the name lies in one; no open, no close.
//
// On a network or FUSE file system (cached_pages.h) the call asks the
// server for the attributes (statx with AT_STATX_FORCE_SYNC) rather than
// take what this client cached, so that another client's renewal is seen
// as soon as the file system lets any call see it.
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

}  // namespace platform
