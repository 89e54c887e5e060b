// Checks of shared files after a change was interrupted, for the tests of
// all-or-nothing changes: the engine's checker on both files of a store,
// plus the cross-check of the two (every record in use has exactly one key
// that points at it and whose text it carries, no key points at a free
// record), and the desk's own listing of a store and of a station.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "keyfiles/checker.h"
#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "stores/message_record.h"
#include "stores/message_store.h"
#include "stores/message_store_files.h"
#include "stores/news_record.h"
#include "platform/bytes.h"
#include "platform/program_end.h"
#include "sharing/shared_change.h"
#include "platform/text.h"
#include "tests/support/shared_bytes.h"

namespace sharedcheck {

// "" when the store in `dir` is whole; otherwise what is wrong.
inline std::string StoreProblem(const std::string& dir) {
  std::string problem;
  const std::string dataName = dir + "/Message.dat";
  if (!keyfiles::CheckDataFile(dataName, 224, &problem)) return "data file: " + problem;
  if (!keyfiles::CheckIndex(dir + "/Message.nx1", 16, true, &problem)) return "index: " + problem;
  const std::vector<std::uint8_t> bytes = ReadBytes(dataName);
  const auto records = static_cast<std::int32_t>(bytes.size() / 224);
  const std::set<std::int32_t> free = FreeRecords(bytes, 224);
  std::set<std::int32_t> keyed;
  try {
    keyfiles::IndexFile index;
    keyfiles::OpenIndex(index, dir + "/Message.nx1", 16, 1);
    if (!keyfiles::CallOK()) return "index does not open";
    keyfiles::ResetKeyPos(index);
    for (;;) {
      keyfiles::DataRef ref = 0;
      std::string key;
      keyfiles::NextKey(index, ref, key);
      if (!keyfiles::CallOK()) break;
      if (ref < 1 || ref >= records) return "a key points outside the data file: " + std::to_string(ref);
      if (free.count(ref) != 0) return "a key points at a free record: " + std::to_string(ref);
      if (!keyed.insert(ref).second) return "two keys point at record " + std::to_string(ref);
      stores::MessageRecord record{};
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(ref) * 224, 224, record.begin());
      const stores::MessageEntry entry = stores::ReadMessageRecord(record, ref);
      if (stores::MessageKey(entry.Date, entry.Time) != key) return "a key differs from its record's date and time";
    }
    keyfiles::CloseIndex(index);
  } catch (const platform::ProgramEnd&) {
    keyfiles::KeyFilesInit();
    return "the engine's fatal report while walking the index";
  }
  const auto inUse = static_cast<std::size_t>(records - 1) - free.size();
  if (keyed.size() != inUse) {
    return std::to_string(inUse) + " records in use but " + std::to_string(keyed.size()) + " keys";
  }
  return "";
}

// The first lines of the messages of a store, as the owner's listing shows
// them (newest first).
inline std::vector<std::string> ListedTexts(const std::string& dir) {
  std::vector<std::string> texts;
  keyfiles::DataFile data;
  keyfiles::IndexFile index;
  if (!stores::OpenStore(dir, data, index)) return texts;
  stores::ListMessages(data, index, [&](const stores::MessageEntry& entry) {
    texts.push_back(platform::TrimRight(entry.Text.substr(0, 40)));
  });
  stores::CloseStore(data, index);
  return texts;
}

inline int CountOf(const std::vector<std::string>& texts, const std::string& text) {
  int n = 0;
  for (const auto& t : texts) n += t == text ? 1 : 0;
  return n;
}

// The texts of a station's items in use, in record order.
inline std::vector<std::string> StationTexts(const std::string& path) {
  std::vector<std::string> texts;
  keyfiles::DataFile station;
  keyfiles::OpenFile(station, path, stores::kStationRecLen);
  if (!keyfiles::CallOK()) return texts;
  for (std::int32_t ref = 1; ref < keyfiles::FileRecCount(station); ++ref) {
    stores::NewsRecord record{};
    keyfiles::GetRec(station, ref, record.data());
    if (stores::NewsRecordStatus(record) == 0) texts.push_back(platform::TrimRight(stores::ReadNewsRecord(record).NewsText));
  }
  keyfiles::CloseFile(station);
  return texts;
}

}  // namespace sharedcheck
