#include "tools/user_list.h"

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "keyfiles/index_file.h"
#include "platform/bytes.h"
#include "platform/open_failure.h"
#include "platform/text.h"

namespace tools {

std::string UserNameFromAnswer(const std::string& answer) {
  using stores::user_record::kNameCapacity;
  return platform::PadRight(platform::UpperCase(answer.substr(0, kNameCapacity)), kNameCapacity);
}

namespace {

std::string InDir(const std::string& dir, const char* name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string UserDataPath(const std::string& dir) { return InDir(dir, stores::kUserDataName); }
std::string UserIndexPath(const std::string& dir) { return InDir(dir, stores::kUserIndexName); }

bool ReadUserList(const std::string& dir, std::vector<stores::UserRecord>* users, std::string* problem) {
  users->clear();
  platform::ForgetNotedErrno();
  keyfiles::DataFile data;
  // Only read: the list needs no write permission (in a private network
  // only the administrator may write it), and keeps its bytes and times.
  keyfiles::OpenFileReadOnly(data, UserDataPath(dir), stores::user_record::kSize);
  if (!keyfiles::CallOK()) {
    if (problem != nullptr) *problem = UserDataPath(dir) + ": " + keyfiles::CauseText(keyfiles::StatusCode());
    return false;
  }
  // The index is opened only to learn that it is there: a list without its
  // index is no list the desk could read.
  keyfiles::IndexFile index;
  keyfiles::OpenIndexReadOnly(index, UserIndexPath(dir), stores::user_record::kKeyLength, 0);
  if (!keyfiles::CallOK()) {
    if (problem != nullptr) *problem = UserIndexPath(dir) + ": " + keyfiles::CauseText(keyfiles::StatusCode());
    keyfiles::CloseFile(data);
    return false;
  }
  keyfiles::CloseIndex(index);
  // A list longer than any userprep makes (a file grown by someone else)
  // is not read record by record for minutes: it is no list.
  if (keyfiles::FileRecCount(data) > kMaxUserListRecords) {
    keyfiles::CloseFile(data);
    return false;
  }
  for (keyfiles::DataRef ref = 1; ref < keyfiles::FileRecCount(data); ++ref) {
    stores::UserRecord record{};
    keyfiles::GetRec(data, ref, record.data());
    if (platform::LoadI32(record.data() + stores::user_record::kStatusOffset) == 0) users->push_back(record);
  }
  keyfiles::CloseFile(data);
  return true;
}

bool UserListMissing(const std::string& dir) {
  for (const std::string& path : {UserDataPath(dir), UserIndexPath(dir)}) {
    const platform::DosCode code = platform::OpenFailureCode(path, /*forWriting=*/false);
    if (code == platform::dos::kFileNotFound || code == platform::dos::kPathNotFound) return true;
  }
  return false;
}

const stores::UserRecord* FindUserByName(const std::vector<stores::UserRecord>& users,
                                            const std::string& storedName) {
  for (const stores::UserRecord& user : users) {
    if (stores::UserNameOf(user.data()) == storedName) return &user;
  }
  return nullptr;
}

}  // namespace tools
