#include "shell/user_check.h"

#include <algorithm>

#include "shell/arguments.h"
#include "shell/run_state.h"
#include "shell/start_up.h"

namespace shell {

void OpenUserList(RunState& run, UserList& list) {
  keyfiles::OpenFile(list.Data, JoinPath(run.UserDir, kUserDataName), user_record::kSize);
  if (keyfiles::CallOK()) {
    keyfiles::OpenIndex(list.Index, JoinPath(run.UserDir, kUserIndexName), user_record::kKeyLength, 0);
  }
  if (!keyfiles::CallOK()) FatalStartup(run, kUserListMissing);
}

keyfiles::DataRef FindUserRecord(keyfiles::DataFile& data, char letter) {
  // FileRecCount counts the header record too.
  const keyfiles::DataRef last = std::min<keyfiles::DataRef>(kLastSearchedUser, keyfiles::FileRecCount(data) - 1);
  UserRecord record{};
  for (keyfiles::DataRef ref = 1; ref <= last; ++ref) {
    keyfiles::GetRec(data, ref, record.data());
    if (messaging::UserLetterOf(record.data()) == letter) return ref;
  }
  return 0;
}

UserRecord FindUser(RunState& run, UserList& list) {
  const keyfiles::DataRef ref = FindUserRecord(list.Data, run.UserLetter);
  if (ref == 0) FatalStartup(run, kUserNotRegistered);
  UserRecord record{};
  keyfiles::GetRec(list.Data, ref, record.data());
  run.UserName = messaging::UserNameOf(record.data());
  return record;
}

void CloseUserList(UserList& list) {
  keyfiles::CloseFile(list.Data);
  keyfiles::CloseIndex(list.Index);
}

}  // namespace shell
