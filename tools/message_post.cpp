#include "tools/message_post.h"

#include "platform/text.h"
#include "stores/scramble.h"

namespace tools {

std::string DeliveryResultText(const Delivery& delivery) {
  if (!delivery.problem.empty()) return delivery.problem;
  switch (delivery.result) {
    case stores::DeliveryResult::kDelivered: return "delivered";
    case stores::DeliveryResult::kDeliveredCloseFailed:
      return "delivered (warning: closing the message store after the delivery failed)";
    case stores::DeliveryResult::kLockBusy: return "message store busy, try again";
    case stores::DeliveryResult::kStoreMissing: return "no message store";
    case stores::DeliveryResult::kIndexMissing: return "the message store has no index file";
    case stores::DeliveryResult::kNotWritable: return "the message store cannot be changed from here";
    case stores::DeliveryResult::kFailed: return "the delivery failed";
    case stores::DeliveryResult::kRefused: return "refused by the drop program";
    case stores::DeliveryResult::kUnconfirmed:
      return "the drop program ended without an answer; the message may have been delivered";
  }
  return "not delivered";
}

stores::StoredLines StoredLinesOf(const std::vector<std::string>& lines) {
  stores::StoredLines stored;
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = stores::PrepareLine(i < lines.size() ? lines[i] : "");
  return stored;
}

std::vector<Delivery> PostMessage(const std::string& userDir, const std::string& senderName,
                                  const std::vector<stores::UserRecord>& recipients,
                                  const stores::StoredLines& lines,
                                  const std::function<platform::LocalTime()>& now) {
  std::vector<Delivery> results;
  for (const stores::UserRecord& user : recipients) {
    const stores::Recipient recipient{stores::UserNameOf(user.data()), stores::MessageDirOf(user.data())};
    const platform::LocalTime time = now();
    Delivery delivery;
    delivery.result = stores::DeliverMessage(userDir, recipient, senderName, lines, platform::DateTextOf(time),
                                                platform::TimeTextOf(time), &delivery.problem);
    results.push_back(std::move(delivery));
  }
  return results;
}

}  // namespace tools
