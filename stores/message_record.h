// The message record of a store's data file "Message.dat" (224 bytes) and
// its key in "Message.nx1" (16 characters).
//
//   OFFSET SIZE FIELD
//   0      4    record status, 0 while in use (kept by the data file engine)
//   4      13   Date       Str12  "yy.mm.dd Www", the first 12 of DateText
//   17     9    Time       Str8   "hh:mm:ss"
//   26     17   Sender     Str16  sender's name, upper case, blank-filled
//   43     17   Recipient  Str16  recipient's name, same form
//   60     41   Line1      Str40  scrambled, always 40 characters
//   101    41   Line2      Str40
//   142    41   Line3      Str40
//   183    41   Line4      Str40
//
// Key: the first 8 characters of Date followed by Time ("91.02.2714:05:33"),
// so keys sort by the date and time of sending within one century; equal
// keys are allowed and ordered by record number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "keyfiles/engine.h"

namespace stores {

namespace message_record {
inline constexpr std::size_t kStatus = 0;
inline constexpr std::size_t kDate = 4;        // Str12
inline constexpr std::size_t kTime = 17;       // Str8
inline constexpr std::size_t kSender = 26;     // Str16
inline constexpr std::size_t kRecipient = 43;  // Str16
inline constexpr std::size_t kLine1 = 60;      // Str40, then Line2..Line4 every 41 bytes
inline constexpr std::size_t kLineStride = 41;
inline constexpr std::size_t kSize = 224;
static_assert(kTime == kDate + 13 && kSender == kTime + 9 && kRecipient == kSender + 17);
static_assert(kLine1 == kRecipient + 17 && kLine1 + 4 * kLineStride == kSize);
}  // namespace message_record

inline constexpr std::uint16_t kMessageRecLen = message_record::kSize;
inline constexpr std::uint8_t kMessageKeyLen = 16;
inline constexpr std::uint8_t kMessageKeyDups = 1;

using MessageRecord = std::array<std::uint8_t, message_record::kSize>;

// A message as the listing yields it.
struct MessageEntry {
  keyfiles::DataRef RecNo = 0;
  std::string Date;       // up to 12
  std::string Time;       // up to 8
  std::string Sender;     // up to 16
  std::string Recipient;  // up to 16
  std::string Text;       // the four lines joined, unscrambled (160)
};

// The four stored (already scrambled) lines.
using StoredLines = std::array<std::string, 4>;

MessageRecord BuildMessageRecord(const std::string& date, const std::string& time, const std::string& sender,
                                 const std::string& recipient, const StoredLines& lines);
// Unpacks a record read from a store; `recNo` is its record number.
MessageEntry ReadMessageRecord(const MessageRecord& record, keyfiles::DataRef recNo);
// The same into `entry`, whose strings keep their storage: a listing fills
// one entry for every message without allocating.
void ReadMessageRecord(const MessageRecord& record, keyfiles::DataRef recNo, MessageEntry& entry);

// The index key of a message: first 8 characters of Date + Time.
std::string MessageKey(const std::string& date, const std::string& time);

}  // namespace stores
