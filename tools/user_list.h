// The user list "User.dat" / "User.nx1" of a user directory as the tools
// read it (stores/user_list.h): every record in use, in record order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stores/user_list.h"
#include "stores/user_record.h"

namespace tools {

using stores::kMaxUserListRecords;
using stores::UserDataPath;
using stores::UserIndexPath;

// Reads every record in use (status 0) of the user list in `dir`, in record
// order. False when either file does not open, or the list is longer than
// kMaxUserListRecords; `problem`, when given, then names the file and the
// cause ("User.dat: Permission denied", or its size for a list too long). Runs with the keyed-file engine
// started; a damaged file ends the program through its fatal error report.
bool ReadUserList(const std::string& dir, std::vector<stores::UserRecord>* users, std::string* problem = nullptr);

// Whether a problem of ReadUserList is that the list is not there at all
// (neither file, or a missing one), not that it cannot be read.
bool UserListMissing(const std::string& dir);

// The stored name for a typed answer: its first 16 characters, upper case
// (a..z only), filled with blanks to 16. Not trimmed: leading blanks stay.
std::string UserNameFromAnswer(const std::string& answer);

// The first record whose name field equals `storedName` (16 characters,
// upper case, blank-filled), or nullptr. The first one is the one the index
// holds a key for: a later record of the same name has none.
const stores::UserRecord* FindUserByName(const std::vector<stores::UserRecord>& users,
                                            const std::string& storedName);

}  // namespace tools
