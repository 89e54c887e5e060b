// Directories named by stored fields, resolved beneath a base directory.
//
// A user's message directory is the user directory joined with a field of
// the shared user list. Since that list and the user directory are writable
// by everyone on the network, the field is untrusted: one that is absolute,
// or that climbs out of the base with "..", directly or through a symbolic
// link, must not name a directory elsewhere. The resolution uses
// openat2(RESOLVE_BENEATH); where the kernel lacks it (or a filter refuses
// it) a walk component by component with O_NOFOLLOW is used instead, which
// refuses every symbolic link and every "..".
#pragma once

#include <string>

namespace platform {

// True when `relative` (components joined with "/"; empty means the base
// itself) names an existing directory that lies beneath `base`. False for
// an absolute name, a name that leaves the base, a missing directory or one
// that is not a directory.
bool IsDirectoryBeneath(const std::string& base, const std::string& relative);

// The walk used where openat2 is missing, on its own (for tests): refuses
// every symbolic link and every "..", even one that would stay inside.
bool IsDirectoryBeneathByWalk(const std::string& base, const std::string& relative);

}  // namespace platform
