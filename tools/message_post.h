// msgpost's work: one message, given as text lines, delivered from a
// registered sender to registered recipients through the desk's own
// delivery (stores::DeliverMessage: the store's lock, the record and its
// key, the change stamp).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/local_clock.h"
#include "stores/message_store.h"
#include "stores/scramble.h"
#include "stores/user_record.h"

namespace tools {

inline constexpr std::size_t kMaxMessageLines = 4;
inline constexpr std::size_t kMaxMessageLineLength = stores::kLineLength;

// One recipient's delivery: its result, and the text that tells it (the
// cause of a delivery not made, a warning for one made, or "").
struct Delivery {
  stores::DeliveryResult result = stores::DeliveryResult::kDelivered;
  std::string problem;
};

// What msgpost prints after "not delivered to NAME: ": the delivery's own
// text, or for a result without one the result's words.
std::string DeliveryResultText(const Delivery& delivery);

// The four stored lines of a message from up to four text lines (code page
// 437, at most 40 characters each): upper case, filled to 40, scrambled;
// missing lines are blank.
stores::StoredLines StoredLinesOf(const std::vector<std::string>& lines);

// Delivers the message from `senderName` (the stored 16-character name) to
// each user of `recipients`, in that order, dating each delivery by the
// local time `now` gives at that delivery. One result per recipient. Runs
// with the keyed-file engine started.
std::vector<Delivery> PostMessage(const std::string& userDir, const std::string& senderName,
                                                   const std::vector<stores::UserRecord>& recipients,
                                                   const stores::StoredLines& lines,
                                                   const std::function<platform::LocalTime()>& now);

}  // namespace tools
