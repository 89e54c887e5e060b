// The record of a station (news) file, 64 bytes, no index.
//
//   OFFSET  SIZE  FIELD
//   0       4     status: 0 while the record is a news item; any other value
//                 makes every shell skip the record
//   4       2     RemoveDay, Str1: weekday digit 0 (Sunday) .. 6 (Saturday)
//   6       17    NewsSender, Str16: upper case, filled with blanks to 16
//   23      41    NewsText, Str40: upper case, filled with blanks to 40
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tools {

namespace news_record {
inline constexpr std::uint16_t kSize = 64;
inline constexpr std::size_t kStatusOffset = 0;
inline constexpr std::size_t kRemoveDayOffset = 4, kRemoveDayCapacity = 1;
inline constexpr std::size_t kSenderOffset = 6, kSenderCapacity = 16;
inline constexpr std::size_t kTextOffset = 23, kTextCapacity = 40;
static_assert(kRemoveDayOffset + kRemoveDayCapacity + 1 == kSenderOffset);
static_assert(kSenderOffset + kSenderCapacity + 1 == kTextOffset);
static_assert(kTextOffset + kTextCapacity + 1 == kSize);
}  // namespace news_record

using NewsRecord = std::array<std::uint8_t, news_record::kSize>;

// The status that marks record 1 of a new station file as no news item.
inline constexpr std::int32_t kNotANewsItem = -1;

// Record 1 of a new station file: status -1, all fields empty (zeros). A
// shell skips a record whose status is not 0, so a new station shows
// "No News!" rather than an empty item "From : ".
NewsRecord BuildPlaceholderNewsRecord();

// A news item as a broadcast writes it: status 0, the removal weekday (a
// digit 0..6; anything else becomes '1', Monday), sender and text in upper
// case filled with blanks (and cut) to 16 and 40 characters.
NewsRecord BuildNewsItem(char removeDay, const std::string& sender, const std::string& text);

}  // namespace tools
