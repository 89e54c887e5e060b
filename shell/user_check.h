// The user check of the start-up: only users registered in the user list
// ("User.dat" / "User.nx1" in UserDir) may run the shell. The user is found
// by the letter that ends MenuDir. The list is read by the stores
// (stores/user_list.h); the shell reads its user's letter, name and
// message directory from the record.
#pragma once

#include "stores/user_list.h"
#include "stores/user_record.h"

namespace shell {

struct RunState;

namespace user_record = stores::user_record;
using stores::kUserDataName;
using stores::kUserIndexName;
using stores::UserRecord;

// Only the first eight records (users A to H) are looked at.
inline constexpr std::size_t kLastSearchedUser = 8;

// Start-up step 8: reads the user list (both files, the users in name
// order), or ends with "User List not found!".
stores::UserList ReadUserList(RunState& run);
// Start-up step 10: the first of records 1..8 whose letter equals the
// user's letter exactly (or ends with "User not registered!"); sets
// UserName. Returns the record.
UserRecord FindUser(RunState& run, const stores::UserList& list);

}  // namespace shell
