#include "tools/message_post.h"

#include "platform/text.h"
#include "stores/scramble.h"

namespace tools {

std::string DeliveryResultText(messaging::DeliveryResult result) {
  switch (result) {
    case messaging::DeliveryResult::kDelivered: return "delivered";
    case messaging::DeliveryResult::kDeliveredCloseFailed:
      return "delivered (warning: closing the message store after the delivery failed)";
    case messaging::DeliveryResult::kLockBusy: return "message store busy, try again";
    case messaging::DeliveryResult::kStoreMissing: return "no message store";
    case messaging::DeliveryResult::kIndexMissing: return "the message store has no index file";
    case messaging::DeliveryResult::kNotWritable: return "cannot write in the message store's directory";
    case messaging::DeliveryResult::kRefused: return "refused by the drop program";
    case messaging::DeliveryResult::kUnconfirmed:
      return "the drop program ended without an answer; the message may have been delivered";
  }
  return "not delivered";
}

messaging::StoredLines StoredLinesOf(const std::vector<std::string>& lines) {
  messaging::StoredLines stored;
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = messaging::PrepareLine(i < lines.size() ? lines[i] : "");
  return stored;
}

std::vector<messaging::DeliveryResult> PostMessage(const std::string& userDir, const std::string& senderName,
                                                   const std::vector<messaging::UserRecord>& recipients,
                                                   const messaging::StoredLines& lines,
                                                   const std::function<platform::LocalTime()>& now) {
  std::vector<messaging::DeliveryResult> results;
  for (const messaging::UserRecord& user : recipients) {
    const messaging::Recipient recipient{messaging::UserNameOf(user.data()), messaging::MessageDirOf(user.data())};
    const platform::LocalTime time = now();
    results.push_back(messaging::DeliverMessage(userDir, recipient, senderName, lines, platform::DateTextOf(time),
                                                platform::TimeTextOf(time)));
  }
  return results;
}

}  // namespace tools
