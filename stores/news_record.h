// The record of a station file (a keyed data file without index, record
// length 64), one news item each:
//   OFFSET SIZE FIELD
//   0      4    record status, 0 while in use (kept by the data file engine)
//   4      2    RemoveDay   Str1   weekday of removal, "0" Sunday .. "6" Saturday
//   6      17   NewsSender  Str16  the broadcaster's name, blank-filled
//   23     41   NewsText    Str40  the news, upper case, blank-filled
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace stores {

namespace news_record {
inline constexpr std::size_t kStatus = 0;
inline constexpr std::size_t kRemoveDay = 4;
inline constexpr std::size_t kSender = 6;
inline constexpr std::size_t kText = 23;
inline constexpr std::size_t kSize = 64;
static_assert(kSender == kRemoveDay + 2 && kText == kSender + 17 && kText + 41 == kSize);
}  // namespace news_record

inline constexpr std::uint16_t kStationRecLen = news_record::kSize;

using NewsRecord = std::array<std::uint8_t, news_record::kSize>;

struct NewsItem {
  std::string RemoveDay;   // up to 1
  std::string NewsSender;  // up to 16
  std::string NewsText;    // up to 40
};

// The removal day stored for what was typed: a digit 0..6 stays, anything
// else (7, a letter, nothing) becomes "1" (Monday).
std::string RemoveDayOf(char typed);

NewsRecord BuildNewsRecord(const NewsItem& item);
NewsItem ReadNewsRecord(const NewsRecord& record);
std::int32_t NewsRecordStatus(const NewsRecord& record);

// The removal rule of a station load: an item goes when its RemoveDay is
// today's weekday digit (0 Sunday .. 6 Saturday) and the station's stamp
// does not carry today's day of the month (`stampDay` 0 = no stamp).
bool ItemExpires(const std::string& removeDay, int todayWeekday, int stampDay, int todayDay);

}  // namespace stores
