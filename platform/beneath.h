// Directories named by stored fields, resolved beneath a base directory.
//
// A user's message directory is the user directory joined with a field of
// the shared user list. Since that list and the user directory are writable
// by everyone on the network, the field is untrusted: one that is absolute,
// or that climbs out of the base with "..", directly or through a symbolic
// link, must not name a directory elsewhere. The resolution uses
// openat2(RESOLVE_BENEATH); where the kernel lacks it (or a filter refuses
// it) a walk component by component with O_NOFOLLOW is used instead, which
// refuses every symbolic link and every "..".
//
// A check alone leaves a window: a directory that is swapped for a symbolic
// link after the check and before the files in it are opened would redirect
// those opens. DirectoryHandle closes it: the directory is resolved once and
// held open, and while the handle lives every file of the platform layer
// whose name lies directly in that directory (Name() + "/" + file) is opened,
// created and renamed relative to the held descriptor (openat, renameat),
// whatever the path names by now.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/file_system.h"
#include "platform/file_system_traits.h"

namespace platform {

// True when `relative` (components joined with "/"; empty means the base
// itself) names an existing directory that lies beneath `base`. False for
// an absolute name, a name that leaves the base, a missing directory or one
// that is not a directory.
bool IsDirectoryBeneath(const std::string& base, const std::string& relative);

// The walk used where openat2 is missing, on its own (for tests): refuses
// every symbolic link and every "..", even one that would stay inside.
bool IsDirectoryBeneathByWalk(const std::string& base, const std::string& relative);

// A directory resolved beneath a base (the rules of IsDirectoryBeneath) and
// held open while the handle lives.
class DirectoryHandle {
 public:
  // The handle of `relative` beneath `base`; nullptr where IsDirectoryBeneath
  // would say false.
  static std::unique_ptr<DirectoryHandle> OpenBeneath(const std::string& base, const std::string& relative);
  // A directory named by the user (a command-line argument, the menu
  // directory), resolved once and held from then on; nullptr when `path` is
  // not a directory.
  static std::unique_ptr<DirectoryHandle> Hold(const std::string& path);
  ~DirectoryHandle();
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  // The directory's path as the user knows it (base + "/" + relative). The
  // names of its files (Name() + "/" + file) are opened through the held
  // descriptor: only the file's own last component is looked up afresh, so
  // the opens that refuse a symbolic link there go on refusing it.
  const std::string& Name() const { return name_; }
  // Always true: files named through Name() go through the descriptor.
  bool Pinned() const { return true; }
  // The same path, for callers that name the directory to the user.
  const std::string& Path() const { return name_; }
  // The traits of the directory's file system, read once when it was held.
  const FileSystemTraits& Traits() const { return traits_; }

  // The files directly in the directory, named by their last component and
  // reached through the held descriptor only: whatever the directory's path
  // names by now, nothing is made, written or removed elsewhere. A symbolic
  // link is never followed; nothing blocks (a FIFO opens and is refused);
  // what is opened must be a regular file, and for writing one with a
  // single link (checked_open.h; the reason of a refusal is kept for
  // LastOpenRefusal). Exact names only: no case-blind match.
  DosCode OpenForReadAt(const std::string& name, std::unique_ptr<File>* file) const;
  DosCode OpenForWriteAt(const std::string& name, std::unique_ptr<File>* file) const;
  // What a new file's permission bits are: shared with the network's group
  // (shared_mode.h), or writable by its owner alone (a user's own files).
  enum class NewFile { kShared, kPrivate };
  // A new file (O_EXCL: an existing name, a symbolic link too, is
  // kFileExists).
  DosCode CreateNewAt(const std::string& name, NewFile bits, std::unique_ptr<File>* file) const;
  // `from` in the place of `to` in one step (checked_open.h's ReplaceAt).
  DosCode ReplaceAt(const std::string& from, const std::string& to) const;
  // Removes the name itself (a symbolic link too, never what it leads to).
  DosCode RemoveAt(const std::string& name) const;
  // Gives `name` a new name in the directory that no entry has yet
  // (link + unlink, so that nothing is replaced).
  DosCode RenameNewAt(const std::string& name, const std::string& newName) const;
  // Why the directory, or its entry `name` when given, may not be trusted as
  // one account's own: another account owns it, the group or others may
  // write it, or (an entry) it is a symbolic link. ""
  // when it is the running account's (or root's) and only that account may
  // write it,
  // and for an entry that is not there (its case-blind match is judged) or
  // is no regular file (its open refuses it and tells what it is).
  std::string NotPrivateBecause(const std::string& name = std::string()) const;
  // Takes write permission from the group and others: of the directory, or
  // of its regular file `name`.
  DosCode MakePrivate(const std::string& name = std::string()) const;

 private:
  DirectoryHandle(int fd, std::string name);

  int fd_;
  std::string name_;
  FileSystemTraits traits_;
};

// The directory of the file `path` (everything up to its last "/") held
// for the time of a change, so that the change's files, lock, journal and
// stamp are all reached through one descriptor; nullptr when `path` has no
// directory part (the current directory is held by the process already),
// when that directory is held already, or when it cannot be opened.
std::unique_ptr<DirectoryHandle> HoldDirectoryOf(const std::string& path);

// Gives the file `from` the name `to`, which must be new (kFileExists when
// anything has it), through the held directory both lie in.
DosCode RenameToNewName(const std::string& from, const std::string& to);

// Where the platform layer opens a file name: in a held directory (the
// name's directory part is the Name() of a live DirectoryHandle; `name` is
// then the last component) or, for any other name, relative to the current
// directory (dirFd is AT_FDCWD and `name` the path as given). `traits`:
// those the held directory's handle read (valid while it holds dirFd), so
// that a file opened in it asks its file system nothing again; nullptr for
// a name relative to the current directory.
struct FileAt {
  int dirFd;
  std::string name;
  const FileSystemTraits* traits = nullptr;
};
FileAt LocateFile(const std::string& path);
// The traits of the directory `directory` that the file at `at` lies in:
// those its held directory carries, else TraitsOf(at.dirFd, directory,
// device).
FileSystemTraits TraitsOfDirectoryAt(const FileAt& at, const std::string& directory, std::uint64_t device = 0);

// An entry of the file's directory whose name equals the last component of
// `at.name` without regard to case (DOS names), as a FileAt; false when there
// is none.
bool FindCaseBlindAt(const FileAt& at, FileAt* found);

// The name a user knows a file by. Names through a held directory are
// already its path, so it is returned as it is (kept for the error report).
std::string ReadableFileName(const std::string& name);

}  // namespace platform
