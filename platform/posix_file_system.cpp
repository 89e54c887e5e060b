#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/beneath.h"
#include "platform/checked_open.h"
#include "platform/file_system.h"
#include "platform/file_system_traits.h"
#include "platform/read_only_map.h"
#include "platform/shared_mode.h"
#include "platform/stamp_file.h"

namespace platform {

namespace {

// The errno that DosCodeFromErrno turned into a code last, and that code.
struct NotedErrno {
  int error = 0;
  DosCode code = dos::kOk;
};
thread_local NotedErrno noted;

DosCode CodeOfErrno(int error, ErrnoContext context);

}  // namespace

DosCode DosCodeFromErrno(int error, ErrnoContext context) {
  const DosCode code = CodeOfErrno(error, context);
  if (error != 0) noted = NotedErrno{error, code};
  return code;
}

std::string ErrnoTextOf(DosCode code) {
  if (code == dos::kOk || noted.error == 0 || noted.code != code) return "";
  // ELOOP is how an open that never follows a link refuses one.
  if (noted.error == ELOOP) return "a symbolic link, which is never followed here";
  return std::strerror(noted.error);
}

void ForgetNotedErrno() { noted = NotedErrno{}; }

namespace {

DosCode CodeOfErrno(int error, ErrnoContext context) {
  switch (error) {
    case 0: return dos::kOk;
    case EIO: return context == ErrnoContext::kWrite ? dos::kDiskWriteError : dos::kDiskReadError;
    case EEXIST: return dos::kFileExists;
    case ENOENT: return dos::kFileNotFound;
    case ENOTDIR: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case ELOOP:  // a symbolic link where none is followed
    case EROFS:
    case EISDIR:
    case ETXTBSY: return dos::kAccessDenied;
    case EBADF: return dos::kInvalidHandle;
    case ENOMEM: return dos::kOutOfMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos::kDiskWriteError;
    case ENAMETOOLONG: return dos::kPathNotFound;
    default: return dos::kAccessDenied;
  }
}

}  // namespace

namespace {

// The directory of a path is everything up to its last "/".
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool DirectoryExists(const std::string& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A handle or a name that a network client no longer has on its server
// (a cut link, a reconnect, a file replaced on another client).
DosCode StaleOrCode(int error) {
  if (error == ESTALE || error == EBADFD || error == ENOTCONN || error == EBADF || error == EIO) return dos::kLockLost;
  return DosCodeFromErrno(error);
}

// The fence byte (see File::HoldFenceLock): past the lock file's two
// bytes (0 and 1), which a change also holds on the data file through
// another handle, so that the two locks never meet.
constexpr off_t kFenceByte = 2;

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  PosixFile(int fd, const struct stat& seen, bool lateWriteErrors, bool mapsForReading = false)
      : fd_(fd), seenKnown_(true), lateWriteErrors_(lateWriteErrors), mapsForReading_(mapsForReading) {
    seen_.identity.device = static_cast<std::uint64_t>(seen.st_dev);
    seen_.identity.inode = static_cast<std::uint64_t>(seen.st_ino);
    seen_.size = static_cast<std::uint64_t>(seen.st_size);
    seen_.owner = static_cast<unsigned>(seen.st_uid);
  }
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* transferred) override {
    *transferred = 0;
    if (fd_ < 0) return dos::kInvalidHandle;
    ssize_t got;
    do {
      got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return DosCodeFromErrno(errno);
    *transferred = static_cast<std::size_t>(got);
    return dos::kOk;
  }

  DosCode WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
                  std::size_t* transferred) override {
    *transferred = 0;
    if (fd_ < 0) return dos::kInvalidHandle;
    ssize_t put;
    do {
      put = ::pwrite(fd_, buffer, size, static_cast<off_t>(offset));
    } while (put < 0 && errno == EINTR);
    // A handle that its server no longer has (a client that came back
    // after its locks were released, on a fencing file system): the lock
    // is lost, and nothing was written.
    if (put < 0 && errno == EBADFD) return dos::kLockLost;
    if (put < 0) return DosCodeFromErrno(errno, ErrnoContext::kWrite);
    *transferred = static_cast<std::size_t>(put);
    return dos::kOk;
  }

  DosCode Size(std::uint64_t* size) override {
    *size = 0;
    if (fd_ < 0) return dos::kInvalidHandle;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return DosCodeFromErrno(errno);
    *size = static_cast<std::uint64_t>(st.st_size);
    return dos::kOk;
  }

  bool SingleLink() override {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 1;
  }

