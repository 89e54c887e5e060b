// A station file as the desk and the senders read and change it: the load
// of its items (removing those that expire today) and the addition of a
// news item, each under the station's lock and, for a change, through the
// change's journal. No screen: the windows fill themselves from what these
// return.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "sharing/sync_setting.h"
#include "stores/news_record.h"

namespace stores {

// The files a change of a station covers: the station file alone.
std::vector<std::string> StationFiles(const std::string& stationFile);

// What a station load hands to the window it fills: `begin` at the start
// of each pass over the file (with the stamp value read under the lock
// before the records; none when the stamp was missing and has just been
// made), then `item` for every item kept, in record order. `found`, when
// given, is called once the station file is found to open, before its lock
// is taken and its stamp read (where the desk starts watching the stamp).
// `journalRefused`, when given, is called with the text (the journal and
// the cause) when a journal beside the station cannot be rolled back or
// used: the station is read as it is, its expired items stay.
struct StationLoadTarget {
  std::function<void(const std::optional<std::uint64_t>& stamp)> begin;
  std::function<void(const NewsRecord& record)> item;
  std::function<void()> found;
  std::function<void(const std::string& refusal)> journalRefused;
};

// The most records a station is read with: the header and as many items as
// a window's item list counts (16-bit). A longer file loads as no station,
// so a broadcast that would make it longer is refused (kFull).
inline constexpr std::int32_t kMaxStationRecords = 32768;
inline constexpr std::int32_t kMaxStationItems = kMaxStationRecords - 1;

enum class StationLoad {
  kLoaded,     // read (and expired items removed)
  kNoStation,  // the station file does not open (or is longer than kMaxStationRecords)
  kLockBusy,   // the station's lock was not had: nothing read
};

// Loads `stationFile` for a desk whose clock says `todayWeekday` (0
// Sunday .. 6 Saturday) and `todayDay` (1..31): under the station's lock
// shared; when an item expires today, once more as a change of the
// station, which deletes every expired item.
// `fs` and `sync`: the network's file system and sync policy (as for every
// change of a station below).
StationLoad LoadStation(platform::FileSystem& fs, const sharing::SyncPolicy& sync, const std::string& stationFile,
                        int todayWeekday, int todayDay, const StationLoadTarget& target);

enum class PostResult {
  kPosted,       // the item is in the station; its stamp renewed
  kNoItem,       // `compose` gave no item: nothing written
  kLockBusy,     // the station's lock was not had: nothing written
  kNoStation,    // the station file is not there: nothing written
  kNotWritable,  // the station cannot be changed from here (its lock file,
                 // journal or stamp cannot be made, the file does not open
                 // for writing): nothing written
  kFailed,       // the change failed (a damaged station, a full disk, an
                 // I/O error): nothing of it written
  kFull,         // the station holds the most items a desk loads (no free
                 // record to reuse) or is longer already: nothing written
};

// A broadcast: as a change of `stationFile` (its lock held, the file
// open), `compose` gives the item (the desk asks its user for it then),
// which is added; then the station's stamp is renewed. `problem`, when
// given, gets the text that tells a broadcast not made ("cannot write in
// news: Permission denied", "news/SPORT.DAT: Data file is damaged"), a
// warning for one made whose stamp could not be renewed, else "".
PostResult BroadcastItem(platform::FileSystem& fs, const sharing::SyncPolicy& sync, const std::string& stationFile,
                         const std::function<std::optional<NewsRecord>()>& compose, std::string* problem = nullptr);
// A broadcast of an item known beforehand (newspost).
PostResult PostNewsItem(platform::FileSystem& fs, const sharing::SyncPolicy& sync, const std::string& stationFile,
                        const NewsRecord& record, std::string* problem = nullptr);

}  // namespace stores
