#include "shell/user_check.h"

#include <cstdio>
#include <optional>
#include <string>

#include "shell/arguments.h"
#include "shell/exit_codes.h"
#include "shell/run_state.h"
#include "shell/start_up.h"

namespace shell {

stores::UserList ReadUserList(RunState& run) {
  stores::UserList list;
  stores::UserListFailure failure;
  if (!stores::ReadUserListFiles(JoinPath(run.UserDir, kUserDataName), JoinPath(run.UserDir, kUserIndexName),
                                 stores::UserListParts{stores::ReadNames::kYes, kLastSearchedUser}, &list, &failure))
    FatalStartup(run, kUserListMissing, kExitUserList, OpenFailure(failure.path, /*forWriting=*/false, failure.code));
  return list;
}

namespace {

// The user's letter as the reason line shows it.
std::string LetterText(char letter) {
  const auto byte = static_cast<unsigned char>(letter);
  // 'A' is shown in quotes, a blank as 0x20. The unsigned byte keeps letters from 0x80 up from
  // turning negative.
  if (byte > ' ' && byte < 0x7F) return std::string("\"") + letter + "\"";
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

UserRecord FindUser(RunState& run, const stores::UserList& list) {
  const std::optional<UserRecord> record = list.FindLetter(run.UserLetter, kLastSearchedUser);
  if (!record) {
    FatalStartup(run, kUserNotRegistered, kExitNotRegistered,
                 JoinPath(run.UserDir, kUserDataName) + ": no user with the letter " + LetterText(run.UserLetter) +
                     " (the last character of " + run.MenuDir + ") among the first eight");
  }
  run.UserName = stores::UserNameOf(record->data());
  return *record;
}

}  // namespace shell
