/*
 * Lays out station records in memory, either a zeroed placeholder that shells skip or a news item
 * with its text fields stored as counted strings.
 */
#include "tools/news_record.h"

#include "console/console.h"
#include "platform/bytes.h"

namespace tools {

NewsRecord BuildPlaceholderNewsRecord() {
  NewsRecord record{};
  platform::StoreI32(record.data() + news_record::kStatusOffset, kNotANewsItem);
  return record;
}

NewsRecord BuildNewsItem(char removeDay, const std::string& sender, const std::string& text) {
  using namespace news_record;
  NewsRecord record{};
  const char day = (removeDay >= '0' && removeDay <= '6') ? removeDay : '1';
  platform::StoreI32(record.data() + kStatusOffset, 0);
  // Each capacity leaves out the count byte: the sender takes 1 + 16 bytes from offset 6, so the
  // text begins at 23.
  platform::StoreCountedPadded<kRemoveDayCapacity>(record.data() + kRemoveDayOffset, std::string(1, day));
  platform::StoreCountedPadded<kSenderCapacity>(record.data() + kSenderOffset, console::UpperCase(sender));
  platform::StoreCountedPadded<kTextCapacity>(record.data() + kTextOffset, console::UpperCase(text));
  return record;
}

}  // namespace tools
