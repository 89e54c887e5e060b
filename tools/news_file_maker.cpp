#include "tools/news_file_maker.h"

#include <memory>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/file_rebuild.h"
#include "platform/file_status.h"
#include "platform/lock_file.h"
#include "keyfiles/error_report.h"
#include "platform/bytes.h"
#include "platform/durable_replace.h"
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

namespace {

// Whether a new station can take the place of `name`: kOk when the name is
// free or a regular file that can be written; else why not (a directory
// in its place, a file without write permission).
platform::DosCode StationPlaceRefusal(platform::FileSystem& files, const std::string& name) {
  std::unique_ptr<platform::File> file;
  const platform::DosCode code = files.OpenExisting(name, &file);
  if (code == platform::dos::kOk) (void)file->Close();
  return code == platform::dos::kFileNotFound ? platform::dos::kOk : code;
}

}  // namespace

void MakeNewsFile(const std::string& name, bool syncs, platform::FileSystem& files) {
  // A place that refuses the station is told as a station that could not
  // be made is: by the first record operation on it, before anything is
  // written.
  if (StationPlaceRefusal(files, name) != platform::dos::kOk) {
    const keyfiles::RoutineName routine("PutRec");
    keyfiles::SetStatusCode(platform::dos::kFileNotOpen);
    keyfiles::FatalError(name, 0);
  }
  const std::string temporary = platform::ReplacementNameOf(name);
  (void)files.Remove(temporary);  // a name left there by a killed run
  // The new file goes whenever it does not take the station's place (the
  // error report ends the program from inside the engine).
  struct RemoveUnlessPlaced {
    platform::FileSystem& files;
    const std::string& temporary;
    bool placed = false;
    ~RemoveUnlessPlaced() {
      if (!placed) (void)files.Remove(temporary);
    }
  } newFile{files, temporary};
  keyfiles::DataFile station;
  // Reports name the station, not its new file.
  keyfiles::MakeFile(station, files, temporary, stores::kStationRecLen, name);  // result not tested: AddRec reports it
  const stores::NewsRecord first = BuildPlaceholderNewsRecord();
  keyfiles::DataRef ref = 0;
  keyfiles::AddRec(station, ref, first.data());
  keyfiles::CloseFile(station);
  platform::DosCode code = platform::SyncClosedFile(files, temporary, syncs);
  if (code == platform::dos::kOk) code = platform::ReplaceDurably(files, temporary, name, syncs);
  if (code != platform::dos::kOk) {
    const keyfiles::RoutineName routine("MakeFile");
    keyfiles::SetStatusCode(code);
    keyfiles::FatalError(name, 0);
  }
  newFile.placed = true;
}

}  // namespace tools
