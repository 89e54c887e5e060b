// Files as the system's stored formats need them: whole files opened for
// reading and writing, read and written at positions, committed, closed.
//
// Errors are DOS error codes (0 = success), the codes that the system's
// messages and error reports use; errno is mapped to them in one place
// (DosCodeFromErrno). The FileSystem is an interface so that tests can run
// in memory or fail a chosen call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using DosCode = int;

namespace dos {
inline constexpr DosCode kOk = 0;
// A call that this file or file system does not offer.
inline constexpr DosCode kInvalidFunction = 1;
inline constexpr DosCode kFileNotFound = 2;
inline constexpr DosCode kPathNotFound = 3;
inline constexpr DosCode kTooManyOpenFiles = 4;
inline constexpr DosCode kAccessDenied = 5;
inline constexpr DosCode kInvalidHandle = 6;
inline constexpr DosCode kOutOfMemory = 8;
inline constexpr DosCode kFileExists = 80;
inline constexpr DosCode kDiskReadError = 100;
inline constexpr DosCode kDiskWriteError = 101;
inline constexpr DosCode kFileNotOpen = 103;
// A change whose lock or journal is no longer its own (the lock taken over
// after a network cut, a stale handle, the journal replaced): it writes
// nothing more. The DOS "lock violation".
inline constexpr DosCode kLockLost = 33;
}  // namespace dos

// Which file an open file or a name is: device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file's modification time, where it is known.
struct FileTime {
  bool known = false;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
};

// What the open of a file saw of it, from its own look at what opened
// (the look that makes sure it is a regular file): kept, so that no second
// status call asks it again.
// Who owns a file and its permission bits (07777).
struct FileOwner {
  unsigned uid = 0;
  unsigned gid = 0;
  unsigned mode = 0;
  bool operator==(const FileOwner&) const = default;
};

struct OpenedFile {
  FileIdentity identity;
  std::uint64_t size = 0;  // the length when it opened
  unsigned owner = 0;      // the owner's account (uid)
};

// What a failed call was doing, where one errno means different things:
// EIO is the disk read error in a read (and an open or a status query) and
// the disk write error in a write, a sync or a close (which reports the
// write-back of a network client).
enum class ErrnoContext { kRead, kWrite };

// The one place where errno becomes a DOS code. The errno is noted (per
// thread) with the code it gave, for ErrnoTextOf.
DosCode DosCodeFromErrno(int error, ErrnoContext context = ErrnoContext::kRead);

// The operating system's own words for the failure that gave `code` in this
// thread: the text of the errno that DosCodeFromErrno last turned into a
// code, when that code was `code` ("Permission denied", "No space left on
// device", "Read-only file system"), else "" (the code came from no errno,
// or from a test's file system). One DOS code stands for several causes
// (access denied for EACCES, EPERM and EROFS): messages that must name the
// real cause take it from here.
std::string ErrnoTextOf(DosCode code);
// Forgets the errno noted last: a code given afterwards without one finds
// no stale text. Called before a sequence whose failure is to be told.
void ForgetNotedErrno();

class HeldLockFile;
class ReadOnlyMap;
struct StampIdentity;
struct FileSystemTraits;

