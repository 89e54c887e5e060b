// msgdrop's work: one delivery into a private network's store, made with
// the drop group's rights for the calling account (stores/message_drop.h
// tells the command line and the input; stores/private_network.h the
// network).
//
// Everything it opens lies beneath the user directory, which it enters
// first and which must be the administrator's (owned by root, writable by
// nobody else); the drop file is made by an exclusive create that follows
// no symbolic link. The sender is the user that
// the account map gives the calling account; the store must belong to the
// recipient's account and the drop group and let nobody else in, and so
// must its drop folder. The delivery is one drop (stores/drop_folder.h):
// a new file in that folder, whole or removed again, then the folder's
// stamp; the store itself is never opened.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/local_clock.h"
#include "sharing/sync_setting.h"
#include "stores/message_store.h"

namespace tools {

// Enters `userDir` (it becomes the current directory) when it is a
// private network's user directory; false with the problem.
bool EnterPrivateNetwork(const std::string& userDir, std::string* problem);

struct DropOutcome {
  stores::DeliveryResult result = stores::DeliveryResult::kRefused;
  std::string recipient;  // the recipient's name as the list holds it, once known
  std::string told;       // why not, for a result that is not kDelivered
};

// The delivery from the account `caller`, running with the group
// `dropGroup`, of the message `input` (the 160 bytes of the drop input) to
// the user named `recipientName`, dated `now`; in the user directory
// entered by EnterPrivateNetwork, with the keyed-file engine started.
// The drop is written through `files` following `sync` (the network's).
DropOutcome DropMessage(const std::string& recipientName, const std::string& input, unsigned caller, unsigned dropGroup,
                        const platform::LocalTime& now, const sharing::SyncPolicy& sync, platform::FileSystem& files);

}  // namespace tools
