// The user check of the start-up: only users registered in the user list
// ("User.dat" / "User.nx1" in UserDir) may run the shell. The user is found
// by the letter that ends MenuDir.
//
// Fields of the user list record that the shell reads (record length 171):
//   OFFSET  SIZE  FIELD
//   4       2     letter field; its first character (offset 5) is the letter
//   52      17    name, Str16 (upper case, blank-filled)
//   103     41    message directory, Str40
#pragma once

#include <array>
#include <cstdint>

#include "keyfiles/data_file.h"
#include "keyfiles/index_file.h"

namespace shell {

struct RunState;

namespace user_record {
inline constexpr std::uint16_t kSize = 171;
inline constexpr std::size_t kLetterOffset = 5;
inline constexpr std::size_t kNameOffset = 52;
inline constexpr std::size_t kMessageDirOffset = 103;
inline constexpr std::uint8_t kKeyLength = 16;
// Only the first eight records (users A to H) are looked at.
inline constexpr keyfiles::DataRef kLastSearched = 8;
static_assert(kMessageDirOffset + 41 <= kSize);
}  // namespace user_record

inline constexpr char kUserDataName[] = "User.dat";
inline constexpr char kUserIndexName[] = "User.nx1";

using UserRecord = std::array<std::uint8_t, user_record::kSize>;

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