class File {
 public:
  virtual ~File() = default;
  // One positioned read or write; `transferred` receives the bytes moved
  // (fewer at the end of the file or on a full disk).
  virtual DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* transferred) = 0;
  virtual DosCode WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
                          std::size_t* transferred) = 0;
  virtual DosCode Size(std::uint64_t* size) = 0;
  // Makes the written data and the file's size visible to other
  // workstations without closing the file, and reports what failed in
  // getting them there (a network client's write-back).
  virtual DosCode Commit() = 0;
  virtual DosCode Close() = 0;
  // Makes the written data reach the disk itself (survives a power cut).
  virtual DosCode Sync() { return Commit(); }
  // Makes everything written to this file's file system so far durable
  // (syncfs): on a local disk it commits the file system's journal, and
  // with it the new names in directories this account may not open to
  // sync. kInvalidFunction where the file system cannot tell (a test's
  // memory): nothing was synced.
  virtual DosCode SyncFileSystem() { return dos::kInvalidFunction; }
  // False when the file has a second name (a hard link): such a file is
  // never written into, since the write would change it elsewhere too.
  virtual bool SingleLink() { return true; }
  // Cuts (or extends with zeros) the file to `length` bytes.
  virtual DosCode Truncate(std::uint64_t length) {
    (void)length;
    return dos::kAccessDenied;
  }
  // Which file this is, from the open handle: kOk, or the code of a handle
  // that went stale (a network client that lost its server gives kLockLost).
  // Files that cannot tell give kInvalidFunction: nothing is known.
  virtual DosCode Identity(FileIdentity* identity) {
    (void)identity;
    return dos::kInvalidFunction;
  }
  // What the open saw of the file (true), as it was then: its length stands
  // for the length now only for a holder of the file's lock that has
  // written nothing through it since. Files that made no such look give
  // false.
  virtual bool SeenAtOpen(OpenedFile* seen) {
    (void)seen;
    return false;
  }
  // Holds a shared lock of this very handle on a byte that no other lock
  // of the system uses (the fence byte; shared, so that two handles of one
  // change never refuse each other), for a holder of the file's change
  // lock: a network client cut off from its server, whose locks the
  // server then released, gets this handle refused when it comes back on a
  // file system that does not reopen locked handles (GlusterFS with
  // client.strict-locks), so a late write fails instead of landing in
  // another holder's change. kOk; kLockLost when a write lock is there;
  // kInvalidFunction where the file cannot be locked (nothing is held).
  virtual DosCode HoldFenceLock() { return dos::kInvalidFunction; }
  // The file's owner, group and bits, from the open handle. A file system
  // without owners (a test's memory) gives kInvalidFunction.
  virtual DosCode OwnerOf(FileOwner* owner) {
    (void)owner;
    return dos::kInvalidFunction;
  }
  // Gives the open file to `owner` (owner and group first, then the bits,
  // since a change of owner clears the set-id bits). kAccessDenied where
  // this account may not; kInvalidFunction as for OwnerOf.
  virtual DosCode GiveTo(const FileOwner& owner) {
    (void)owner;
    return dos::kInvalidFunction;
  }
  // A read-only map of the file as long as it is now, for a reader that
  // holds its lock (read_only_map.h); nullptr where the file system's
  // pages may be stale or the file offers none: it is read with ReadAt.
  virtual std::unique_ptr<ReadOnlyMap> MapForReading();
};

