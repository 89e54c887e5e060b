#include "platform/stamp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/lock_file.h"
#include "platform/shared_mode.h"

namespace platform {

namespace {

std::string TemporaryNameBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return dir + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
         std::to_string(now.tv_nsec) + ".tmp";
}

DosCode CodeOf(int error) { return error == ELOOP ? dos::kAccessDenied : DosCodeFromErrno(error); }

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
  const std::string target = ExistingSpelling(path);
  const std::string temporary = TemporaryNameBeside(target);
  int fd;
  do {
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return CodeOf(errno);
  ShareNewFile(fd, ParentDirectoryOf(target));
  ::close(fd);
  // rename replaces whatever the stamp's name is, a planted symbolic link
  // included, and never follows it.
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return CodeOf(error);
  }
  return dos::kOk;
}

DosCode ReadStampFile(const std::string& path, StampIdentity* identity) {
  if (path.empty()) return dos::kFileNotFound;
  const std::string name = ExistingSpelling(path);
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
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
  const std::string name = ExistingSpelling(path);
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EEXIST ? dos::kOk : CodeOf(errno);
  ShareNewFile(fd, ParentDirectoryOf(name));
  ::close(fd);
  return dos::kOk;
}

}  // namespace platform
