#include "stores/station_file.h"

#include <algorithm>
#include <array>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "platform/directories.h"
#include "platform/open_failure.h"
#include "platform/bytes.h"
#include "sharing/change_stamp.h"
#include "sharing/shared_change.h"

namespace stores {

namespace {

enum class Pass { kRead, kExpiredFound, kNoStation };

// What a pass does with an item that expires today.
enum class Expired {
  kStop,    // the lock is shared: the pass ends, to be made as a change
  kRemove,  // a change of the station: the item is deleted
  kKeep,    // the station cannot be changed here: the item is shown
};

// One pass over the open station under the caller's lock. `stampMissing`: the stamp was missing at the load's first
// pass (and made then), so this load counts it as no stamp; otherwise it
// is read and set to whether it is missing now.
Pass ReadStation(platform::FileSystem& files, const std::string& stationFile, int todayWeekday, int todayDay,
                 Expired expired, bool* stampMissing, const StationLoadTarget& target) {
  keyfiles::DataFile station;
  keyfiles::OpenFile(station, files, stationFile, kStationRecLen);
  if (!keyfiles::CallOK()) return Pass::kNoStation;
  std::optional<std::uint64_t> stamp;
  if (!*stampMissing) {
    stamp = sharing::ReadStamp(stationFile);
    *stampMissing = !stamp;
  }
  target.begin(stamp);
  const int stampDay = stamp ? sharing::StampDayOfMonth(*stamp) : 0;
  const std::int32_t records = keyfiles::FileRecCount(station);
  // A station of more records than a ticker can hold items is no station
  // any desk made (a file grown by someone else, gigabytes of it): it is
  // not read, rather than holding the desk for minutes.
  if (records > kMaxStationRecords) {
    keyfiles::CloseFile(station);
    return Pass::kNoStation;
  }
  // The records are read in runs of kRun into one buffer, each handed on
  // from there (a record deleted meanwhile is not looked at again).
  constexpr std::int32_t kRun = 64;
  std::array<NewsRecord, kRun> run;
  static_assert(sizeof run == kRun * sizeof(NewsRecord));
  for (std::int32_t first = 1; first < records; first += kRun) {
    const std::int32_t count = std::min(kRun, records - first);
    keyfiles::GetRecs(station, first, count, run.front().data());
    for (std::int32_t i = 0; i < count; ++i) {
      const NewsRecord& record = run[static_cast<std::size_t>(i)];
      if (NewsRecordStatus(record) != 0) continue;  // a free record
      if (expired != Expired::kKeep &&
          ItemExpires(platform::LoadCounted<1>(record.data() + news_record::kRemoveDay), todayWeekday, stampDay,
                      todayDay)) {
        if (expired == Expired::kStop) {
          keyfiles::CloseFile(station);
          return Pass::kExpiredFound;
        }
        keyfiles::DeleteRec(station, first + i);
        keyfiles::FlushFile(station);
        continue;
      }
      target.item(record);
    }
  }
  keyfiles::CloseFile(station);
  return Pass::kRead;
}

}  // namespace

std::vector<std::string> StationFiles(const std::string& stationFile) { return {stationFile}; }

StationLoad LoadStation(platform::FileSystem& fs, const sharing::SyncPolicy& sync, const std::string& stationFile,
                        int todayWeekday, int todayDay, const StationLoadTarget& target) {
  if (!keyfiles::FileOpens(fs, stationFile)) return StationLoad::kNoStation;
  if (target.found) target.found();
  // Loading must not read a broadcast half done: it takes the station's
  // lock, shared with other readers. When an item has expired, the load
  // starts again as a change, which removes it. A lock file that cannot be
  // made at all (no write rights) stops no writer either, and the open
  // then decides.
  // A stamp missing at the first pass counts as none for the whole load
  // (day 0: today's weekday items go), although that pass has made it.
  bool stampMissing = false;
  {
    const sharing::SharedRead read(fs, stationFile, sync);
    if (read.Lock() == sharing::AcquireResult::kBusy) return StationLoad::kLockBusy;
    if (!read.Leftover().empty() && target.journalRefused) target.journalRefused(read.Leftover());
    switch (ReadStation(fs, stationFile, todayWeekday, todayDay, Expired::kStop, &stampMissing, target)) {
      case Pass::kNoStation: return StationLoad::kNoStation;
      case Pass::kRead: return StationLoad::kLoaded;
      case Pass::kExpiredFound: break;  // something to remove
    }
  }
  sharing::SharedChange change(fs, stationFile, StationFiles(stationFile), sharing::Stamping::kKeep, sync);
  if (change.Lock() == sharing::AcquireResult::kBusy) return StationLoad::kLockBusy;
  // A station that cannot be changed here is shown with its expired items:
  // they go with the next load that may remove them.
  if (change.Refused() == sharing::Refusal::kLeftover && target.journalRefused)
    target.journalRefused(change.RefusalText(stationFile));
  platform::FileSystem& files = change.Ready() ? change.Files() : fs;
  const Expired expired = change.Ready() ? Expired::kRemove : Expired::kKeep;
  switch (ReadStation(files, stationFile, todayWeekday, todayDay, expired, &stampMissing, target)) {
    case Pass::kNoStation: return StationLoad::kNoStation;
    case Pass::kRead:
    case Pass::kExpiredFound: return StationLoad::kLoaded;
  }
  return StationLoad::kLoaded;
}

namespace {

// Not there, or a symbolic link in its place (never followed: a bad
// station, as the desk shows it).
bool Missing(int code, const std::string& path) {
  return code == platform::dos::kFileNotFound || code == platform::dos::kPathNotFound ||
         platform::IsSymbolicLink(path);
}

void Tell(std::string* problem, const std::string& text) {
  if (problem != nullptr) *problem = text;
}

// Adds one news item to a station file open in a change; the change's
// commit at the file's close makes it whole, with the stamp's renewal.
void AddNewsItem(keyfiles::DataFile& station, const NewsRecord& record) {
  keyfiles::DataRef ref = 0;
  keyfiles::AddRec(station, ref, record.data());
}

std::string StationFullText(const std::string& stationFile, std::int32_t records) {
  const std::string most = std::to_string(kMaxStationItems) + " news items, the most a desk loads";
  if (records > kMaxStationRecords)
    return stationFile + " holds " + std::to_string(records - 1) + " records, more than " + most;
  return stationFile + " is full: it holds " + most;
}

}  // namespace

PostResult BroadcastItem(platform::FileSystem& fs, const sharing::SyncPolicy& sync, const std::string& stationFile,
                         const std::function<std::optional<NewsRecord>()>& compose, std::string* problem) {
  Tell(problem, "");
  try {
    // A failure inside the change (a damaged station, a full disk) is told,
    // not fatal: the journal keeps the station as it was.
    const keyfiles::FailuresThrown told;
    sharing::SharedChange change(fs, stationFile, StationFiles(stationFile), sharing::Stamping::kRenew, sync);
    if (change.Refused() == sharing::Refusal::kBusy) {
      Tell(problem, "Broadcast channel in use! Try again!");
      return PostResult::kLockBusy;
    }
    if (!change.Ready()) {
      Tell(problem, change.RefusalText(stationFile));
      return PostResult::kNotWritable;
    }
    keyfiles::DataFile station;
    keyfiles::OpenFile(station, change.Files(), stationFile, kStationRecLen);
    if (!keyfiles::CallOK()) {
      const int code = keyfiles::StatusCode();
      const bool missing = Missing(code, stationFile);
      Tell(problem, (missing ? "no station (" : "cannot open ") + stationFile + ": " + keyfiles::CauseText(code) +
                        (missing ? ")" : ""));
      return missing ? PostResult::kNoStation : PostResult::kNotWritable;
    }
    // An item past what a desk loads would make the station no station at
    // every desk: refused before the item is asked for.
    const std::int32_t records = keyfiles::FileRecCount(station);
    const bool noFreeRecord = keyfiles::UsedRecCount(station) >= records - 1;
    if (records > kMaxStationRecords || (noFreeRecord && records >= kMaxStationRecords)) {
      keyfiles::CloseFile(station);
      Tell(problem, StationFullText(stationFile, records));
      return PostResult::kFull;
    }
    const std::optional<NewsRecord> record = compose();
    if (record) AddNewsItem(station, *record);
    keyfiles::CloseFile(station);
    if (!record) return PostResult::kNoItem;
    const platform::DosCode stamped = change.Stamp();
    if (stamped != platform::dos::kOk) Tell(problem, sharing::StampNotRenewedText(stationFile, stamped));
    return PostResult::kPosted;
  } catch (const keyfiles::EngineFailure& failure) {
    Tell(problem, failure.Text());
    return PostResult::kFailed;
  }
}

PostResult PostNewsItem(platform::FileSystem& fs, const sharing::SyncPolicy& sync, const std::string& stationFile,
                        const NewsRecord& record, std::string* problem) {
  // A station that is not there gets no lock file beside it.
  if (!keyfiles::FileOpens(fs, stationFile)) {
    const platform::DosCode code = platform::OpenFailureCode(stationFile, /*forWriting=*/true);
    const bool missing = code == platform::dos::kOk || Missing(code, stationFile);
    Tell(problem, (missing ? "no station (" : "cannot open ") + stationFile + ": " +
                      keyfiles::CauseText(code == platform::dos::kOk ? platform::dos::kFileNotFound : code) +
                      (missing ? ")" : ""));
    return missing ? PostResult::kNoStation : PostResult::kNotWritable;
  }
  return BroadcastItem(
      fs, sync, stationFile, [&record] { return std::optional<NewsRecord>(record); }, problem);
}

}  // namespace stores
