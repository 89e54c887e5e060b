#include "tools/user_list_editor.h"

#include <algorithm>

#include "console/console.h"
#include "stores/user_record.h"
#include "platform/bytes.h"
#include "tools/command_line.h"
#include "tools/message_store_setup.h"
#include "tools/user_list.h"
#include "tools/user_list_maker.h"
#include "tools/user_list_writer.h"

namespace tools {

namespace {

using stores::UserRecord;
namespace user_record = stores::user_record;

std::string Shown(const std::string& name) { return Utf8FromStored(console::TrimRight(name)); }

// The stored form of a name given on the command line; false (with the
// failure) when it is empty or too long.
bool StoredName(const std::string& typed, std::string* stored, std::string* failure) {
  if (console::TrimRight(typed).empty()) {
    *failure = "a user name cannot be empty";
    return false;
  }
  if (typed.size() > user_record::kNameCapacity) {
    *failure = "a user name has at most 16 characters: " + Utf8FromStored(typed);
    return false;
  }
  *stored = UserNameFromAnswer(typed);
  return true;
}

// The current list; false (with the failure) when there is none.
bool CurrentList(std::vector<UserRecord>* users, bool syncs, std::string* failure) {
  bool finished = false;
  if (!RecoverUserList(syncs, &finished, failure)) return false;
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

void Write(const std::vector<UserRecord>& users, bool syncs, EditOutcome* outcome) {
  outcome->done = WriteUserList(users, syncs, &outcome->failure);
}

}  // namespace

EditOutcome AddUser(const std::string& name, char letter, bool syncs) {
  EditOutcome outcome;
  std::string stored;
  if (!StoredName(name, &stored, &outcome.failure)) return outcome;
  std::vector<UserRecord> users;
  if (!CurrentList(&users, syncs, &outcome.failure)) return outcome;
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
  // deliveries can use.
  const std::string directory = MessageDirectoryOf(letter);
  std::string problem;
  if (EnsureMessageStore(directory, syncs, &problem) == StoreSetup::kFailed) {
    outcome.failure = problem + "; " + Shown(stored) + " is not added";
    return outcome;
  }
  if (!StoreWorks(directory)) {
    outcome.failure = "the message directory " + directory + " holds only one file of a store (deskcheck --repair " +
                      "makes it whole); " + Shown(stored) + " is not added";
    return outcome;
  }
  users.push_back(stores::BuildUserRecord(letter, stored, directory));
  Write(users, syncs, &outcome);
  if (!outcome.done) return outcome;
  outcome.report = "added " + Shown(stored) + " as user " + letter;
  return outcome;
}

EditOutcome RenameUser(const std::string& oldName, const std::string& newName, bool syncs) {
  EditOutcome outcome;
  std::string oldStored, newStored;
  if (!StoredName(oldName, &oldStored, &outcome.failure) || !StoredName(newName, &newStored, &outcome.failure))
    return outcome;
  std::vector<UserRecord> users;
  if (!CurrentList(&users, syncs, &outcome.failure)) return outcome;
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
  Write(users, syncs, &outcome);
  if (outcome.done) outcome.report = "renamed " + Shown(oldStored) + " to " + Shown(newStored);
  return outcome;
}

EditOutcome RemoveUser(const std::string& name, bool syncs) {
  EditOutcome outcome;
  std::string stored;
  if (!StoredName(name, &stored, &outcome.failure)) return outcome;
  std::vector<UserRecord> users;
  if (!CurrentList(&users, syncs, &outcome.failure)) return outcome;
  const auto user = Named(users, stored);
  if (user == users.end()) {
    outcome.failure = "no user " + Shown(stored) + " in the user list";
    return outcome;
  }
  const std::string directory = console::TrimRight(stores::MessageDirOf(user->data()));
  users.erase(user);
  Write(users, syncs, &outcome);
  if (outcome.done)
    outcome.report = "removed " + Shown(stored) + "; the message store " + directory + " is kept";
  return outcome;
}

}  // namespace tools
