// The user list "User.dat" / "User.nx1" of a user directory, read in one
// place for every program: the desk (its user among the first eight
// records, its recipient list in name order), the senders and the tools
// (every record in use). Both files are only read: the list needs no write
// permission (in a private network only the administrator writes it), and
// keeps its bytes and times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stores/user_record.h"

namespace stores {

// The most records a user list is read with: eight users and room for
// many more freed and re-added ones; a longer file is none that userprep
// made.
inline constexpr std::int32_t kMaxUserListRecords = 4096;

// "dir/User.dat" and "dir/User.nx1" ("." and "" give the bare names).
std::string UserDataPath(const std::string& dir);
std::string UserIndexPath(const std::string& dir);

// One record of the data file, in use or free.
struct UserSlot {
  UserRecord record{};
  bool inUse = false;  // status 0
};

struct UserList {
  // Records 1, 2, ... in record order, as many as asked for (at most
  // kMaxUserListRecords - 1); `longer` when the file holds more than
  // kMaxUserListRecords records.
  std::vector<UserSlot> slots;
  bool longer = false;
  // The records the index leads to, in key (name) order; read only when
  // asked for (ReadNames::kYes).
  std::vector<UserRecord> byName;

  // Every record in use, in record order.
  std::vector<UserRecord> InUse() const;
  // The first of records 1..`first` whose letter is `letter` exactly,
  // in use or not (the desk's rule for its own user).
  std::optional<UserRecord> FindLetter(char letter, std::size_t first) const;
};

// Why the list was not read: the file that did not open and the engine's
// code for it.
struct UserListFailure {
  std::string path;
  int code = 0;
};

// What is read: the index walked for the users in name order (kYes), and
// how many records from the first (the desk looks at eight only).
enum class ReadNames { kNo, kYes };
struct UserListParts {
  ReadNames names = ReadNames::kNo;
  std::size_t records = kMaxUserListRecords - 1;
};

// Reads the list in `dir`. False (with the failure, when given) when
// either file does not open. Runs with the keyed-file engine started; a
// damaged file ends the program through its fatal error report (only what
// `parts` asks for is read).
bool ReadUserList(const std::string& dir, UserListParts parts, UserList* list, UserListFailure* failure = nullptr);
// The same from the two files as the caller names them.
bool ReadUserListFiles(const std::string& dataPath, const std::string& indexPath, UserListParts parts,
                       UserList* list, UserListFailure* failure = nullptr);

}  // namespace stores
