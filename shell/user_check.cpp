#include "shell/user_check.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "keyfiles/error_report.h"
#include "shell/arguments.h"
#include "shell/exit_codes.h"
#include "shell/run_state.h"
#include "shell/start_up.h"

namespace shell {

void OpenUserList(RunState& run, UserList& list) {
  // The shell only reads the list: it needs no write permission, and the
  // files keep their contents and times.
  std::string path = JoinPath(run.UserDir, kUserDataName);
  keyfiles::OpenFileReadOnly(list.Data, path, user_record::kSize);
  if (keyfiles::CallOK()) {
    path = JoinPath(run.UserDir, kUserIndexName);
    keyfiles::OpenIndexReadOnly(list.Index, path, user_record::kKeyLength, 0);
  }
  if (!keyfiles::CallOK()) {
    FatalStartup(run, kUserListMissing, kExitUserList,
                 OpenFailure(path, /*forWriting=*/false, keyfiles::StatusCode()));
  }
}

namespace {

// The user's letter as the reason line shows it.
std::string LetterText(char letter) {
  const auto byte = static_cast<unsigned char>(letter);
  if (byte > ' ' && byte < 0x7F) return std::string("\"") + letter + "\"";
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

keyfiles::DataRef FindUserRecord(keyfiles::DataFile& data, char letter) {
  // FileRecCount counts the header record too.
  const keyfiles::DataRef last = std::min<keyfiles::DataRef>(kLastSearchedUser, keyfiles::FileRecCount(data) - 1);
  UserRecord record{};
  for (keyfiles::DataRef ref = 1; ref <= last; ++ref) {
    keyfiles::GetRec(data, ref, record.data());
    if (stores::UserLetterOf(record.data()) == letter) return ref;
  }
  return 0;
}

UserRecord FindUser(RunState& run, UserList& list) {
  const keyfiles::DataRef ref = FindUserRecord(list.Data, run.UserLetter);
  if (ref == 0) {
    FatalStartup(run, kUserNotRegistered, kExitNotRegistered,
                 JoinPath(run.UserDir, kUserDataName) + ": no user with the letter " + LetterText(run.UserLetter) +
                     " (the last character of " + run.MenuDir + ") among the first eight");
  }
  UserRecord record{};
  keyfiles::GetRec(list.Data, ref, record.data());
  run.UserName = stores::UserNameOf(record.data());
  return record;
}

void CloseUserList(UserList& list) {
  keyfiles::CloseFile(list.Data);
  keyfiles::CloseIndex(list.Index);
}

}  // namespace shell
