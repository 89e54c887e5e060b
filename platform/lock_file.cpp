#include "platform/lock_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
// blocking on a FIFO; anything but a plain file is refused.
int OpenPlain(const std::string& path, int flags, DosCode* code) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *code = errno == ELOOP ? dos::kAccessDenied : DosCodeFromErrno(errno);
    if (errno == ENOENT) {
      struct stat st {};
      if (::stat(DirectoryPart(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) *code = dos::kPathNotFound;
    }
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *code = dos::kAccessDenied;
    return -1;
  }
  *code = dos::kOk;
  return fd;
}

// Opens the lock file, creating it (see shared_mode.h) when it is missing.
int OpenLockFile(const std::string& path, DosCode* code) {
  const std::string name = ExistingSpelling(path);
  int fd = OpenPlain(name, O_RDWR | O_CREAT | O_EXCL, code);
  if (fd >= 0) {
    ShareNewFile(fd, DirectoryPart(name));
    return fd;
  }
  return OpenPlain(name, O_RDWR, code);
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