// Writes all `size` bytes at `offset`: kOk, the file's own code, or the
// disk write error for a write that moved fewer bytes.
inline DosCode WriteWhole(File& file, std::uint64_t offset, const void* data, std::size_t size) {
  std::size_t put = 0;
  const DosCode code = file.WriteAt(offset, data, size, &put);
  if (code != dos::kOk) return code;
  return put == size ? dos::kOk : dos::kDiskWriteError;
}

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading and writing. Tries the exact name,
  // then a case-blind match of the last component in its directory.
  // Shared directories are writable by everyone on the network, so a
  // symbolic link as the last component is never followed: it is refused
  // with kAccessDenied.
  virtual DosCode OpenExisting(const std::string& path, std::unique_ptr<File>* file) = 0;
  // The same for reading only: for a file that is only read, so that
  // neither write permission is needed nor can its contents or times
  // change. File systems without it open for reading and writing.
  virtual DosCode OpenExistingReadOnly(const std::string& path, std::unique_ptr<File>* file) {
    return OpenExisting(path, file);
  }
  // Creates the file, or truncates it when it exists (spelling as given,
  // unless a case-blind match already exists). A symbolic link as the last
  // component is refused (kAccessDenied), never written through.
  virtual DosCode CreateTruncate(const std::string& path, std::unique_ptr<File>* file) = 0;
  // Puts the file `from` in the place of `to` in one step (replacing it, or
  // its case-blind match), so that readers see the old file or the new one,
  // never a part of either: a rename through the directory held for the
  // names (beneath.h), which follows a symbolic link at neither name;
  // `from` must be a regular file of one link, and takes the permission
  // bits of the regular file it replaces. File systems without it refuse.
  virtual DosCode Replace(const std::string& from, const std::string& to) {
    (void)from;
    (void)to;
    return dos::kAccessDenied;
  }
  // True when a plain file of exactly the name `path` exists and holds at
  // least one byte: no other spelling is looked for and a symbolic link is
  // not followed (for the files the system names itself, such as a
  // journal). The default opens it.
  virtual bool PlainFileHasBytes(const std::string& path) {
    std::unique_ptr<File> file;
    if (OpenExistingReadOnly(path, &file) != dos::kOk || !file) return false;
    std::uint64_t size = 0;
    const bool bytes = file->Size(&size) == dos::kOk && size > 0;
    (void)file->Close();
    return bytes;
  }
  // True when a plain file of exactly the name `path` exists and holds no
  // byte, as PlainFileHasBytes looks (a file this account may not read
  // too: its length is looked up, the file is not opened). The default
  // opens it.
  virtual bool PlainFileIsEmpty(const std::string& path) {
    std::unique_ptr<File> file;
    if (OpenExistingReadOnly(path, &file) != dos::kOk || !file) return false;
    std::uint64_t size = 1;
    const bool empty = file->Size(&size) == dos::kOk && size == 0;
    (void)file->Close();
    return empty;
  }
  // True when `path` (or its case-blind match) is a symbolic link.
  virtual bool IsSymbolicLink(const std::string& path) {
    (void)path;
    return false;
  }
  // Replace for a shared file that must never be written through a link:
  // a symbolic link at `to` is refused (access denied) and stays as it is.
  virtual DosCode ReplaceRefusingLink(const std::string& from, const std::string& to) { return Replace(from, to); }
  // Gives the file `from` the name `to` in one step, replacing whatever `to`
  // is: a file, or a symbolic link, which is replaced itself and never
  // followed. Both names lie in one directory. File systems without it
  // refuse.
  virtual DosCode RenameOver(const std::string& from, const std::string& to) {
    (void)from;
    (void)to;
    return dos::kAccessDenied;
  }
  virtual DosCode Remove(const std::string& path) {
    (void)path;
    return dos::kAccessDenied;
  }
  // Creates a new empty file for reading and writing, readable and writable
  // by the group; kFileExists when the name exists already (a symbolic link
  // too: nothing is made or opened through one).
  virtual DosCode CreateNew(const std::string& path, std::unique_ptr<File>* file) {
    (void)path;
    (void)file;
    return dos::kAccessDenied;
  }
  // CreateNew for a user's own file (the menu file): writable by its owner
  // alone, whatever the umask and the directory's setgid bit. File systems
  // without permission bits create as CreateTruncate does.
  virtual DosCode CreateNewPrivate(const std::string& path, std::unique_ptr<File>* file) {
    return CreateTruncate(path, file);
  }
  // Which file `path` names now (never following a symbolic link): kOk, or
  // the code of the look-up. File systems that cannot tell give
  // kInvalidFunction.
  virtual DosCode IdentityOf(const std::string& path, FileIdentity* identity) {
    (void)path;
    (void)identity;
    return dos::kInvalidFunction;
  }
  // IdentityOf with the file's modification time, in the same call where
  // the file system offers it (else `*modified` is left unknown).
  virtual DosCode IdentityAndTimeOf(const std::string& path, FileIdentity* identity, FileTime* modified) {
    *modified = FileTime{};
    return IdentityOf(path, identity);
  }
  // Makes the directory entries of the file's directory (a new or removed
  // name) reach the disk.
  virtual DosCode SyncDirectoryOf(const std::string& path) {
    (void)path;
    return dos::kOk;
  }

  // The directory side of the seam: what a change and the set-up tools do
  // besides opening and writing files, so that a test's file system sees
  // (and can fail) every call of a change. Where a file system does not
  // say otherwise, each reaches the machine's real directories, as the
  // POSIX file system does.
  //
  // Makes the directory `path` with the bits of shared_mode.h (directories.h
  // MakeSharedDirectory): an existing directory counts as made, anything
  // else at the name is refused (kAccessDenied).
  virtual DosCode MakeDirectory(const std::string& path);
  // Gives the file or directory `from` the name `to`, which must be new
  // (kFileExists when anything has it), following a symbolic link at
  // neither name (beneath.h RenameToNewName): how a directory or a side
  // file is put aside.
  virtual DosCode RenameToNew(const std::string& from, const std::string& to);
  // Opens the lock file `path` unlocked, making it when it is missing
  // (lock_file.h OpenLockFile).
  virtual DosCode OpenLock(const std::string& path, std::unique_ptr<HeldLockFile>* held);
  // Puts a new change stamp in the place of `path` (stamp_file.h
  // ReplaceStampFile).
  virtual DosCode RenewStampFile(const std::string& path);
  // The identity of the change stamp `path` (stamp_status.h StatStampFile).
  virtual DosCode StatStamp(const std::string& path, StampIdentity* identity);
  // The traits of the file system that holds the directory of `path`
  // (file_system_traits.h).
  virtual FileSystemTraits TraitsOfDirectoryOf(const std::string& path);

  // The real files of the machine.
  static FileSystem& Posix();
};

}  // namespace platform
