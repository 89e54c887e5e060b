#include "stores/message_record.h"

#include "stores/scramble.h"
#include "platform/bytes.h"

namespace messaging {

namespace r = message_record;

MessageRecord BuildMessageRecord(const std::string& date, const std::string& time, const std::string& sender,
                                 const std::string& recipient, const StoredLines& lines) {
  MessageRecord record{};
  platform::StoreI32(record.data() + r::kStatus, 0);
  platform::StoreCounted<12>(record.data() + r::kDate, date);
  platform::StoreCounted<8>(record.data() + r::kTime, time);
  platform::StoreCounted<16>(record.data() + r::kSender, sender);
  platform::StoreCounted<16>(record.data() + r::kRecipient, recipient);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    platform::StoreCounted<40>(record.data() + r::kLine1 + i * r::kLineStride, lines[i]);
  }
  return record;
}

MessageEntry ReadMessageRecord(const MessageRecord& record, keyfiles::DataRef recNo) {
  MessageEntry entry;
  entry.RecNo = recNo;
  entry.Date = platform::LoadCounted<12>(record.data() + r::kDate);
  entry.Time = platform::LoadCounted<8>(record.data() + r::kTime);
  entry.Sender = platform::LoadCounted<16>(record.data() + r::kSender);
  entry.Recipient = platform::LoadCounted<16>(record.data() + r::kRecipient);
  std::string joined;
  for (std::size_t i = 0; i < 4; ++i) {
    joined += platform::LoadCounted<40>(record.data() + r::kLine1 + i * r::kLineStride);
  }
  entry.Text = UnscrambleText(joined);
  return entry;
}

std::string MessageKey(const std::string& date, const std::string& time) { return date.substr(0, 8) + time; }

}  // namespace messaging
