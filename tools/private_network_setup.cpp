/*
 * Gives the files of a private network their owners and permission bits, and checks which account
 * belongs to which user letter. Accounts read from the command line are gathered by letter,
 * checked against the letters entered and turned into an account map, which SettlePrivateNetwork
 * writes and applies. Settling goes from the outside in: the user directory, the map and list
 * files, then each user's message directory with its drop folder. What cannot be settled is added
 * to a shared list of problems, and work goes on where the remaining steps do not depend on it.
 */
#include "tools/private_network_setup.h"

#include "platform/file_system.h"
#include "stores/drop_folder.h"

#include "platform/directory_list.h"
#include "platform/lock_file.h"
#include "platform/private_access.h"
#include "platform/text.h"
#include "stores/message_store.h"
#include "tools/user_list.h"

namespace tools {

namespace {

// The group (the drop program) may search and read the message directory,
// never write it: its only way in is the drop folder, where it may add
// entries and nothing else.
constexpr unsigned kStoreDirectoryMode = 02750;
constexpr unsigned kStoreFileMode = 0660;

std::string Code(platform::DosCode code) { return " (DOS error " + std::to_string(code) + ")"; }

// Root's, writable by nobody else: the user directory and its own files.
void SettleAdministrators(const std::string& path, bool directory, std::vector<std::string>* problems) {
  // The present group is kept and only the owner changes, to uid 0. The mask takes away write
  // permission for group and others and leaves the other bits: 0775 becomes 0755, and 0664 becomes
  // 0644.
  platform::FileFacts facts;
  if (!platform::FactsOf(path, &facts)) {
    problems->push_back("cannot settle " + path + ": it is not there");
    return;
  }
  const unsigned mode = facts.mode & ~022u;
  const platform::DosCode code = directory ? platform::GiveDirectory(path, 0, facts.gid, mode)
                                           : platform::GiveFile(path, 0, facts.gid, mode);
  if (code != platform::dos::kOk)
    problems->push_back("cannot make " + path + " root's and writable by nobody else" + Code(code));
}

// Order matters here: the lock file is touched before the directory is listed, so that it is among
// the entries given to the account. A problem with a single entry is noted and the loop goes on,
// while a directory that cannot be listed ends the work on this store.
void SettleStore(const std::string& directory, unsigned uid, unsigned gid, std::vector<std::string>* problems) {
  platform::FileFacts facts;
  if (!platform::FactsOf(directory, &facts) || !facts.isDirectory) {
    problems->push_back("the message directory " + directory + " is not a directory; left alone");
    return;
  }
  // The lock file is there from the start, the owner's: the drop program
  // and the owner's desk both open it for writing.
  (void)platform::TouchLockFile(directory + "/Message.lck");
  std::vector<platform::DirectoryEntry> entries;
  const platform::DosCode listed = platform::ListDirectory(directory, &entries);
  if (listed != platform::dos::kOk) {
    problems->push_back("cannot list " + directory + Code(listed));
    return;
  }
  for (const auto& entry : entries) {
    const std::string path = directory + "/" + entry.name;
    // The drop folder is a directory and would be reported below as a stray entry; it gets its own
    // mode after the loop.
    if (entry.name == stores::kDropFolderName) continue;
    // An entry that is not a file is never passed to GiveFile. It takes the access-denied code
    // instead, so it ends in the same problem text as a file that GiveFile refuses.
    const platform::DosCode code = entry.isFile ? platform::GiveFile(path, uid, gid, kStoreFileMode)
                                                : platform::dos::kAccessDenied;
    if (code != platform::dos::kOk)
      problems->push_back(path + " is not a plain file with one link; left alone (remove it)");
  }
  const platform::DosCode code = platform::GiveDirectory(directory, uid, gid, kStoreDirectoryMode);
  if (code != platform::dos::kOk) problems->push_back("cannot give " + directory + " to its account" + Code(code));
  // The drop folder: made when missing, then given to the account and the
  // drop group. The drops waiting in it are left as they are.
  const std::string folder = stores::DropFolderOf(directory);
  // The result of making the folder is not looked at, because the second FactsOf decides: it fails
  // if the folder is still missing. It also refills `facts`, which may still describe the message
  // directory.
  if (!platform::FactsOf(folder, &facts)) (void)platform::FileSystem::Posix().MakeDirectory(folder);
  if (!platform::FactsOf(folder, &facts) || !facts.isDirectory || facts.isLink) {
    problems->push_back("the drop folder " + folder + " is not a directory; left alone (remove it)");
    return;
  }
  const platform::DosCode given = platform::GiveDirectory(folder, uid, gid, stores::kDropFolderMode);
  if (given != platform::dos::kOk) problems->push_back("cannot give " + folder + " to its account" + Code(given));
}

}  // namespace

// Splits at the first '=': "b=1001" gives letter 'B' and looks up account "1001". Without '=' the
// whole value is the account and `letter` stays 0, which tells the caller that no letter was
// given.
bool ParseLetterAccount(const std::string& value, char* letter, unsigned* uid, std::string* problem) {
  const auto equals = value.find('=');
  const std::string letterText = equals == std::string::npos ? std::string() : value.substr(0, equals);
  const std::string account = equals == std::string::npos ? value : value.substr(equals + 1);
  *letter = 0;
  if (equals != std::string::npos) {
    // The length is tested first, so that [0] is read only from a text of one character. "=1001"
    // and "AB=1001" both stop here.
    if (letterText.size() != 1 || platform::UpperCase(letterText)[0] < 'A' || platform::UpperCase(letterText)[0] > 'H') {
      *problem = "--account " + value + ": the letter must be one of A to H";
      return false;
    }
    *letter = platform::UpperCase(letterText)[0];
  }
  if (!platform::LookUpAccount(account, uid)) {
    *problem = "--account " + value + ": no account " + account;
    return false;
  }
  return true;
}

// Goes through the letters entered, not the accounts given, so an account for a letter without a
// user is left out of the map. On failure `map` keeps the drop group and the pairs added so far;
// use it only after true.
bool MapOfNewNetwork(unsigned dropGroup, const AccountsByLetter& accounts, const std::vector<char>& letters,
                     stores::AccountMap* map, std::string* problem) {
  *map = stores::AccountMap{};
  map->dropGroup = dropGroup;
  for (const char letter : letters) {
    const auto found = accounts.find(letter);
    if (found == accounts.end()) {
      *problem = std::string("user ") + letter + " has no account: give --account " + letter + "=ACCOUNT";
      return false;
    }
    // Each account may stand for one letter only, since the map is also searched from account to
    // letter. With A=1001 and B=1001, A is added and B fails.
    if (map->LetterOf(found->second)) {
      *problem = "the account " + std::to_string(found->second) + " is given to two users";
      return false;
    }
    map->accounts.push_back({found->second, letter});
  }
  return true;
}

void SettlePrivateNetwork(const stores::AccountMap& map, std::vector<std::string>* problems) {
  // The user directory first: once nobody else may write it, no name in it
  // can be swapped while the rest is settled.
  SettleAdministrators(".", true, problems);
  // No store is handed out unless the map has been written, so a failure here ends the settling.
  const platform::DosCode written =
      platform::ReplaceSmallFile(stores::kAccountMapName, stores::FormatAccountMap(map), 0644);
  if (written != platform::dos::kOk) {
    problems->push_back(std::string("cannot write ") + stores::kAccountMapName + Code(written));
    return;
  }
  SettleAdministrators(stores::kAccountMapName, false, problems);
  SettleAdministrators(stores::kUserDataName, false, problems);
  SettleAdministrators(stores::kUserIndexName, false, problems);
  std::vector<stores::UserRecord> users;
  if (!ReadUserList(".", &users)) {
    problems->push_back("cannot read the user list");
    return;
  }
  for (const auto& user : users) {
    const char letter = stores::UserLetterOf(user.data());
    const std::string directory = platform::TrimRight(stores::MessageDirOf(user.data()));
    // A record with a blank directory field, or one whose directory is not allowed under the user
    // directory, is passed over without a problem being noted.
    if (directory.empty() || !stores::StoreDirectoryAllowed(".", directory)) continue;
    const auto account = map.AccountOf(letter);
    if (!account) {
      problems->push_back(std::string("user ") + letter + " has no account: the store " + directory +
                          " is given to root and the drop group, where nobody reads it");
    }
    // Without an account the uid falls back to 0, so the store is still settled, as root's.
    SettleStore(directory, account ? *account : 0, map.dropGroup, problems);
  }
}

// The inner source answers first, and its own failure is passed on unchanged. An empty answer
// needs no account; a letter must have one as soon as any answer for it holds text.
bool AnswersWithAccounts::Answer(char letter, int index, std::string* answer) {
  if (!inner_.Answer(letter, index, answer)) {
    failure_ = inner_.Failure();
    return false;
  }
  if (!answer->empty() && accounts_.count(letter) == 0) {
    failure_ = std::string("user ") + letter + " has no account: give --account " + letter + "=ACCOUNT";
    return false;
  }
  return true;
}

}  // namespace tools