  // Writes go straight to the kernel with pwrite, so other processes on this
  // machine see them at once; on a network file system the close of a
  // duplicate descriptor makes the client write its cache through to the
  // server (close-to-open consistency), as on DOS networks, and reports a
  // write that failed there. A local file system's close reports nothing
  // (its pages are the ones every process reads): no call is needed.
  DosCode Commit() override {
    if (fd_ < 0) return dos::kInvalidHandle;
    if (!lateWriteErrors_) return dos::kOk;
    const int copy = ::dup(fd_);
    if (copy < 0) return DosCodeFromErrno(errno);
    if (::close(copy) != 0) return DosCodeFromErrno(errno, ErrnoContext::kWrite);
    return dos::kOk;
  }

  DosCode Sync() override {
    if (fd_ < 0) return dos::kInvalidHandle;
    int result;
    do {
      result = ::fdatasync(fd_);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? dos::kOk : DosCodeFromErrno(errno, ErrnoContext::kWrite);
  }

  DosCode SyncFileSystem() override {
    if (fd_ < 0) return dos::kInvalidHandle;
    int result;
    do {
      result = ::syncfs(fd_);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? dos::kOk : DosCodeFromErrno(errno, ErrnoContext::kWrite);
  }

  DosCode Truncate(std::uint64_t length) override {
    if (fd_ < 0) return dos::kInvalidHandle;
    int result;
    do {
      result = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    return result == 0 ? dos::kOk : DosCodeFromErrno(errno, ErrnoContext::kWrite);
  }

  DosCode Identity(FileIdentity* identity) override {
    if (fd_ < 0) return dos::kInvalidHandle;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return StaleOrCode(errno);
    identity->device = static_cast<std::uint64_t>(st.st_dev);
    identity->inode = static_cast<std::uint64_t>(st.st_ino);
    return dos::kOk;
  }

  DosCode HoldFenceLock() override {
    if (fd_ < 0) return dos::kInvalidHandle;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kFenceByte;
    lock.l_len = 1;
    int result;
    do {
      result = ::fcntl(fd_, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return dos::kOk;
    if (errno == EAGAIN || errno == EACCES) return dos::kLockLost;
    return StaleOrCode(errno);
  }

  bool SeenAtOpen(OpenedFile* seen) override {
    if (!seenKnown_) return false;
    *seen = seen_;
    return true;
  }

  DosCode OwnerOf(FileOwner* owner) override {
    if (fd_ < 0) return dos::kInvalidHandle;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return DosCodeFromErrno(errno);
    owner->uid = static_cast<unsigned>(st.st_uid);
    owner->gid = static_cast<unsigned>(st.st_gid);
    owner->mode = static_cast<unsigned>(st.st_mode) & 07777;
    return dos::kOk;
  }

  DosCode GiveTo(const FileOwner& owner) override {
    if (fd_ < 0) return dos::kInvalidHandle;
    if (::fchown(fd_, static_cast<uid_t>(owner.uid), static_cast<gid_t>(owner.gid)) != 0)
      return DosCodeFromErrno(errno);
    if (::fchmod(fd_, static_cast<mode_t>(owner.mode & 07777)) != 0) return DosCodeFromErrno(errno);
    return dos::kOk;
  }

  // The length the open saw stands for the length now while the reader
  // holds the file's lock; without it the file is asked.
  std::unique_ptr<ReadOnlyMap> MapForReading() override {
    if (!mapsForReading_) return nullptr;
    std::uint64_t size = seen_.size;
    if (!seenKnown_ && Size(&size) != dos::kOk) return nullptr;
    if (size < kSmallestMappedFile) return nullptr;
    return ReadOnlyMap::Of(fd_, size);
  }

  DosCode Close() override {
    if (fd_ < 0) return dos::kFileNotOpen;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return DosCodeFromErrno(errno, ErrnoContext::kWrite);
    return dos::kOk;
  }

 private:
  int fd_;
  bool seenKnown_ = false;
  OpenedFile seen_;
  // A file whose descriptor was made without its directory known is taken
  // for one on a network file system.
  bool lateWriteErrors_ = true;
  // Its file system has one page cache for every writer (a local disk).
  bool mapsForReading_ = false;
};

// The file opened as `fd` in `path`'s directory (held as `at.dirFd`, or
// named), where its open saw it as `seen`: whether a close may report a
// late write error, and whether it may be mapped for reading, as its file
// system's traits say.
std::unique_ptr<File> OpenedPosixFile(int fd, const FileAt& at, const std::string& path, const struct stat& seen) {
  const FileSystemTraits traits = TraitsOfDirectoryAt(at, DirectoryOf(path), static_cast<std::uint64_t>(seen.st_dev));
  return std::make_unique<PosixFile>(fd, seen, traits.lateWriteErrors, ReadOnlyMapAllowed(traits));
}

// Opens `path` (through its held directory when it lies in one) with the
// flags given; a symbolic link as the last component is followed only with
// `follow`. What opens must be a regular file, and one with a single link
// when it is opened for writing (checked_open.h); nothing blocks.
DosCode OpenFd(const FileAt& at, int flags, bool follow, int* fd, struct stat* seen) {
  DosCode code = dos::kOk;
  *fd = OpenCheckedAt(at.dirFd, at.name, flags, follow, &code, seen);
  if (*fd >= 0) return dos::kOk;
  const int error = errno;
  if (error == ENOENT && at.dirFd == AT_FDCWD && !DirectoryExists(DirectoryOf(at.name))) return dos::kPathNotFound;
  return code;
}

// An existing file, opened with `access` (O_RDWR or O_RDONLY): the exact
// name first, then a case-blind match.
DosCode OpenExistingFile(const std::string& path, int access, bool follow, std::unique_ptr<File>* file) {
  file->reset();
  if (path.empty()) return dos::kFileNotFound;
  const FileAt at = LocateFile(path);
  int fd = -1;
  struct stat seen {};
  DosCode code = OpenFd(at, access, follow, &fd, &seen);
  if (code == dos::kFileNotFound) {
    FileAt other{};
    if (FindCaseBlindAt(at, &other)) code = OpenFd(other, access, follow, &fd, &seen);
  }
  if (code != dos::kOk) return code;
  *file = OpenedPosixFile(fd, at, path, seen);
  return dos::kOk;
}

// Truncates the file (exact name, else its case-blind match) or creates it
// under the name given.
DosCode CreateTruncateFile(const std::string& path, bool follow, std::unique_ptr<File>* file) {
  file->reset();
  if (path.empty()) return dos::kPathNotFound;
  const FileAt at = LocateFile(path);
  int fd = -1;
  struct stat seen {};
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Opened first and cut only once it is known to be a plain file of one
    // link: O_TRUNC would cut whatever the name leads to before the look.
    DosCode code = OpenFd(at, O_RDWR, follow, &fd, &seen);
    if (code == dos::kFileNotFound) {
      FileAt other{};
      if (FindCaseBlindAt(at, &other)) code = OpenFd(other, O_RDWR, follow, &fd, &seen);
    }
    if (code == dos::kOk) {
      if (::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return DosCodeFromErrno(error, ErrnoContext::kWrite);
      }
      seen.st_size = 0;
      break;
    }
    if (code != dos::kFileNotFound) return code;
    code = OpenFd(at, O_RDWR | O_CREAT | O_EXCL, follow, &fd, &seen);
    if (code == dos::kOk) {
      // A new file follows the umask, and the group of a shared network.
      ShareNewFileAt(fd, static_cast<unsigned>(seen.st_mode), at.dirFd, at.name);
      break;
    }
    // Made by someone else meanwhile: truncate that one (once more).
    if (errno != EEXIST || attempt == 1) return code;
  }
  *file = OpenedPosixFile(fd, at, path, seen);
  return dos::kOk;
}

// The name as given when it exists (a symbolic link too), else its
// case-blind match, else the name as given.
FileAt ExistingSpellingAt(const FileAt& at) {
  FileAt other{};
  if (::faccessat(at.dirFd, at.name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0 && FindCaseBlindAt(at, &other)) return other;
  return at;
}

// A new file (O_EXCL never follows a symbolic link: a link of that name is
// an existing name): shared with the group (shared_mode.h), or `private`:
// writable by its owner alone.
DosCode CreateNewFile(const std::string& path, bool privateFile, std::unique_ptr<File>* file) {
  file->reset();
  if (path.empty()) return dos::kPathNotFound;
  int fd = -1;
  const FileAt at = LocateFile(path);
  struct stat seen {};
  const DosCode code = OpenFd(at, O_RDWR | O_CREAT | O_EXCL, false, &fd, &seen);
  if (code != dos::kOk) return code;
  if (privateFile) {
    if ((seen.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      (void)::fchmod(fd, seen.st_mode & 07777 & ~static_cast<unsigned>(S_IWGRP | S_IWOTH));
  } else {
    ShareNewFileAt(fd, static_cast<unsigned>(seen.st_mode), at.dirFd, at.name);
  }
  *file = OpenedPosixFile(fd, at, path, seen);
  return dos::kOk;
}

// The status of a plain file of exactly the name `path` (fstatat through
// the held directory, never following a link): false for anything else.
bool PlainFileStatus(const std::string& path, struct stat* st) {
  if (path.empty()) return false;
  const FileAt at = LocateFile(path);
  int result;
  do {
    result = ::fstatat(at.dirFd, at.name.c_str(), st, AT_SYMLINK_NOFOLLOW);
  } while (result != 0 && errno == EINTR);
  return result == 0 && S_ISREG(st->st_mode);
}

class PosixFileSystem final : public FileSystem {
 public:
  DosCode OpenExisting(const std::string& path, std::unique_ptr<File>* file) override {
    return OpenExistingFile(path, O_RDWR, false, file);
  }
  DosCode OpenExistingReadOnly(const std::string& path, std::unique_ptr<File>* file) override {
    return OpenExistingFile(path, O_RDONLY, false, file);
  }
  DosCode CreateTruncate(const std::string& path, std::unique_ptr<File>* file) override {
    return CreateTruncateFile(path, false, file);
  }

  // Through the held directory when the names lie in one (replace_at.h).
  DosCode Replace(const std::string& from, const std::string& to) override {
    if (from.empty() || to.empty()) return dos::kPathNotFound;
    return ReplaceAt(ExistingSpellingAt(LocateFile(from)), ExistingSpellingAt(LocateFile(to)));
  }

  bool PlainFileHasBytes(const std::string& path) override {
    struct stat st {};
    return PlainFileStatus(path, &st) && st.st_size > 0;
  }

  bool PlainFileIsEmpty(const std::string& path) override {
    struct stat st {};
    return PlainFileStatus(path, &st) && st.st_size == 0;
  }

  bool IsSymbolicLink(const std::string& path) override {
    FileAt at = LocateFile(path);
    FileAt other{};
    struct stat st {};
    if (::fstatat(at.dirFd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && FindCaseBlindAt(at, &other)) at = other;
    return ::fstatat(at.dirFd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
  }

  DosCode ReplaceRefusingLink(const std::string& from, const std::string& to) override {
    if (IsSymbolicLink(to)) return dos::kAccessDenied;
    return Replace(from, to);
  }

  // Through the held directory when the names lie in one; renameat never
  // follows a symbolic link of either name.
  DosCode RenameOver(const std::string& from, const std::string& to) override {
    if (from.empty() || to.empty()) return dos::kPathNotFound;
    const FileAt source = LocateFile(from);
    const FileAt target = LocateFile(to);
    int result;
    do {
      result = ::renameat(source.dirFd, source.name.c_str(), target.dirFd, target.name.c_str());
    } while (result != 0 && errno == EINTR);
    return result == 0 ? dos::kOk : DosCodeFromErrno(errno, ErrnoContext::kWrite);
  }

  // The exact name first (one call), else its case-blind match; through the
  // held directory when the name lies in one. A symbolic link is removed
  // itself, never what it leads to.
  DosCode Remove(const std::string& path) override {
    if (path.empty()) return dos::kFileNotFound;
    const FileAt at = LocateFile(path);
    if (::unlinkat(at.dirFd, at.name.c_str(), 0) == 0) return dos::kOk;
    int error = errno;
    FileAt other{};
    if (error == ENOENT && FindCaseBlindAt(at, &other)) {
      if (::unlinkat(other.dirFd, other.name.c_str(), 0) == 0) return dos::kOk;
      error = errno;
    }
    return DosCodeFromErrno(error, ErrnoContext::kWrite);
  }

  DosCode CreateNew(const std::string& path, std::unique_ptr<File>* file) override {
    return CreateNewFile(path, false, file);
  }

  DosCode CreateNewPrivate(const std::string& path, std::unique_ptr<File>* file) override {
    return CreateNewFile(path, true, file);
  }

  DosCode IdentityOf(const std::string& path, FileIdentity* identity) override {
    FileTime modified;
    return IdentityAndTimeOf(path, identity, &modified);
  }

  DosCode IdentityAndTimeOf(const std::string& path, FileIdentity* identity, FileTime* modified) override {
    *modified = FileTime{};
    if (path.empty()) return dos::kFileNotFound;
    const FileAt at = LocateFile(path);
    struct stat st {};
    if (::fstatat(at.dirFd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return StaleOrCode(errno);
    identity->device = static_cast<std::uint64_t>(st.st_dev);
    identity->inode = static_cast<std::uint64_t>(st.st_ino);
    *modified = FileTime{true, static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
    return dos::kOk;
  }


  // The held directory itself when the name lies in one.
  DosCode SyncDirectoryOf(const std::string& path) override {
    const FileAt at = LocateFile(path);
    int fd = at.dirFd == AT_FDCWD ? ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                  : ::fcntl(at.dirFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return DosCodeFromErrno(errno);
    int result;
    do {
      result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    return result == 0 ? dos::kOk : DosCodeFromErrno(error, ErrnoContext::kWrite);
  }
};

}  // namespace

std::unique_ptr<File> FileOfDescriptor(int fd) { return std::make_unique<PosixFile>(fd); }

std::unique_ptr<File> FileOfDescriptor(int fd, const struct stat& seen, bool lateWriteErrors, bool mapsForReading) {
  return std::make_unique<PosixFile>(fd, seen, lateWriteErrors, mapsForReading);
}

FileSystem& FileSystem::Posix() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace platform
