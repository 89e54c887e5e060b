/*
 * Reads the user list for the tools, explains why it cannot be read, and finds users by name.
 * Names are compared in their stored form, so a typed name goes through UserNameFromAnswer before
 * FindUserByName.
 */
#include "tools/user_list.h"

#include <memory>

#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "platform/open_failure.h"
#include "platform/text.h"

namespace tools {

namespace {

// Why a list longer than any userprep makes is not read: the file, its
// size and the most a list holds.
std::string TooLongText(const std::string& path) {
  // The file is opened again only to tell its size. If that fails, `length` stays empty and the
  // text still gives the limit.
  std::unique_ptr<platform::File> file;
  std::uint64_t size = 0;
  std::string length;
  if (platform::FileSystem::Posix().OpenExistingReadOnly(path, &file) == platform::dos::kOk) {
    if (file->Size(&size) == platform::dos::kOk) length = std::to_string(size) + " bytes; ";
    (void)file->Close();
  }
  return path + ": too long for a user list (" + length + "at most " + std::to_string(kMaxUserListRecords) +
         " records of " + std::to_string(stores::user_record::kSize) + " bytes)";
}

}  // namespace

std::string UserNameFromAnswer(const std::string& answer) {
  using stores::user_record::kNameCapacity;
  return platform::PadRight(platform::UpperCase(answer.substr(0, kNameCapacity)), kNameCapacity);
}

// `users` is emptied first, so it holds no records after a false return. A list that is too long
// is refused whole, never cut to the limit.
bool ReadUserList(const std::string& dir, std::vector<stores::UserRecord>* users, std::string* problem) {
  users->clear();
  stores::UserList list;
  stores::UserListFailure failure;
  if (!stores::ReadUserList(dir, stores::UserListParts{}, &list, &failure)) {
    if (problem != nullptr) *problem = failure.path + ": " + keyfiles::CauseText(failure.code);
    return false;
  }
  if (list.longer) {
    if (problem != nullptr) *problem = TooLongText(UserDataPath(dir));
    return false;
  }
  *users = list.InUse();
  return true;
}

bool UserListMissing(const std::string& dir) {
  // One missing file of the pair is enough; other open failures, such as a denied permission, do
  // not count as missing.
  for (const std::string& path : {UserDataPath(dir), UserIndexPath(dir)}) {
    const platform::DosCode code = platform::OpenFailureCode(path, /*forWriting=*/false);
    if (code == platform::dos::kFileNotFound || code == platform::dos::kPathNotFound) return true;
  }
  return false;
}

// The pointer refers into `users` and is valid only until that vector is changed or destroyed.
const stores::UserRecord* FindUserByName(const std::vector<stores::UserRecord>& users,
                                            const std::string& storedName) {
  for (const stores::UserRecord& user : users) {
    if (stores::UserNameOf(user.data()) == storedName) return &user;
  }
  return nullptr;
}

}  // namespace tools
