// An empty message store for a user: the directory (the user's letter,
// below the user-list directory) with "Message.dat" (record length 224) and
// "Message.nx1" (key length 16, duplicates allowed) in it.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace tools {

enum class StoreSetup {
  kCreated,        // directory and both files made
  kAlreadyThere,   // a store (either file) existed and was left untouched
  kFailed,         // see `problem`
};

// Makes the directory `directory` (group-writable) and an empty store in it,
// unless either store file already exists there (under any spelling of its
// name): a store that exists is never emptied. Runs with the keyed-file
// engine started.
// The store's two files are written under new names and renamed into
// place (synced first with the sync setting), so that a failure or a
// killed program never leaves half a store; a set-up cut short between the
// renames is finished by the next call. With `syncs` (the network's sync
// setting) the store is on the disk when this returns, all but the
// directory's own name: that reaches it with the next sync of the
// directory that holds it, which the user list writer makes before a list
// that names the store is renamed in (user_list_writer.h).
// Through `files` (the network's, a test's), as StoreWorks.
StoreSetup EnsureMessageStore(const std::string& directory, bool syncs, std::string* problem,
                              platform::FileSystem& files = platform::FileSystem::Posix());

// Whether `directory` holds both files of a store (under any spelling).
bool StoreWorks(const std::string& directory, platform::FileSystem& files = platform::FileSystem::Posix());

}  // namespace tools
