// Where a relative file name from a user's own settings is found: in the
// current directory, else in a base directory (the user directory).
//
// The stations of a menu are stored as names relative to where the desk
// runs. A desk started in the network's directory finds them there; one
// started from the member's home directory (so that the menu's commands
// work in the member's own files) finds them in the user directory it was
// given.
#pragma once

#include <string>

namespace platform {

// The name under which `name` is used: `name` itself when it is absolute,
// when an entry of that name (or of its last component without regard to
// case) is there relative to the current directory, or when `base` is
// empty or "."; else base + "/" + name when such an entry is there in
// `base`, looked up through the base directory's descriptor. `found` (when
// given) tells whether an entry was there at all; the name is returned as
// given when it was not.
std::string FileFromHereOrBase(const std::string& name, const std::string& base, bool* found = nullptr);

}  // namespace platform
