// Writing the user list "User.dat" / "User.nx1" all or nothing.
//
// A new list is written into two new files beside the old one
// ("User.dat.new", "User.nx1.new") and put in its place by two renames:
// first the data file, then the index. The first rename is the moment the
// change is made; until then the old list is untouched, and a failure
// removes the new files. A change cut short after it (the program killed
// between the two renames) is finished by the next run of userprep: a
// "User.nx1.new" without a "User.dat.new" beside it is a whole new index
// whose data file is already in place. Every file goes through the
// keyed-file engine's FileSystem; the renames keep the old files'
// permissions. With the sync setting both new files and both their names
// reach the disk before the first rename, and each rename before the next
// step (platform/durable_replace.h), so that a power cut never leaves an
// empty list or half a change; the same sync of the user directory makes
// the names of the store directories made in it before (message stores,
// message_store_setup.h) durable before a list that names them.
#pragma once

#include <string>
#include <vector>

#include "keyfiles/data_file.h"
#include "keyfiles/index_file.h"
#include "platform/file_system.h"
#include "stores/user_record.h"

namespace tools {

inline constexpr char kNewUserDataName[] = "User.dat.new";
inline constexpr char kNewUserIndexName[] = "User.nx1.new";

// Finishes a change of the user list that was cut short after its first
// rename, or removes the new files of one cut short before it. Sets
// `*finished` when a change was finished. False (with the problem) when a
// leftover could not be dealt with.
// `syncs` is the network's sync setting.
bool RecoverUserList(bool syncs, bool* finished, std::string* problem,
                     platform::FileSystem& files = platform::FileSystem::Posix());

// True when a user list (either file) is in the current directory.
bool UserListExists(platform::FileSystem& files = platform::FileSystem::Posix());

// Whether the writer syncs the user directory after its last rename, or
// leaves that to its caller, who renames something else in the same
// directory next and syncs both names at once.
enum class LastSync { kMade, kLeftToCaller };

class UserListWriter {
 public:
  // A writer whose renames and new files follow `syncs`, the network's
  // sync setting, made through `files` (the network's, a test's).
  explicit UserListWriter(bool syncs, LastSync last = LastSync::kMade,
                          platform::FileSystem& files = platform::FileSystem::Posix())
      : files_(files), syncs_(syncs), last_(last) {}
  UserListWriter(const UserListWriter&) = delete;
  UserListWriter& operator=(const UserListWriter&) = delete;
  // A writer that did not commit removes its new files.
  ~UserListWriter();

  // Deals with leftovers (RecoverUserList), then makes the two new files.
  // False with the problem when a leftover cannot be dealt with. When the
  // list cannot be made (either new file cannot be created, or "User.nx1"
  // is there but cannot be written) the program ends through the engine's
  // error report; nothing changed then.
  bool Begin(std::string* problem);
  // Adds one user: its record, then its name as the key (a name that is
  // already there keeps its first record's key only).
  void Add(const stores::UserRecord& record);
  // Closes the new files and checks that they can take the list's place
  // (no symbolic link, no directory there): what can be known before the
  // change. False with the problem (the new files removed, the old list
  // whole).
  bool Prepare(std::string* problem);
  // Prepare, then puts the new files in place of the list. False with
  // the problem when the list could not be replaced: the old list is whole
  // then, unless the problem says that the next run finishes the change.
  bool Commit(std::string* problem);

 private:
  void Abandon();

  keyfiles::DataFile data_;
  keyfiles::IndexFile index_;
  platform::FileSystem& files_;
  bool syncs_;
  LastSync last_;
  bool begun_ = false;
  bool prepared_ = false;
  bool committed_ = false;
};

// The whole list from `records`, in that order, all or nothing.
bool WriteUserList(const std::vector<stores::UserRecord>& records, bool syncs, std::string* problem,
                   LastSync last = LastSync::kMade, platform::FileSystem& files = platform::FileSystem::Posix());

}  // namespace tools
