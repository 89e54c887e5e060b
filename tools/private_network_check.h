// deskcheck's look at a private network (stores/private_network.h): the
// account map, and the owners and permission bits that keep each store to
// its user's account and the drop group (tools/private_network_setup.h
// says what they must be). Run by the administrator (root), who may read
// every store.
#pragma once

#include <string>
#include <vector>

#include "tools/network_check.h"

namespace tools {

// The line deskcheck shows first: "network: private (drop group 990, 3
// accounts)" or "network: shared (every member may read and write every
// store)".
std::string NetworkModeLine(const std::string& userDir);

// The findings on the private layout of the network in `userDir`: one
// report for the map and the user directory's own files, one for each
// user's message directory, one for the drop program beside deskcheck.
// Nothing for a shared network.
std::vector<FileReport> CheckPrivateLayout(const std::string& userDir);

}  // namespace tools
