#include "tools/user_list_editor.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "console/console.h"
#include "stores/message_record.h"
#include "stores/message_store.h"
#include "stores/user_record.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "platform/beneath.h"
#include "platform/bytes.h"
#include "platform/directory_list.h"
#include "platform/durable_replace.h"
#include "tools/command_line.h"
#include "tools/message_store_setup.h"
#include "tools/user_list.h"
#include "tools/user_list_maker.h"
#include "tools/user_list_writer.h"

namespace tools {

namespace {

using stores::UserRecord;
namespace user_record = stores::user_record;

// Stored names carry blanks up to 16 characters; messages show them trimmed and as UTF-8.
std::string Shown(const std::string& name) { return Utf8FromStored(console::TrimRight(name)); }

// The stored form of a name given on the command line; false (with the
// failure) when it is empty or too long.
bool StoredName(const std::string& typed, std::string* stored, std::string* failure) {
  if (console::TrimRight(typed).empty()) {
    *failure = "a user name cannot be empty";
    return false;
  }
  // UserNameFromAnswer cuts at 16 characters, so a longer name is refused first; otherwise two
  // names that differ only from the 17th character on would become the same user.
  if (typed.size() > user_record::kNameCapacity) {
    *failure = "a user name has at most 16 characters: " + Utf8FromStored(typed);
    return false;
  }
  *stored = UserNameFromAnswer(typed);
  return true;
}

// The current list; false (with the failure) when there is none.
bool CurrentList(platform::FileSystem& files, std::vector<UserRecord>* users, bool syncs, std::string* failure) {
  bool finished = false;
  if (!RecoverUserList(syncs, &finished, failure, files)) return false;
  std::string problem;
  if (!ReadUserList(".", users, &problem)) {
    *failure = UserListMissing(".") ? "no user list here (" + problem + "); run userprep without options to make one"
                                    : "cannot read the user list: " + problem;
    return false;
  }
  return true;
}

std::vector<UserRecord>::iterator Named(std::vector<UserRecord>& users, const std::string& stored) {
  return std::find_if(users.begin(), users.end(),
                      [&](const UserRecord& r) { return stores::UserNameOf(r.data()) == stored; });
}

void Write(platform::FileSystem& files, const std::vector<UserRecord>& users, bool syncs, EditOutcome* outcome,
           LastSync last = LastSync::kMade) {
  outcome->done = WriteUserList(users, syncs, &outcome->failure, last, files);
}

// The user list's last rename made durable (with `syncs`); a failure is a
// problem of the outcome.
void SyncList(platform::FileSystem& files, bool syncs, EditOutcome* outcome) {
  const platform::DosCode code = platform::SyncEntryOf(files, stores::kUserIndexName, syncs);
  if (code != platform::dos::kOk)
    outcome->problems.push_back("the user directory cannot be synced after the change of the user list: " +
                                keyfiles::CauseText(code));
}

bool NamedByAnother(const std::vector<UserRecord>& users, const std::string& directory) {
  return std::any_of(users.begin(), users.end(), [&](const UserRecord& r) {
    return console::TrimRight(stores::MessageDirOf(r.data())) == directory;
  });
}

}  // namespace

std::string SetAsideName(const std::string& directory, int attempt) {
  return directory + kSetAsideSuffix + (attempt == 0 ? std::string() : "." + std::to_string(attempt));
}

bool IsSetAsideName(const std::string& name) {
  const std::size_t at = name.find(kSetAsideSuffix);
  if (at == std::string::npos || at == 0) return false;
  const std::string rest = name.substr(at + std::string(kSetAsideSuffix).size());
  return rest.empty() || (rest.size() >= 2 && rest[0] == '.' && rest.find_first_not_of("0123456789", 1) == std::string::npos);
}

platform::DosCode SetStoreAside(const std::string& directory, bool syncs, std::string* aside, std::string* problem,
                                platform::FileSystem& files) {
  // The first number after every set-aside name of this directory there is.
  const auto cut = directory.find_last_of('/');
  const std::string parent = cut == std::string::npos ? "." : directory.substr(0, cut);
  const std::string base = cut == std::string::npos ? directory : directory.substr(cut + 1);
  int first = 0;
  std::vector<platform::DirectoryEntry> entries;
  if (platform::ListDirectory(parent, &entries) == platform::dos::kOk)
    for (const auto& entry : entries) {
      const std::string plain = base + kSetAsideSuffix;
      if (entry.name.rfind(plain, 0) != 0 || !IsSetAsideName(entry.name)) continue;
      const std::string number = entry.name.substr(plain.size());
      const int n = number.empty() ? 0 : (number.size() > 7 ? 9999999 : std::stoi(number.substr(1)));
      first = std::max(first, n + 1);
    }
  platform::DosCode code = platform::dos::kFileExists;
  for (int attempt = first; attempt < first + 100 && code == platform::dos::kFileExists; ++attempt) {
    *aside = SetAsideName(directory, attempt);
    code = files.RenameToNew(directory, *aside);
  }
  if (code != platform::dos::kOk) return code;
  // The new name reaches the disk before anything goes on: a power cut
  // never brings the old store back under its letter once it is told aside.
  const platform::DosCode synced = platform::SyncEntryOf(files, *aside, syncs);
  if (synced != platform::dos::kOk)
    *problem = "the directory that holds " + *aside + " cannot be synced: " + keyfiles::CauseText(synced) +
               "; a power cut may bring " + directory + " back";
  return code;
}

namespace {

bool HoldsAnEarlierStore(platform::FileSystem& files, const std::string& directory) {
  std::vector<platform::DirectoryEntry> entries;
  if (platform::ListDirectory(directory, &entries) != platform::dos::kOk) return false;
  // An empty store, or the part of one that a set-up cut short left, is
  // finished and used (EnsureMessageStore); anything else the directory
  // holds (a journal, a lock, drops, other files) was used before.
  const std::string dataPath = stores::StoreDataName(directory);
  const std::string indexPath = stores::StoreIndexName(directory);
  const std::string own[] = {dataPath, indexPath, platform::ReplacementNameOf(dataPath),
                             platform::ReplacementNameOf(indexPath)};
  for (const auto& entry : entries) {
    const std::string name = console::UpperCase(directory + "/" + entry.name);
    if (std::none_of(std::begin(own), std::end(own), [&](const std::string& o) { return console::UpperCase(o) == name; }))
      return true;
  }
  // A data file longer than its header has held messages (deleted ones
  // too keep their bytes until reused).
  std::unique_ptr<platform::File> data;
  std::uint64_t size = 0;
  if (files.OpenExistingReadOnly(dataPath, &data) != platform::dos::kOk) return false;
  const bool used = data->Size(&size) != platform::dos::kOk || size > stores::kMessageRecLen;
  (void)data->Close();
  return used;
}

}  // namespace

EditOutcome AddUser(const std::string& name, char letter, bool syncs, platform::FileSystem& files) {
  EditOutcome outcome;
  std::string stored;
  if (!StoredName(name, &stored, &outcome.failure)) return outcome;
  std::vector<UserRecord> users;
  if (!CurrentList(files, &users, syncs, &outcome.failure)) return outcome;
  if (Named(users, stored) != users.end()) {
    outcome.failure = "the user list already has " + Shown(stored);
    return outcome;
  }
  const auto hasLetter = [&](char l) {
    return std::any_of(users.begin(), users.end(),
                       [&](const UserRecord& r) { return stores::UserLetterOf(r.data()) == l; });
  };
  if (letter == 0) {
    for (int i = 0; i < kMaxUsers && letter == 0; ++i) {
      const char candidate = static_cast<char>(kFirstLetter + i);
      if (!hasLetter(candidate)) letter = candidate;
    }
    if (letter == 0) {
      outcome.failure = "the user list is full: every letter A to H has a user";
      return outcome;
    }
  } else if (hasLetter(letter)) {
    outcome.failure = std::string("letter ") + letter + " already has a user";
    return outcome;
  }
  // The desk looks for its user among the first eight records only.
  if (users.size() >= static_cast<std::size_t>(kMaxUsers)) {
    outcome.failure = "the user list is full: it has eight users";
    return outcome;
  }
  // The store first: a user is added only together with a store that
  // deliveries can use. A new user's store is a new one: whatever the
  // letter's directory holds (a store left by an earlier user or program,
  // a restored backup, its journal or drops) is put aside first, unless
  // another user names that directory.
  const std::string directory = MessageDirectoryOf(letter);
  std::string problem;
  std::string aside;
  if (!NamedByAnother(users, directory) && HoldsAnEarlierStore(files, directory)) {
    std::string syncProblem;
    const platform::DosCode code = SetStoreAside(directory, syncs, &aside, &syncProblem, files);
    if (code != platform::dos::kOk) {
      outcome.failure = "the message directory " + directory + " holds an earlier store that cannot be put aside (" +
                        keyfiles::CauseText(code) + "); " + Shown(stored) + " is not added";
      return outcome;
    }
    if (!syncProblem.empty()) {
      outcome.failure = "the earlier store in " + directory + " is put aside as " + aside + ", but " + syncProblem +
                        "; " + Shown(stored) + " is not added";
      return outcome;
    }
  }
  const std::string setAside = aside.empty() ? "" : " (the earlier store is put aside as " + aside + ")";
  if (EnsureMessageStore(directory, syncs, &problem, files) == StoreSetup::kFailed) {
    outcome.failure = problem + "; " + Shown(stored) + " is not added" + setAside;
    return outcome;
  }
  if (!StoreWorks(directory, files)) {
    outcome.failure = "the message directory " + directory + " holds only one file of a store (deskcheck --repair " +
                      "makes it whole); " + Shown(stored) + " is not added";
    return outcome;
  }
  users.push_back(stores::BuildUserRecord(letter, stored, directory));
  Write(files, users, syncs, &outcome);
  if (!outcome.done) {
    outcome.failure += setAside;
    return outcome;
  }
  outcome.report = "added " + Shown(stored) + " as user " + letter;
  if (!aside.empty())
    outcome.report += " with a new message store; the earlier store in " + directory + " is put aside as " + aside;
  return outcome;
}

EditOutcome RenameUser(const std::string& oldName, const std::string& newName, bool syncs,
                       platform::FileSystem& files) {
  EditOutcome outcome;
  std::string oldStored, newStored;
  if (!StoredName(oldName, &oldStored, &outcome.failure) || !StoredName(newName, &newStored, &outcome.failure))
    return outcome;
  std::vector<UserRecord> users;
  if (!CurrentList(files, &users, syncs, &outcome.failure)) return outcome;
  const auto user = Named(users, oldStored);
  if (user == users.end()) {
    outcome.failure = "no user " + Shown(oldStored) + " in the user list";
    return outcome;
  }
  if (newStored != oldStored && Named(users, newStored) != users.end()) {
    outcome.failure = "the user list already has " + Shown(newStored);
    return outcome;
  }
  // Only the name field changes: letter, message directory and the
  // reserved bytes stay, so the user keeps the desk and the store.
  platform::StoreCountedPadded<user_record::kNameCapacity>(user->data() + user_record::kNameOffset, newStored);
  Write(files, users, syncs, &outcome);
  if (outcome.done) outcome.report = "renamed " + Shown(oldStored) + " to " + Shown(newStored);
  return outcome;
}

EditOutcome RemoveUser(const std::string& name, bool syncs, platform::FileSystem& files) {
  EditOutcome outcome;
  std::string stored;
  if (!StoredName(name, &stored, &outcome.failure)) return outcome;
  std::vector<UserRecord> users;
  if (!CurrentList(files, &users, syncs, &outcome.failure)) return outcome;
  const auto user = Named(users, stored);
  if (user == users.end()) {
    outcome.failure = "no user " + Shown(stored) + " in the user list";
    return outcome;
  }
  const std::string directory = console::TrimRight(stores::MessageDirOf(user->data()));
  users.erase(user);
  // The list's last rename and the store's are synced together, by the
  // store's rename (or below, when the store stays).
  Write(files, users, syncs, &outcome, LastSync::kLeftToCaller);
  if (!outcome.done) return outcome;
  outcome.report = "removed " + Shown(stored);
  // The store goes aside, kept for the administrator: a user added later
  // under the same letter starts with a store of its own. One that another
  // user still names stays; one outside the user directory is not touched.
  if (NamedByAnother(users, directory) || !platform::IsDirectoryBeneath(".", directory)) {
    outcome.report += "; the message store " + directory + " is kept";
    SyncList(files, syncs, &outcome);
    return outcome;
  }
  std::string aside;
  std::string syncProblem;
  const platform::DosCode code = SetStoreAside(directory, syncs, &aside, &syncProblem, files);
  if (code == platform::dos::kOk) {
    outcome.report += "; the message store " + directory + " is put aside as " + aside;
    if (!syncProblem.empty()) outcome.problems.push_back(syncProblem);
  } else {
    outcome.report += "; the message store " + directory + " is kept";
    SyncList(files, syncs, &outcome);
    outcome.problems.push_back("the message store " + directory + " cannot be put aside: " +
                               keyfiles::CauseText(code) + "; move it away before a new user gets the letter");
  }
  return outcome;
}

}  // namespace tools
