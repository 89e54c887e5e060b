// A private network: each user's message store belongs to that user's
// account and to a drop group, so that no other member can read, list or
// write it, and every other account delivers into it through the drop
// program msgdrop, which runs setgid to the drop group and takes the
// sender from the calling account.
//
// The mode is the file "PRIVATE.MAP" in the user directory, beside the
// user list: a network is private when it is there. It is a text file that
// only the administrator writes (owned by root, writable by nobody else),
// and it maps accounts to the users of the list by their letters:
//
//   deskhall private network
//   drop-group 990
//   account 1001 A
//   account 1002 B
//
// The first line is that text; then one "drop-group GID" line; then one
// "account UID LETTER" line per user that has an account (letters A to H,
// each account and each letter at most once); at most one "drop-limit N"
// line sets how many messages may wait in a drop folder (1 to 99999,
// 10000 without it). Numbers, not names, so that
// the map means the same on every machine of the network (which must give
// each account the same uid). The user list's formats are unchanged.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace stores {

inline constexpr char kAccountMapName[] = "PRIVATE.MAP";
inline constexpr char kAccountMapTitle[] = "deskhall private network";
inline constexpr std::size_t kAccountMapLimit = 4096;

struct AccountOfUser {
  unsigned uid = 0;
  char letter = 0;
  bool operator==(const AccountOfUser&) const = default;
};

struct AccountMap {
  unsigned dropGroup = 0;
  unsigned dropLimit = 10000;  // waiting drops a drop folder holds
  bool dropLimitGiven = false;
  std::vector<AccountOfUser> accounts;  // in the order of the file

  std::optional<char> LetterOf(unsigned uid) const;
  std::optional<unsigned> AccountOf(char letter) const;
};

// The text above from the map; and the map from such a text (false with
// the problem, naming the line, for anything else).
std::string FormatAccountMap(const AccountMap& map);
bool ParseAccountMap(const std::string& text, AccountMap* map, std::string* problem);

// userDir + "/PRIVATE.MAP" ("." gives the bare name).
std::string AccountMapPath(const std::string& userDir);

// True when the network in `userDir` is private: its map is there (as
// anything: a map that is not sound still keeps the desks from writing
// the stores directly).
bool IsPrivateNetwork(const std::string& userDir);

// Reads the map of the network in `userDir` as the drop program trusts it:
// a regular file with one link, owned by root, writable by nobody else, no
// larger than kAccountMapLimit, of the form above. False with the problem.
bool ReadTrustedAccountMap(const std::string& userDir, AccountMap* map, std::string* problem);

}  // namespace stores
