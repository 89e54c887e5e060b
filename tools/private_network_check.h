// deskcheck's look at a private network (stores/private_network.h): the
// account map, and the owners and permission bits that keep each store to
// its user's account and the drop group (tools/private_network_setup.h
// says what they must be). Run by the administrator (root), who may read
// every store.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/beneath.h"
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
// With `repair`, a missing drop folder is made (run by root or by the
// store's account).
std::vector<FileReport> CheckPrivateLayout(const std::string& userDir, bool repair);

// deskcheck --repair run by the account that owns the store `store` (shown
// as `shownDir`) takes in the drops waiting in its drop folder
// (stores/drop_fold.h), after the store's own check and repair: a report
// of what was taken in or why not; none with nothing waiting, in a shared
// network, and for another account's store. Root folds only a store of its
// own: its fold of another's would leave the fold's ledger and journal
// root's, where the owner's programs could not change them. The fold goes
// through `files` and follows `syncs` (the network's, as deskcheck opened it).
std::optional<FileReport> FoldOwnersDrops(const std::string& userDir, const platform::DirectoryHandle& store,
                                          const std::string& shownDir, platform::FileSystem& files, bool syncs);

}  // namespace tools
