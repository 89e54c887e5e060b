/*
 * Converts between a message's separate fields and its fixed-size stored record, and forms a key
 * from date and time. Texts are stored behind a count byte, which reading limits to the field's
 * width. The two directions are not symmetrical: building stores the four lines as given, while
 * reading joins and unscrambles them.
 */
#include "stores/message_record.h"

#include <cstring>

#include "stores/scramble.h"
#include "platform/bytes.h"

namespace stores {

namespace r = message_record;

// The lines must arrive already scrambled by their positions in the joined text, or reading
// garbles them.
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

namespace {

// A counted text of at most N characters, as LoadCounted reads it.
template <std::size_t N>
void AssignCounted(std::string& to, const std::uint8_t* from) {
  // A damaged count cannot carry the read into the next field: 200 in a 12-character field gives
  // 12 characters.
  to.assign(reinterpret_cast<const char*>(from + 1), from[0] < N ? from[0] : N);
}

}  // namespace

void ReadMessageRecord(const MessageRecord& record, keyfiles::DataRef recNo, MessageEntry& entry) {
  entry.RecNo = recNo;
  AssignCounted<12>(entry.Date, record.data() + r::kDate);
  AssignCounted<8>(entry.Time, record.data() + r::kTime);
  AssignCounted<16>(entry.Sender, record.data() + r::kSender);
  AssignCounted<16>(entry.Recipient, record.data() + r::kRecipient);
  // The four lines joined (each as long as its count says, at most 40),
  // then unscrambled by their positions in the joined text.
  std::size_t lengths[4];
  std::size_t total = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint8_t count = record[r::kLine1 + i * r::kLineStride];
    // Lengths of 40, 12, 0 and 0 total 52, and the second line's first character unscrambles as
    // position 40, wherever it lies in the record.
    lengths[i] = count < kLineLength ? count : kLineLength;
    total += lengths[i];
  }
  entry.Text.resize(total);
  char* to = entry.Text.data();
  for (std::size_t i = 0; i < 4; ++i) {
    std::memcpy(to, record.data() + r::kLine1 + i * r::kLineStride + 1, lengths[i]);
    to += lengths[i];
  }
  UnscrambleInPlace(entry.Text.data(), total);
}

MessageEntry ReadMessageRecord(const MessageRecord& record, keyfiles::DataRef recNo) {
  MessageEntry entry;
  ReadMessageRecord(record, recNo, entry);
  return entry;
}

// Only the date is cut: 10 characters lose their last two, while a date shorter than 8 is not
// filled, so the time then starts earlier in the key.
std::string MessageKey(const std::string& date, const std::string& time) { return date.substr(0, 8) + time; }

}  // namespace stores
