// The user check of the start-up: only users registered in the user list
// ("User.dat" / "User.nx1" in UserDir) may run the shell. The user is found
// by the letter that ends MenuDir. The record is the messaging layer's
// (messaging/user_record.h): the shell reads its letter, name and message
// directory.
#pragma once

#include "keyfiles/data_file.h"
#include "keyfiles/index_file.h"
#include "stores/user_record.h"

namespace shell {

struct RunState;

namespace user_record = stores::user_record;
using stores::kUserDataName;
using stores::kUserIndexName;
using stores::UserRecord;

// Only the first eight records (users A to H) are looked at.
inline constexpr keyfiles::DataRef kLastSearchedUser = 8;

// The user list while start-up has it open.
struct UserList {
  keyfiles::DataFile Data;
  keyfiles::IndexFile Index;
};

// Start-up step 8: opens both files, or ends with "User List not found!".
void OpenUserList(RunState& run, UserList& list);
// The first of records 1..8 (and not past the file) whose letter equals
// `letter` exactly; 0 when none does.
keyfiles::DataRef FindUserRecord(keyfiles::DataFile& data, char letter);
// Start-up step 10: finds the user (or ends with "User not registered!"),
// reads the record again and sets UserName. Returns the record.
UserRecord FindUser(RunState& run, UserList& list);
// Start-up step 12.
void CloseUserList(UserList& list);

}  // namespace shell
