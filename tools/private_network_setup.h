// userprep's side of a private network (stores/private_network.h): the
// account map in the user directory, and the owners and permission bits
// that make each store its user's and the drop group's alone. Run as root
// in the user directory.
//
// After every change of the user list in a private network the whole
// layout is settled again (SettlePrivateNetwork), so that --add, --rename
// and --remove keep it:
//   - the user directory, User.dat, User.nx1 and PRIVATE.MAP: owned by
//     root, writable by nobody else (so that no member can swap a store
//     directory, the list or the map for one of their own);
//   - each user's message directory: owned by the user's account and the
//     drop group, mode 2750 (the group may enter, never write); the files
//     in it (the store, its lock, stamp, fold ledger and a journal) the
//     same with mode 0660;
//   - its drop folder "DROP" (stores/drop_folder.h): the account's and the
//     drop group's, mode 2730 (the group may add entries, never read). A store whose user has no
//     account is given to root and the drop group, where nobody reads it.
// Nothing that is a symbolic link or a file with more than one link is
// given to anyone: it is left alone and named as a problem.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "stores/private_network.h"
#include "stores/user_record.h"
#include "tools/user_list_maker.h"

namespace tools {

// The accounts given on userprep's command line, by letter.
using AccountsByLetter = std::map<char, unsigned>;

// Reads "--account" values: "X=ACCOUNT" (a letter A..H, an account name or
// uid). False with the problem.
bool ParseLetterAccount(const std::string& value, char* letter, unsigned* uid, std::string* problem);

// The map of a network made from `users` (the letters entered) and the
// accounts given; false with the problem when a user has no account or an
// account is given twice.
bool MapOfNewNetwork(unsigned dropGroup, const AccountsByLetter& accounts, const std::vector<char>& letters,
                     stores::AccountMap* map, std::string* problem);

// Writes the map (PRIVATE.MAP, mode 0644) and settles the layout above for
// the users of the list in the current directory; the problems of what
// could not be settled.
void SettlePrivateNetwork(const stores::AccountMap& map, std::vector<std::string>* problems);

// The answers of a new private network: another source's answers, with a
// failure for a user whose letter has no account.
class AnswersWithAccounts final : public AnswerSource {
 public:
  AnswersWithAccounts(AnswerSource& inner, const AccountsByLetter& accounts) : inner_(inner), accounts_(accounts) {}
  bool Answer(char letter, int index, std::string* answer) override;

 private:
  AnswerSource& inner_;
  const AccountsByLetter& accounts_;
};

}  // namespace tools
