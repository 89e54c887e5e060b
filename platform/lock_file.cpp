#include "platform/lock_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/beneath.h"
#include "platform/checked_open.h"
#include "platform/file_system_traits.h"
#include "platform/shared_mode.h"

namespace platform {

namespace {

std::string DirectoryPart(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opens without following a symbolic link in the last component and without
// blocking on a FIFO, through the held directory when the name lies in one.
// Nothing is ever read from or written into a lock file, and O_NONBLOCK
// keeps the open of a planted FIFO from waiting; what opens must still be a
// regular file (checked_open.h): a directory, a FIFO or a device in its
// place is a lock file that cannot be used, not one that is busy.
int OpenPlain(const FileAt& at, int flags, DosCode* code, struct stat* seen) {
  const int fd = OpenCheckedAt(at.dirFd, at.name, flags, false, code, seen);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && at.dirFd == AT_FDCWD) {
      struct stat st {};
      if (::stat(DirectoryPart(at.name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) *code = dos::kPathNotFound;
    }
    errno = error;
    return -1;
  }
  *code = dos::kOk;
  return fd;
}

// Opens the lock file: the exact name (the usual case: one call), else its
// case-blind match, else a new one (its bits as shared_mode.h settles them).
// `*seen` gets the status its open looked at.
int OpenLockFd(const std::string& path, DosCode* code, struct stat* seen) {
  const FileAt at = LocateFile(path);
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = OpenPlain(at, O_RDWR, code, seen);
    if (fd >= 0 || errno != ENOENT) return fd;
    FileAt other{};
    if (FindCaseBlindAt(at, &other)) return OpenPlain(other, O_RDWR, code, seen);
    fd = OpenPlain(at, O_RDWR | O_CREAT | O_EXCL, code, seen);
    if (fd >= 0) {
      ShareNewFileAt(fd, static_cast<unsigned>(seen->st_mode), at.dirFd, at.name);  // see shared_mode.h
      return fd;
    }
    if (errno != EEXIST) return -1;  // made meanwhile by another: open that
  }
  return -1;
}

constexpr off_t kLockByte = 0;
constexpr off_t kQueueByte = 1;

// One non-blocking lock call on `length` bytes from `start`: 0, or errno.
int SetLock(int fd, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  int result;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// EAGAIN/EACCES: held by another open file description.
DosCode LockCode(int error) {
  if (error == 0) return dos::kOk;
  return (error == EAGAIN || error == EACCES) ? kLockHeld : DosCodeFromErrno(error);
}

}  // namespace

HeldLockFile::~HeldLockFile() {
  if (fd_ >= 0) ::close(fd_);
}

DosCode HeldLockFile::TryLock(LockMode mode) {
  if (mode == LockMode::kShared) {
    // A writer waiting in the queue goes first.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kQueueByte;
    probe.l_len = 1;
    if (::fcntl(fd_, F_OFD_GETLK, &probe) != 0) return DosCodeFromErrno(errno);
    if (probe.l_type != F_UNLCK) return kLockHeld;
    return LockCode(SetLock(fd_, F_RDLCK, kLockByte, 1));
  }
  if (!queued_) {
    // Nobody in the queue and nobody on the lock: both at once.
    const int error = SetLock(fd_, F_WRLCK, kLockByte, 2);
    if (error == 0) {
      (void)SetLock(fd_, F_UNLCK, kQueueByte, 1);
      return dos::kOk;
    }
    if (LockCode(error) != kLockHeld) return LockCode(error);
    const int queue = SetLock(fd_, F_WRLCK, kQueueByte, 1);
    if (queue != 0) return LockCode(queue);  // another writer is first in line
    queued_ = true;
  }
  const int error = SetLock(fd_, F_WRLCK, kLockByte, 1);
  if (error != 0) return LockCode(error);
  (void)SetLock(fd_, F_UNLCK, kQueueByte, 1);  // the next writer may queue
  queued_ = false;
  return dos::kOk;
}

DosCode HeldLockFile::StillHeld(const std::string& path) const {
  if (fd_ < 0) return dos::kLockLost;
  FileIdentity held = opened_;
  if (mayBeLost_) {
    // A stale descriptor (a network client that reconnected) fails here.
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return dos::kLockLost;
    held = FileIdentity{static_cast<std::uint64_t>(now.st_dev), static_cast<std::uint64_t>(now.st_ino)};
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kLockByte;
    probe.l_len = 1;
    // Another open file description's lock on the lock byte conflicts with
    // a write lock; this holder's own never does.
    if (::fcntl(fd_, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK) return dos::kLockLost;
  }
  const FileAt at = LocateFile(path);
  struct stat named {};
  if (::fstatat(at.dirFd, at.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    // A lock file spelt in another case is the one held (DOS names).
    FileAt other{};
    if (errno != ENOENT || !FindCaseBlindAt(at, &other) ||
        ::fstatat(other.dirFd, other.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
      return dos::kLockLost;
  }
  const FileIdentity name{static_cast<std::uint64_t>(named.st_dev), static_cast<std::uint64_t>(named.st_ino)};
  return name == held ? dos::kOk : dos::kLockLost;
}

DosCode OpenLockFile(const std::string& path, std::unique_ptr<HeldLockFile>* held) {
  held->reset();
  if (path.empty()) return dos::kPathNotFound;
  DosCode code = dos::kOk;
  struct stat seen {};
  const int fd = OpenLockFd(path, &code, &seen);
  if (fd < 0) return code;
  const FileAt at = LocateFile(path);
  const bool mayBeLost =
      TraitsOfDirectoryAt(at, DirectoryPart(path), static_cast<std::uint64_t>(seen.st_dev)).lockMayBeLost;
  *held = std::make_unique<HeldLockFile>(
      fd, FileIdentity{static_cast<std::uint64_t>(seen.st_dev), static_cast<std::uint64_t>(seen.st_ino)}, mayBeLost);
  return dos::kOk;
}

DosCode OpenDataFileLock(const std::string& path, std::unique_ptr<HeldLockFile>* held) {
  held->reset();
  if (path.empty()) return dos::kPathNotFound;
  const FileAt at = LocateFile(path);
  DosCode code = dos::kOk;
  struct stat seen {};
  const int fd = OpenPlain(at, O_RDWR, &code, &seen);
  if (fd < 0) return code;
  const bool mayBeLost =
      TraitsOfDirectoryAt(at, DirectoryPart(path), static_cast<std::uint64_t>(seen.st_dev)).lockMayBeLost;
  *held = std::make_unique<HeldLockFile>(
      fd, FileIdentity{static_cast<std::uint64_t>(seen.st_dev), static_cast<std::uint64_t>(seen.st_ino)}, mayBeLost);
  return dos::kOk;
}

DosCode TryLockFile(const std::string& path, std::unique_ptr<HeldLockFile>* held) {
  std::unique_ptr<HeldLockFile> opened;
  const DosCode code = OpenLockFile(path, &opened);
  held->reset();
  if (code != dos::kOk) return code;
  const DosCode locked = opened->TryLock(LockMode::kExclusive);
  if (locked == dos::kOk) *held = std::move(opened);
  return locked;
}

void PauseBetweenAttempts(unsigned microseconds) {
  struct timespec wait {};
  wait.tv_sec = static_cast<time_t>(microseconds / 1000000);
  wait.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

DosCode TouchLockFile(const std::string& path) {
  if (path.empty()) return dos::kPathNotFound;
  DosCode code = dos::kOk;
  struct stat seen {};
  const int fd = OpenLockFd(path, &code, &seen);
  if (fd < 0) return code;
  ::close(fd);
  return dos::kOk;
}

std::string ExistingSpelling(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) == 0) return path;
  const auto slash = path.rfind('/');
  const std::string dir = DirectoryPart(path);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return path;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return path;
  std::string found = path;
  while (const dirent* entry = ::readdir(d)) {
    if (::strcasecmp(entry->d_name, base.c_str()) == 0) {
      found = slash == std::string::npos ? std::string(entry->d_name) : path.substr(0, slash + 1) + entry->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace platform
