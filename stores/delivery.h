// The one delivery of a message, whoever sends it (the desk's send dialog,
// msgpost): the route is picked here, not by the caller. In a private
// network (stores/private_network.h) the stores of others are written only
// by the drop program, which takes the sender from the calling account;
// otherwise the message goes into the recipient's store directly, as a
// change under the store's lock.
#pragma once

#include <string>

#include "stores/message_drop.h"
#include "stores/message_store.h"
#include "stores/network.h"

namespace stores {

// One recipient's delivery: its result, and the words that go with it (the
// cause of a delivery not made, a warning for one made, or "").
struct Delivery {
  DeliveryResult result = DeliveryResult::kDelivered;
  std::string problem;
};

// True for a result whose message is in the store (never to be sent again).
bool DeliveryMade(DeliveryResult result);

// Delivers the message from `senderName` (the stored 16-character name) to
// `recipient` of `network` (the network's mode decides the route), the four lines as typed (code page 437, up to 40 characters
// each). The direct route dates it with `dateText` ("yy.mm.dd Www") and
// `timeText` ("hh:mm:ss"); the drop program dates it itself.
Delivery Deliver(const Network& network, const Recipient& recipient, const std::string& senderName,
                 const TypedLines& typed, const std::string& dateText, const std::string& timeText);

}  // namespace stores
