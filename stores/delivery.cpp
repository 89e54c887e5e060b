#include "stores/delivery.h"

#include "stores/scramble.h"

namespace stores {

bool DeliveryMade(DeliveryResult result) {
  return result == DeliveryResult::kDelivered || result == DeliveryResult::kDeliveredCloseFailed;
}

Delivery Deliver(const Network& network, const Recipient& recipient, const std::string& senderName,
                 const TypedLines& typed, const std::string& dateText, const std::string& timeText) {
  Delivery delivery;
  const std::string& userDir = network.UserDir();
  if (network.IsPrivate()) {
    delivery.result = DeliverThroughDrop(userDir, recipient.Name, typed, network.Sync().workstation, &delivery.problem);
    return delivery;
  }
  StoredLines lines;
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = PrepareLine(typed[i]);
  delivery.result = DeliverMessage(network.Files(), network.Sync(), userDir, recipient, senderName, lines, dateText,
                                   timeText, &delivery.problem);
  return delivery;
}

}  // namespace stores
