/*
 * Delivers one prepared message to a list of recipients and puts each outcome into words. A caller
 * first turns its text lines into stored lines, passes these to the posting loop, and then has
 * each returned Delivery told as text. No state is kept between calls.
 */
#include "tools/message_post.h"

#include "platform/text.h"
#include "stores/scramble.h"

namespace tools {

// The delivery's own problem text wins over the result, even for a message that was delivered with
// a warning.
std::string DeliveryResultText(const Delivery& delivery) {
  if (!delivery.problem.empty()) return delivery.problem;
  switch (delivery.result) {
    case messaging::DeliveryResult::kDelivered: return "delivered";
    case messaging::DeliveryResult::kDeliveredCloseFailed:
      return "delivered (warning: closing the message store after the delivery failed)";
    case messaging::DeliveryResult::kLockBusy: return "message store busy, try again";
    case messaging::DeliveryResult::kStoreMissing: return "no message store";
    case messaging::DeliveryResult::kIndexMissing: return "the message store has no index file";
    case messaging::DeliveryResult::kNotWritable: return "the message store cannot be changed from here";
    case messaging::DeliveryResult::kFailed: return "the delivery failed";
    case messaging::DeliveryResult::kRefused: return "refused by the drop program";
    case messaging::DeliveryResult::kUnconfirmed:
      return "the drop program ended without an answer; the message may have been delivered";
  }
  // Reached only by a result value that none of the cases names.
  return "not delivered";
}

messaging::StoredLines StoredLinesOf(const std::vector<std::string>& lines) {
  messaging::StoredLines stored;
  // Every slot is prepared, also those without a text: two lines given leave slots 2 and 3 made
  // from "". Lines beyond the last slot are ignored.
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = messaging::PrepareLine(i < lines.size() ? lines[i] : "");
  return stored;
}

std::vector<Delivery> PostMessage(const std::string& userDir, const std::string& senderName,
                                  const std::vector<messaging::UserRecord>& recipients,
                                  const messaging::StoredLines& lines,
                                  const std::function<platform::LocalTime()>& now) {
  std::vector<Delivery> results;
  for (const messaging::UserRecord& user : recipients) {
    const messaging::Recipient recipient{messaging::UserNameOf(user.data()), messaging::MessageDirOf(user.data())};
    // Read once per recipient, so that the date and the time text come from the same moment, even
    // around midnight.
    const platform::LocalTime time = now();
    Delivery delivery;
    delivery.result = messaging::DeliverMessage(userDir, recipient, senderName, lines, platform::DateTextOf(time),
                                                platform::TimeTextOf(time), &delivery.problem);
    // A failed delivery does not end the loop, so the result at index i always belongs to the
    // recipient at index i.
    results.push_back(std::move(delivery));
  }
  return results;
}

}  // namespace tools
