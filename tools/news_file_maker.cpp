#include "tools/news_file_maker.h"

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/file_rebuild.h"
#include "platform/file_status.h"
#include "platform/lock_file.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace tools {

stores::NewsRecord BuildPlaceholderNewsRecord() {
  stores::NewsRecord record{};
  platform::StoreI32(record.data() + stores::news_record::kStatus, kNotANewsItem);
  return record;
}

stores::NewsRecord BuildNewsItem(char removeDay, const std::string& sender, const std::string& text) {
  return stores::BuildNewsRecord(stores::NewsItem{stores::RemoveDayOf(removeDay),
                                              platform::PadRight(platform::UpperCase(sender), kMaxNewsSender),
                                              platform::PadRight(platform::UpperCase(text), kMaxNewsText)});
}

ExistingFile LookAtExistingFile(const std::string& name) {
  ExistingFile found;
  platform::FileStatus status;
  if (!platform::StatusOf(platform::ExistingSpelling(name), &status)) return found;
  found.exists = true;
  if (!status.regular) return found;
  keyfiles::StoredRecords records;
  std::string problem;
  if (!keyfiles::ReadStoredRecords(name, stores::kStationRecLen, &records, &problem)) return found;
  found.readable = true;
  found.bytes = static_cast<std::uint64_t>(records.Count) * stores::kStationRecLen + records.TailBytes;
  if (records.Count < 1) return found;
  found.station = platform::LoadU16(records.Record(0) + keyfiles::kHeaderRecSize) == stores::kStationRecLen &&
                  records.TailBytes == 0;
  for (std::int32_t r = 1; r < records.Count; ++r) found.items += records.Status(r) == 0 ? 1 : 0;
  return found;
}

void MakeNewsFile(const std::string& name) {
  keyfiles::DataFile station;
  keyfiles::MakeFile(station, name, stores::kStationRecLen);  // result not tested: AddRec reports it
  const stores::NewsRecord first = BuildPlaceholderNewsRecord();
  keyfiles::DataRef ref = 0;
  keyfiles::AddRec(station, ref, first.data());
  keyfiles::CloseFile(station);
}

}  // namespace tools
