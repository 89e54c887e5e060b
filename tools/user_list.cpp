#include "tools/user_list.h"

#include "keyfiles/error_report.h"
#include "platform/open_failure.h"
#include "platform/text.h"

namespace tools {

std::string UserNameFromAnswer(const std::string& answer) {
  using stores::user_record::kNameCapacity;
  return platform::PadRight(platform::UpperCase(answer.substr(0, kNameCapacity)), kNameCapacity);
}

bool ReadUserList(const std::string& dir, std::vector<stores::UserRecord>* users, std::string* problem) {
  users->clear();
  stores::UserList list;
  stores::UserListFailure failure;
  if (!stores::ReadUserList(dir, stores::UserListParts{}, &list, &failure)) {
    if (problem != nullptr) *problem = failure.path + ": " + keyfiles::CauseText(failure.code);
    return false;
  }
  if (list.longer) return false;
  *users = list.InUse();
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
