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

// Makes an empty regular file `name` in `dirFd` that did not exist before.
// Its permissions follow the umask: a stamp is only ever read and replaced
// by a rename (which needs the directory's rights, not the file's), so it
// needs no write permission for the group.
// mknodat makes it without opening it (one call instead of open and close);
// where the file system does not make regular files that way, an exclusive
// create does.
int MakeEmptyFile(int dirFd, const std::string& name) {
  int result;
  do {
    result = ::mknodat(dirFd, name.c_str(), S_IFREG | 0664, 0);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return 0;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return -1;
  int fd;
  do {
    fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  ::close(fd);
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

// The modification time of `name` in `dirFd` (not following a link);
// false when it cannot be read.
bool ModificationTimeAt(int dirFd, const std::string& name, timespec* when) {
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  *when = st.st_mtim;
  return true;
}

bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

}  // namespace

timespec NextStampTime(const timespec& previous, const timespec& now, bool wholeSeconds) {
  if (Later(now, previous) && (!wholeSeconds || now.tv_sec > previous.tv_sec)) return now;
  timespec next = previous;
  if (wholeSeconds || next.tv_nsec >= 999999999) {
    next.tv_sec += 1;
    next.tv_nsec = 0;
  } else {
    next.tv_nsec += 1;
  }
  return next;
}

DosCode StampTimeAfterAt(int dirFd, const std::string& name, const std::string& previous) {
  timespec before {};
  // No previous stamp: any time is new.
  if (!ModificationTimeAt(dirFd, previous, &before)) return dos::kOk;
  timespec now {};
  if (!ModificationTimeAt(dirFd, name, &now)) return CodeOf(errno);
  if (Later(now, before)) return dos::kOk;  // the common case: no call more
  // The new file is not later than the stamp it replaces (a clock stepped
  // back, several renewals within the file system's grain): its time is
  // set just past the old one's; where the file system keeps whole seconds
  // only, to the next second.
  for (const bool wholeSeconds : {false, true}) {
    const timespec next = NextStampTime(before, now, wholeSeconds);
    const timespec times[2] = {next, next};
    if (::utimensat(dirFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return CodeOf(errno);
    timespec stored {};
    if (!ModificationTimeAt(dirFd, name, &stored)) return CodeOf(errno);
    if (Later(stored, before)) return dos::kOk;
  }
  return dos::kAccessDenied;  // the file system keeps no later time
}

DosCode StampTimeAfter(const std::string& path, const std::string& previous) {
  const FileAt at = LocateFile(path);
  const FileAt before = LocateFile(previous);
  if (at.dirFd != before.dirFd) return dos::kPathNotFound;  // a stamp's files share its directory
  return StampTimeAfterAt(at.dirFd, at.name, before.name);
}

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
  std::string temporary;
  int made = -1;
  for (int attempt = 0; attempt < 4 && made != 0; ++attempt) {
    temporary = dirName + TemporaryName(at.name);
    made = MakeEmptyFile(at.dirFd, temporary);
    if (made != 0 && errno != EEXIST) return CodeOf(errno);
  }
  if (made != 0) return CodeOf(errno);
  ShareNewEntryAt(at.dirFd, temporary);
  // Newer than the stamp it replaces, whatever the clock and the file
  // system's grain: a stamp value never comes back.
  const DosCode newer = StampTimeAfterAt(at.dirFd, temporary, target);
  if (newer != dos::kOk) {
    ::unlinkat(at.dirFd, temporary.c_str(), 0);
    return newer;
  }
  // renameat replaces whatever the stamp's name is, a planted symbolic link
  // included, and never follows it. The new file has an inode of its own
  // while the old stamp still exists, so every write is a change to its
  // readers, also within one second on file systems with whole-second times.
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

bool StampTimeIsNewer(const FileTime& renewed, const FileTime& previous) {
  if (!renewed.known || !previous.known) return false;
  return Later(timespec{static_cast<time_t>(renewed.seconds), static_cast<long>(renewed.nanoseconds)},
               timespec{static_cast<time_t>(previous.seconds), static_cast<long>(previous.nanoseconds)});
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
