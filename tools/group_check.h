// What stops the members of a network from sharing its files. A network
// shared by several accounts is one group: its user directory belongs to
// the group and is setgid (README, "Sharing a network between users"), and
// every directory and file the members change must be the group's and
// writable by it. deskcheck reports each one that is not, and anything
// writable by everyone.
#pragma once

#include <string>
#include <vector>

#include "tools/network_check.h"

namespace tools {

// How the members use a shared path.
enum class SharedUse {
  kDirectory,  // files are made, renamed and removed in it (journals, stamps, lock files)
  kWritten,    // opened for writing (a store's files, a station, a lock file)
  kRead,       // only read (the user list, a change stamp: replaced by a rename)
};

struct SharedPath {
  std::string path;   // as opened
  std::string shown;  // as the report names it
  SharedUse use = SharedUse::kWritten;
};

// One report (FileState::kNotShared) for every path of `paths` that stops
// the members from sharing: not in the network's group, not readable or
// writable by the group as its use needs, a shared directory that is not
// setgid or that is sticky (members could not replace each other's change
// stamps); and for every path writable by everyone. The network's group is
// the group of `userDir` when that is setgid; otherwise (a network of one
// account) only what everyone may write is reported. Paths that are not
// there are left out.
std::vector<FileReport> CheckGroupAccess(const std::string& userDir, const std::vector<SharedPath>& paths);

}  // namespace tools
