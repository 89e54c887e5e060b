#include "tools/news_file_maker.h"

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace tools {

news::NewsRecord BuildPlaceholderNewsRecord() {
  news::NewsRecord record{};
  platform::StoreI32(record.data() + news::news_record::kStatus, kNotANewsItem);
  return record;
}

news::NewsRecord BuildNewsItem(char removeDay, const std::string& sender, const std::string& text) {
  return news::BuildNewsRecord(news::NewsItem{news::RemoveDayOf(removeDay),
                                              platform::PadRight(platform::UpperCase(sender), kMaxNewsSender),
                                              platform::PadRight(platform::UpperCase(text), kMaxNewsText)});
}

void MakeNewsFile(const std::string& name) {
  keyfiles::DataFile station;
  keyfiles::MakeFile(station, name, news::kStationRecLen);  // result not tested: AddRec reports it
  const news::NewsRecord first = BuildPlaceholderNewsRecord();
  keyfiles::DataRef ref = 0;
  keyfiles::AddRec(station, ref, first.data());
  keyfiles::CloseFile(station);
}

}  // namespace tools
