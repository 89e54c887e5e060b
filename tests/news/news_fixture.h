// Stations for the news tests: station files made with the engine, and a
// StationList of entries.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "keyfiles/data_file.h"
#include "stores/news_record.h"
#include "platform/stamp_file.h"
#include "tests/support/msgnews_fixture.h"
#include "windows/sub_menu_window.h"

namespace news::testing {

// A station file holding the given items, in record order.
inline void MakeStation(const std::string& path, const std::vector<stores::NewsItem>& items) {
  keyfiles::DataFile station;
  keyfiles::MakeFile(station, path, stores::kStationRecLen);
  ASSERT_TRUE(keyfiles::CallOK());
  for (const stores::NewsItem& item : items) {
    const stores::NewsRecord record = stores::BuildNewsRecord(item);
    keyfiles::DataRef ref = 0;
    keyfiles::AddRec(station, ref, record.data());
  }
  keyfiles::CloseFile(station);
}

inline std::vector<stores::NewsItem> ReadStation(const std::string& path) {
  std::vector<stores::NewsItem> items;
  keyfiles::DataFile station;
  keyfiles::OpenFile(station, path, stores::kStationRecLen);
  if (!keyfiles::CallOK()) return items;
  for (std::int32_t ref = 1; ref < keyfiles::FileRecCount(station); ++ref) {
    stores::NewsRecord record{};
    keyfiles::GetRec(station, ref, record.data());
    if (stores::NewsRecordStatus(record) == 0) items.push_back(stores::ReadNewsRecord(record));
  }
  keyfiles::CloseFile(station);
  return items;
}

// The day of the month that a stamp written now carries.
inline int StampDayNow() {
  const std::uint32_t dos = platform::DosDateTimeOf(static_cast<std::int64_t>(std::time(nullptr)));
  return static_cast<int>((dos >> 16) & 0x1F);
}

// Entries of a StationList: (title, path).
inline void FillStationList(windows::SubMenuWindow& list, const std::vector<std::pair<std::string, std::string>>& entries) {
  list.ClearItems();
  list.ItemSize = 102;
  for (const auto& [title, path] : entries) {
    list.Abbr = title.empty() ? ' ' : title[0];
    list.Title = console::PadRight(title, 40);
    list.Path = console::PadRight(path, 40);
    list.Comm = std::string(20, ' ');
    list.Insert();
    list.PutItem(list.CurrentItem());
  }
  list.Next();
  list.AdoptItems();
}

}  // namespace news::testing
