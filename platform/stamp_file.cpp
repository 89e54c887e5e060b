#include "platform/stamp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/beneath.h"
#include "platform/shared_mode.h"

namespace platform {

namespace {

// A name for the next stamp's new file, unique on the network: hidden, in
// the stamp's directory, made of a token drawn once per process (its
// process number and the time of its first stamp) and a counter, so that
// no system call is spent on it per write.
std::string TemporaryName(const std::string& base) {
  static const std::string token = [] {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::to_string(::getpid()) + "." + std::to_string(now.tv_sec) + std::to_string(now.tv_nsec);
  }();
  static std::atomic<unsigned> counter{0};
  return "." + base + "." + token + "." + std::to_string(counter++) + ".tmp";
}

// Makes a regular file `name` in `dirFd` that did not exist before, of
// `length` bytes that hold nothing (no data written). Its permissions
// follow the umask.
int MakeFileOfLength(int dirFd, const std::string& name, std::uint64_t length) {
  int fd;
  do {
    fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  int result;
  do {
    result = ::ftruncate(fd, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  const int error = errno;
  ::close(fd);
  if (result != 0) {
    ::unlinkat(dirFd, name.c_str(), 0);
    errno = error;
    return -1;
  }
  return 0;
}

DosCode CodeOf(int error) { return DosCodeFromErrno(error); }  // ELOOP (a symbolic link): access denied

// The stamp as it is spelt on the disk: the exact name, else a case-blind
// match (stamps from DOS networks come in upper case).
int OpenStampForReading(const std::string& path) {
  const FileAt at = LocateFile(path);
  int fd;
  do {
    fd = ::openat(at.dirFd, at.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 || errno != ENOENT) return fd;
  FileAt other{};
  if (!FindCaseBlindAt(at, &other)) {
    errno = ENOENT;
    return -1;
  }
  do {
    fd = ::openat(other.dirFd, other.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::uint32_t DosDateTimeOf(std::int64_t secondsSinceEpoch) {
  const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local {};
  if (::localtime_r(&t, &local) == nullptr || local.tm_year < 80) {
    return (((0u << 9) | (1u << 5) | 1u) << 16);  // 1980-01-01 00:00:00
  }
  const unsigned year = static_cast<unsigned>(local.tm_year - 80) & 0x7F;
  const unsigned date = (year << 9) | (static_cast<unsigned>(local.tm_mon + 1) << 5) |
                        static_cast<unsigned>(local.tm_mday);
  const unsigned time = (static_cast<unsigned>(local.tm_hour) << 11) | (static_cast<unsigned>(local.tm_min) << 5) |
                        (static_cast<unsigned>(local.tm_sec) / 2);
  return (date << 16) | (time & 0xFFFF);
}

DosCode ReplaceStampFile(const std::string& path) {
  if (path.empty()) return dos::kPathNotFound;
  // The stamp's directory and name; the new file is made beside it, in the
  // held directory when the name lies in one. The stamp is always written
  // under the spelling given: readers open that spelling first.
  FileAt at = LocateFile(path);
  std::string dirName;
  if (at.dirFd == AT_FDCWD) {
    const auto slash = at.name.rfind('/');
    if (slash != std::string::npos) {
      dirName = at.name.substr(0, slash + 1);
      at.name.erase(0, slash + 1);
    }
  }
  if (at.name.empty()) return dos::kPathNotFound;
  const std::string target = dirName + at.name;
  // One more than the old stamp's length: a stamp value never comes back,
  // whatever the clock's grain and the inode numbers.
  struct stat old {};
  const bool hadOne = ::fstatat(at.dirFd, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  const std::uint64_t length = hadOne ? static_cast<std::uint64_t>(old.st_size) + 1 : 1;
  std::string temporary;
  int made = -1;
  for (int attempt = 0; attempt < 4 && made != 0; ++attempt) {
    temporary = dirName + TemporaryName(at.name);
    made = MakeFileOfLength(at.dirFd, temporary, length);
    if (made != 0 && errno != EEXIST) return CodeOf(errno);
  }
  if (made != 0) return CodeOf(errno);
  ShareNewEntryAt(at.dirFd, temporary);
  // renameat replaces whatever the stamp's name is, a planted symbolic link
  // included, and never follows it.
  if (::renameat(at.dirFd, temporary.c_str(), at.dirFd, target.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(at.dirFd, temporary.c_str(), 0);
    return CodeOf(error);
  }
  return dos::kOk;
}

DosCode CheckStampReplaceable(const std::string& path) {
  FileTime stampTime;
  return CheckStampReplaceable(path, &stampTime, nullptr);
}

DosCode CheckStampReplaceable(const std::string& path, FileTime* stampTime, const unsigned* caller) {
  *stampTime = FileTime{};
  if (path.empty()) return dos::kPathNotFound;
  const FileAt at = LocateFile(path);
  struct stat stamp {};
  if (::fstatat(at.dirFd, at.name.c_str(), &stamp, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? dos::kOk : CodeOf(errno);
  }
  // rename(2) never puts a file in a directory's place.
  if (S_ISDIR(stamp.st_mode)) return CodeOf(EISDIR);
  *stampTime = FileTime{true, static_cast<std::int64_t>(stamp.st_mtim.tv_sec),
                        static_cast<std::int64_t>(stamp.st_mtim.tv_nsec)};
  // The caller's own stamp may always be replaced (the common case: one
  // call, no look at the directory).
  const uid_t me = caller != nullptr ? static_cast<uid_t>(*caller) : ::geteuid();
  if (stamp.st_uid == me) return dos::kOk;
  struct stat dir {};
  const int dirOk = at.dirFd == AT_FDCWD ? ::stat(ParentDirectoryOf(at.name).c_str(), &dir) : ::fstat(at.dirFd, &dir);
  if (dirOk != 0) return CodeOf(errno);
  // In a sticky directory a name may be replaced only by the owner of the
  // file or of the directory (or a process that may act as any owner,
  // which root is taken for).
  if ((dir.st_mode & S_ISVTX) != 0 && me != 0 && dir.st_uid != me) return CodeOf(EPERM);
  return dos::kOk;
}

DosCode ReadStampFile(const std::string& path, StampIdentity* identity) {
  if (path.empty()) return dos::kFileNotFound;
  const int fd = OpenStampForReading(path);
  if (fd < 0) return CodeOf(errno);
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0;
  const int error = errno;
  ::close(fd);
  if (!ok) return CodeOf(error);
  if (!S_ISREG(st.st_mode)) return dos::kAccessDenied;
  identity->inode = static_cast<std::uint64_t>(st.st_ino);
  identity->seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  identity->nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  identity->size = static_cast<std::uint64_t>(st.st_size);
  identity->dosDateTime = DosDateTimeOf(identity->seconds);
  return dos::kOk;
}

DosCode CreateStampFile(const std::string& path) {
  if (path.empty()) return dos::kPathNotFound;
  // The desk names its stamps exactly (writers renew that spelling), so a
  // stamp of another spelling is not looked for: it would never change.
  const FileAt at = LocateFile(path);
  int fd;
  do {
    fd = ::openat(at.dirFd, at.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EEXIST ? dos::kOk : CodeOf(errno);
  ShareNewFileAt(fd, at.dirFd, at.name);
  ::close(fd);
  return dos::kOk;
}

}  // namespace platform
