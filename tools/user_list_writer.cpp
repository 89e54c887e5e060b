#include "tools/user_list_writer.h"

#include <memory>
#include <utility>

#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "platform/file_system.h"
#include "platform/durable_replace.h"
#include "tools/not_regular_text.h"

namespace tools {

namespace {

// The cause of a failed call in the system's words ("Permission denied").
std::string DosText(platform::DosCode code) { return keyfiles::CauseText(code); }

// Whether the new index can take the place of "User.nx1": kOk when the name
// is free or an existing file that can be written; else why not (a
// directory, a symbolic link, a file without write permission). The new
// index is put in place last, after the data file, so a name that refuses
// it would leave half a list.
platform::DosCode IndexPlaceRefusal(platform::FileSystem& files) {
  std::unique_ptr<platform::File> file;
  const platform::DosCode code = files.OpenExisting(stores::kUserIndexName, &file);
  if (code == platform::dos::kOk) (void)file->Close();
  return code == platform::dos::kFileNotFound ? platform::dos::kOk : code;
}

// Whether the new data file can take the place of "User.dat": kOk when the
// name is free or a regular file (one that is only readable too: the
// rename replaces it); else why not (a directory in its place).
platform::DosCode DataPlaceRefusal(platform::FileSystem& files) {
  std::unique_ptr<platform::File> file;
  const platform::DosCode code = files.OpenExistingReadOnly(stores::kUserDataName, &file);
  if (code == platform::dos::kOk) (void)file->Close();
  return code == platform::dos::kFileNotFound ? platform::dos::kOk : code;
}

}  // namespace

bool RecoverUserList(bool syncs, bool* finished, std::string* problem, platform::FileSystem& files) {
  *finished = false;
  // Anything but a regular file at a new file's name is none that userprep
  // left, and no new list can be made there.
  for (const char* name : {kNewUserDataName, kNewUserIndexName}) {
    const std::string inTheWay = InThePlaceOfNewFile(name);
    if (!inTheWay.empty()) {
      *problem = "cannot change the user list: " + inTheWay + "; the user list is unchanged";
      return false;
    }
  }
  const bool newData = keyfiles::FileOpens(files, kNewUserDataName);
  const bool newIndex = keyfiles::FileOpens(files, kNewUserIndexName);
  if (newIndex && !newData) {
    const platform::DosCode code =
        platform::ReplaceDurably(files, kNewUserIndexName, stores::kUserIndexName, syncs);
    if (code != platform::dos::kOk) {
      *problem = "cannot finish the last change of the user list: " + std::string(kNewUserIndexName) +
                 " cannot be renamed to " + stores::kUserIndexName + " (" + DosText(code) + ")";
      return false;
    }
    *finished = true;
    return true;
  }
  // New files of a run cut short before its change (also those this
  // account cannot open). The index goes first: a new index left alone
  // would be taken for a change to finish.
  platform::FileFacts facts;
  if (newIndex || platform::FactsOf(kNewUserIndexName, &facts)) {
    const platform::DosCode code = files.Remove(kNewUserIndexName);
    if (code != platform::dos::kOk) {
      *problem = "cannot remove the left-over " + std::string(kNewUserIndexName) + " (" + DosText(code) + ")";
      return false;
    }
  }
  if (newData || platform::FactsOf(kNewUserDataName, &facts)) {
    const platform::DosCode code = files.Remove(kNewUserDataName);
    if (code != platform::dos::kOk) {
      *problem = "cannot remove the left-over " + std::string(kNewUserDataName) + " (" + DosText(code) + ")";
      return false;
    }
  }
  return true;
}

bool UserListExists(platform::FileSystem& files) {
  return keyfiles::FileOpens(files, stores::kUserDataName) || keyfiles::FileOpens(files, stores::kUserIndexName);
}

UserListWriter::~UserListWriter() {
  if (begun_ && !committed_) Abandon();
}

void UserListWriter::Abandon() {
  // The handles are dropped, not closed: closing writes, and this runs
  // while the program ends from a failed write too. The index goes first
  // (see RecoverUserList).
  index_.data.file.reset();
  data_.file.reset();
  if (files_.Remove(kNewUserIndexName) == platform::dos::kOk) (void)files_.Remove(kNewUserDataName);
  begun_ = false;
}

bool UserListWriter::Begin(std::string* problem) {
  bool finished = false;
  if (!RecoverUserList(syncs_, &finished, problem, files_)) return false;
  // A list that cannot be made ends the program through the error report
  // before anything is made or asked, as a refused MakeIndex does.
  if (const platform::DosCode code = IndexPlaceRefusal(files_); code != platform::dos::kOk) {
    const keyfiles::RoutineName routine("MakeIndex");
    keyfiles::SetStatusCode(code);
    keyfiles::FatalError(stores::kUserIndexName, 0);
  }
  keyfiles::MakeFile(data_, files_, kNewUserDataName, stores::user_record::kSize);
  if (!keyfiles::CallOK()) {
    // The report a record operation on the file not made would give, only
    // now instead of after the answers.
    const keyfiles::RoutineName routine("MakeFile");
    keyfiles::SetStatusCode(platform::dos::kFileNotOpen);
    keyfiles::FatalError(kNewUserDataName, 0);
  }
  begun_ = true;
  // A new index without a new data file beside it is taken for a change to
  // finish: with the sync setting the new data file's name reaches the
  // disk before the new index is made, so that a power cut cannot leave
  // the index's name without the data file's.
  if (syncs_) {
    const platform::DosCode code = files_.SyncDirectoryOf(kNewUserDataName);
    if (code != platform::dos::kOk) {
      *problem = "cannot sync the directory of the user list (" + DosText(code) + ")";
      Abandon();
      return false;
    }
  }
  keyfiles::MakeIndex(index_, files_, kNewUserIndexName, stores::user_record::kKeyLength, 0);
  if (!keyfiles::CallOK()) {
    *problem = "cannot create " + std::string(kNewUserIndexName) + " beside the user list (" +
               DosText(keyfiles::StatusCode()) + ")";
    Abandon();
    return false;
  }
  return true;
}

void UserListWriter::Add(const stores::UserRecord& record) {
  keyfiles::DataRef ref = 0;
  keyfiles::AddRec(data_, ref, record.data());
  std::string key = stores::UserNameOf(record.data());
  keyfiles::AddKey(index_, ref, key);  // a repeated name keeps its record but gets no key
}

bool UserListWriter::Prepare(std::string* problem) {
  if (prepared_) return true;
  keyfiles::CloseFile(data_);
  keyfiles::CloseIndex(index_);
  platform::FileSystem& files = files_;
  // The list is never written through a link, and half a list is never
  // put in place: a link at either name stops the change before it starts.
  for (const char* name : {stores::kUserDataName, stores::kUserIndexName}) {
    if (files.IsSymbolicLink(name)) {
      Abandon();
      *problem = std::string(name) + " is a symbolic link; the user list is unchanged";
      return false;
    }
  }
  // Nor when a place turned unusable since Begin.
  const std::pair<const char*, platform::DosCode> places[] = {{stores::kUserDataName, DataPlaceRefusal(files)},
                                                              {stores::kUserIndexName, IndexPlaceRefusal(files)}};
  for (const auto& [name, code] : places) {
    if (code == platform::dos::kOk) continue;
    Abandon();
    *problem = "cannot put the new " + std::string(name) + " in place (" + DosText(code) +
               "); the user list is unchanged";
    return false;
  }
  prepared_ = true;
  return true;
}

bool UserListWriter::Commit(std::string* problem) {
  if (!Prepare(problem)) return false;
  platform::FileSystem& files = files_;
  // Both new files and both their names reach the disk before the first
  // rename: a cut after it must find the new index whole beside the data
  // file it belongs to (RecoverUserList finishes the change then).
  platform::DosCode code = platform::SyncClosedFile(files, kNewUserDataName, syncs_);
  if (code == platform::dos::kOk) code = platform::SyncClosedFile(files, kNewUserIndexName, syncs_);
  if (code == platform::dos::kOk) code = platform::SyncEntryOf(files, kNewUserIndexName, syncs_);
  if (code == platform::dos::kOk)
    code = platform::ReplaceDurably(files, kNewUserDataName, stores::kUserDataName, syncs_);
  if (code != platform::dos::kOk) {
    Abandon();
    *problem = "cannot put the new " + std::string(stores::kUserDataName) + " in place (" + DosText(code) +
               "); the user list is unchanged";
    return false;
  }
  committed_ = true;
  // The change is made; the index follows. A second try covers a passing
  // failure; otherwise the next run finishes it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    code = platform::ReplaceDurably(files, kNewUserIndexName, stores::kUserIndexName,
                                    syncs_ && last_ == LastSync::kMade);
    if (code == platform::dos::kOk) break;
  }
  if (code != platform::dos::kOk) {
    *problem = "cannot put the new " + std::string(stores::kUserIndexName) + " in place (" + DosText(code) +
               "); run userprep again to finish the change";
    return false;
  }
  return true;
}

bool WriteUserList(const std::vector<stores::UserRecord>& records, bool syncs, std::string* problem,
                   LastSync last, platform::FileSystem& files) {
  UserListWriter writer(syncs, last, files);
  if (!writer.Begin(problem)) return false;
  for (const stores::UserRecord& record : records) writer.Add(record);
  return writer.Commit(problem);
}

}  // namespace tools
