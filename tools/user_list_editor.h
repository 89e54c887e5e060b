// Changes of one user in an existing user list: add, rename, remove. The
// other users keep their records (letter, name, message directory and the
// reserved bytes as they are), their order and their stores; the list is
// rewritten all or nothing (tools/user_list_writer.h). A removed user's
// message store is put aside (renamed "D.removed", kept for the
// administrator), and a user added finds a new store, so that no later
// user of its letter reads an earlier one's messages.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tools {

struct EditOutcome {
  bool done = false;
  std::string failure;                // why not; the list is unchanged
  std::string report;                 // what was done, for the user
  std::vector<std::string> problems;  // a store that could not be made
};

// Names are code page 437 text as typed (cut to nothing: longer than 16
// characters is a failure); they are compared in their stored form (upper
// case, blank-filled). Run in the list's directory with the keyed-file
// engine started; the list and a new store follow `syncs`, the network's
// sync setting.

// Adds a user under `letter` (A..H), or under the first letter that no
// user has when `letter` is 0, with a new store: anything the letter's
// directory holds is put aside first (SetStoreAside, told in the report).
// Each through `files` (the network's, a test's).
EditOutcome AddUser(const std::string& name, char letter, bool syncs, platform::FileSystem& files = platform::FileSystem::Posix());
EditOutcome RenameUser(const std::string& oldName, const std::string& newName, bool syncs,
                       platform::FileSystem& files = platform::FileSystem::Posix());
EditOutcome RemoveUser(const std::string& name, bool syncs, platform::FileSystem& files = platform::FileSystem::Posix());

// A store put aside: its directory renamed "<dir>.removed", or with a
// number where that name is taken ("<dir>.removed.1").
inline constexpr char kSetAsideSuffix[] = ".removed";
std::string SetAsideName(const std::string& directory, int attempt);
bool IsSetAsideName(const std::string& name);
// Renames the store directory `directory` to the first free set-aside
// name (in `aside`) through `files`; kOk or the code of the failure. With
// `syncs` the new name is synced; a failed sync is told in `problem` (the
// rename made).
platform::DosCode SetStoreAside(const std::string& directory, bool syncs, std::string* aside, std::string* problem,
                                platform::FileSystem& files = platform::FileSystem::Posix());

}  // namespace tools
