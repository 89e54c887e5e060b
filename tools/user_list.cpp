/*
 * Reads the user list through the keyed-file engine and finds users in it. Data file and index
 * must both open before any record is read, and the engine's status is asked after each opening.
 * The records are copied into the caller's vector, so both files are closed again on return.
 */
#include "tools/user_list.h"

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "keyfiles/index_file.h"
#include "platform/bytes.h"
#include "platform/open_failure.h"
#include "platform/text.h"

namespace tools {

// Cuts, raises to upper case and pads to the fixed width, the form that FindUserByName compares
// with. An empty answer becomes all blanks.
std::string UserNameFromAnswer(const std::string& answer) {
  using messaging::user_record::kNameCapacity;
  return platform::PadRight(platform::UpperCase(answer.substr(0, kNameCapacity)), kNameCapacity);
}

namespace {

std::string InDir(const std::string& dir, const char* name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string UserDataPath(const std::string& dir) { return InDir(dir, messaging::kUserDataName); }
std::string UserIndexPath(const std::string& dir) { return InDir(dir, messaging::kUserIndexName); }

// The vector is emptied first, so a false return leaves no users in it. problem may be null.
bool ReadUserList(const std::string& dir, std::vector<messaging::UserRecord>* users, std::string* problem) {
  users->clear();
  platform::ForgetNotedErrno();
  keyfiles::DataFile data;
  // Only read: the list needs no write permission (in a private network
  // only the administrator may write it), and keeps its bytes and times.
  keyfiles::OpenFileReadOnly(data, UserDataPath(dir), messaging::user_record::kSize);
  if (!keyfiles::CallOK()) {
    if (problem != nullptr) *problem = UserDataPath(dir) + ": " + keyfiles::CauseText(keyfiles::StatusCode());
    return false;
  }
  // The index is opened only to learn that it is there: a list without its
  // index is no list the desk could read.
  keyfiles::IndexFile index;
  keyfiles::OpenIndexReadOnly(index, UserIndexPath(dir), messaging::user_record::kKeyLength, 0);
  if (!keyfiles::CallOK()) {
    if (problem != nullptr) *problem = UserIndexPath(dir) + ": " + keyfiles::CauseText(keyfiles::StatusCode());
    keyfiles::CloseFile(data);
    return false;
  }
  keyfiles::CloseIndex(index);
  for (keyfiles::DataRef ref = 1; ref < keyfiles::FileRecCount(data); ++ref) {
    messaging::UserRecord record{};
    keyfiles::GetRec(data, ref, record.data());
    // Only records with status 0 are users; others are skipped, so a position in the vector is not
    // a record number.
    if (platform::LoadI32(record.data() + messaging::user_record::kStatusOffset) == 0) users->push_back(record);
  }
  keyfiles::CloseFile(data);
  return true;
}

bool UserListMissing(const std::string& dir) {
  for (const std::string& path : {UserDataPath(dir), UserIndexPath(dir)}) {
    // Only a missing file or path counts; a list that exists but may not be read gives false.
    const platform::DosCode code = platform::OpenFailureCode(path, /*forWriting=*/false);
    if (code == platform::dos::kFileNotFound || code == platform::dos::kPathNotFound) return true;
  }
  return false;
}

// The result points into users and is valid only while that vector is unchanged. The first match
// wins, and nullptr means none.
const messaging::UserRecord* FindUserByName(const std::vector<messaging::UserRecord>& users,
                                            const std::string& storedName) {
  for (const messaging::UserRecord& user : users) {
    if (messaging::UserNameOf(user.data()) == storedName) return &user;
  }
  return nullptr;
}

}  // namespace tools
