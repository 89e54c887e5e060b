#include "platform/lock_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/beneath.h"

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
// A directory is refused by the open itself (EISDIR). Nothing is ever read
// from or written into a lock file, and O_NONBLOCK keeps the open of a
// planted FIFO from waiting, so no other look at the file is needed: the
// lock on whatever the name holds excludes the other holders all the same.
int OpenPlain(const FileAt& at, int flags, DosCode* code) {
  int fd;
  do {
    fd = ::openat(at.dirFd, at.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0664);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    *code = error == ELOOP ? dos::kAccessDenied : DosCodeFromErrno(error);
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
// case-blind match, else a new one made readable and writable by the group.
int OpenLockFile(const std::string& path, DosCode* code) {
  const FileAt at = LocateFile(path);
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = OpenPlain(at, O_RDWR, code);
    if (fd >= 0 || errno != ENOENT) return fd;
    FileAt other{};
    if (FindCaseBlindAt(at, &other)) return OpenPlain(other, O_RDWR, code);
    fd = OpenPlain(at, O_RDWR | O_CREAT | O_EXCL, code);
    if (fd >= 0) {
      // Files of a network are shared by its group whatever the umask says.
      ::fchmod(fd, 0664);
      return fd;
    }
    if (errno != EEXIST) return -1;  // made meanwhile by another: open that
  }
  return -1;
}

}  // namespace

HeldLockFile::~HeldLockFile() {
  if (fd_ >= 0) ::close(fd_);
}

DosCode TryLockFile(const std::string& path, std::unique_ptr<HeldLockFile>* held) {
  held->reset();
  if (path.empty()) return dos::kPathNotFound;
  DosCode code = dos::kOk;
  const int fd = OpenLockFile(path, &code);
  if (fd < 0) return code;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file
  int result;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(fd);
    // EAGAIN/EACCES: held by another open file description.
    return (error == EAGAIN || error == EACCES) ? kLockHeld : DosCodeFromErrno(error);
  }
  *held = std::make_unique<HeldLockFile>(fd);
  return dos::kOk;
}

DosCode TouchLockFile(const std::string& path) {
  if (path.empty()) return dos::kPathNotFound;
  DosCode code = dos::kOk;
  const int fd = OpenLockFile(path, &code);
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
