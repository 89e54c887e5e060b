// Directories that the setup tools make for a network, with the permission
// bits of everything the system creates (shared_mode.h).
#pragma once

#include <string>

#include "platform/file_system.h"

namespace platform {

// Creates `path` as a directory under the umask, writable by the group
// in a setgid directory (whose setgid bit it inherits, so that the group
// carries on), never by others. An existing directory is left as it is and counts as success. A name
// that exists as anything else, also a symbolic link, is refused
// (kAccessDenied). Returns 0 or a DOS code.
DosCode MakeSharedDirectory(const std::string& path);

// The same for every missing directory on the way to `path` (as mkdir -p).
DosCode MakeSharedDirectories(const std::string& path);

// True when `path` names an existing directory (a symbolic link is not
// followed).
bool IsPlainDirectory(const std::string& path);

// True when `path` itself is a symbolic link (dangling or not).
bool IsSymbolicLink(const std::string& path);

}  // namespace platform
