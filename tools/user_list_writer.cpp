#include "tools/user_list_writer.h"

#include "keyfiles/engine.h"
#include "platform/file_system.h"

namespace tools {

namespace {

std::string DosText(platform::DosCode code) { return "DOS error " + std::to_string(code); }

}  // namespace

bool RecoverUserList(bool* finished, std::string* problem) {
  *finished = false;
  platform::FileSystem& files = keyfiles::CurrentFileSystem();
  const bool newData = keyfiles::FileOpens(kNewUserDataName);
  const bool newIndex = keyfiles::FileOpens(kNewUserIndexName);
  if (newIndex && !newData) {
    const platform::DosCode code = files.ReplaceRefusingLink(kNewUserIndexName, messaging::kUserIndexName);
    if (code != platform::dos::kOk) {
      *problem = "cannot finish the last change of the user list: " + std::string(kNewUserIndexName) +
                 " cannot be renamed to " + messaging::kUserIndexName + " (" + DosText(code) + ")";
      return false;
    }
    *finished = true;
    return true;
  }
  // New files of a run cut short before its change. The index goes first:
  // a new index left alone would be taken for a change to finish.
  if (newIndex) {
    const platform::DosCode code = files.Remove(kNewUserIndexName);
    if (code != platform::dos::kOk) {
      *problem = "cannot remove the left-over " + std::string(kNewUserIndexName) + " (" + DosText(code) + ")";
      return false;
    }
  }
  if (newData) {
    const platform::DosCode code = files.Remove(kNewUserDataName);
    if (code != platform::dos::kOk) {
      *problem = "cannot remove the left-over " + std::string(kNewUserDataName) + " (" + DosText(code) + ")";
      return false;
    }
  }
  return true;
}

bool UserListExists() {
  return keyfiles::FileOpens(messaging::kUserDataName) || keyfiles::FileOpens(messaging::kUserIndexName);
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
  platform::FileSystem& files = keyfiles::CurrentFileSystem();
  if (files.Remove(kNewUserIndexName) == platform::dos::kOk) (void)files.Remove(kNewUserDataName);
  begun_ = false;
}

bool UserListWriter::Begin(std::string* problem) {
  bool finished = false;
  if (!RecoverUserList(&finished, problem)) return false;
  keyfiles::MakeFile(data_, kNewUserDataName, messaging::user_record::kSize);
  if (!keyfiles::CallOK()) {
    *problem = "cannot create " + std::string(kNewUserDataName) + " beside the user list (" +
               DosText(keyfiles::StatusCode()) + ")";
    return false;
  }
  begun_ = true;
  keyfiles::MakeIndex(index_, kNewUserIndexName, messaging::user_record::kKeyLength, 0);
  if (!keyfiles::CallOK()) {
    *problem = "cannot create " + std::string(kNewUserIndexName) + " beside the user list (" +
               DosText(keyfiles::StatusCode()) + ")";
    Abandon();
    return false;
  }
  return true;
}

void UserListWriter::Add(const messaging::UserRecord& record) {
  keyfiles::DataRef ref = 0;
  keyfiles::AddRec(data_, ref, record.data());
  std::string key = messaging::UserNameOf(record.data());
  keyfiles::AddKey(index_, ref, key);  // a repeated name keeps its record but gets no key
}

bool UserListWriter::Commit(std::string* problem) {
  keyfiles::CloseFile(data_);
  keyfiles::CloseIndex(index_);
  platform::FileSystem& files = keyfiles::CurrentFileSystem();
  // The list is never written through a link, and half a list is never
  // put in place: a link at either name stops the change before it starts.
  for (const char* name : {messaging::kUserDataName, messaging::kUserIndexName}) {
    if (files.IsSymbolicLink(name)) {
      Abandon();
      *problem = std::string(name) + " is a symbolic link; the user list is unchanged";
      return false;
    }
  }
  platform::DosCode code = files.ReplaceRefusingLink(kNewUserDataName, messaging::kUserDataName);
  if (code != platform::dos::kOk) {
    Abandon();
    *problem = "cannot put the new " + std::string(messaging::kUserDataName) + " in place (" + DosText(code) +
               "); the user list is unchanged";
    return false;
  }
  committed_ = true;
  // The change is made; the index follows. A second try covers a passing
  // failure; otherwise the next run finishes it.
  code = files.ReplaceRefusingLink(kNewUserIndexName, messaging::kUserIndexName);
  if (code != platform::dos::kOk) code = files.ReplaceRefusingLink(kNewUserIndexName, messaging::kUserIndexName);
  if (code != platform::dos::kOk) {
    *problem = "cannot put the new " + std::string(messaging::kUserIndexName) + " in place (" + DosText(code) +
               "); run userprep again to finish the change";
    return false;
  }
  return true;
}

bool WriteUserList(const std::vector<messaging::UserRecord>& records, std::string* problem) {
  UserListWriter writer;
  if (!writer.Begin(problem)) return false;
  for (const messaging::UserRecord& record : records) writer.Add(record);
  return writer.Commit(problem);
}

}  // namespace tools
