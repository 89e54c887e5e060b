/*
 * Turns a news item into its fixed-size station record and back, and decides from plain numbers
 * which items a station load removes; it opens no file and reads no clock.
 */
#include "stores/news_record.h"

#include "platform/bytes.h"

namespace stores {

std::string RemoveDayOf(char typed) {
  if (typed >= '0' && typed <= '6') return std::string(1, typed);
  return "1";
}

namespace r = news_record;

NewsRecord BuildNewsRecord(const NewsItem& item) {
  NewsRecord record{};
  platform::StoreI32(record.data() + r::kStatus, 0);
  platform::StoreCounted<1>(record.data() + r::kRemoveDay, item.RemoveDay);
  platform::StoreCounted<16>(record.data() + r::kSender, item.NewsSender);
  platform::StoreCounted<40>(record.data() + r::kText, item.NewsText);
  return record;
}

NewsItem ReadNewsRecord(const NewsRecord& record) {
  NewsItem item;
  item.RemoveDay = platform::LoadCounted<1>(record.data() + r::kRemoveDay);
  item.NewsSender = platform::LoadCounted<16>(record.data() + r::kSender);
  item.NewsText = platform::LoadCounted<40>(record.data() + r::kText);
  return item;
}

std::int32_t NewsRecordStatus(const NewsRecord& record) { return platform::LoadI32(record.data() + r::kStatus); }

bool ItemExpires(const std::string& removeDay, int todayWeekday, int stampDay, int todayDay) {
  if (removeDay.size() != 1 || todayWeekday < 0 || todayWeekday > 6) return false;
  // On Wednesday the 14th an item with "3" goes while the stamp's day is 13 and stays once it is
  // 14. A stamp day of 0 equals no day of a month, so without a stamp today's items go.
  return removeDay[0] == static_cast<char>('0' + todayWeekday) && stampDay != todayDay;
}

}  // namespace stores
