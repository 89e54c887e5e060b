/*
 * Repeats an open that failed elsewhere to learn its cause, given as strerror text or as a DOS
 * code. Both file functions resolve the spelling, open, look for a directory and close again, so
 * the answer describes the moment of this call, not of the earlier failure. The directory pair
 * relies on O_DIRECTORY to refuse other kinds of file.
 */
#include "platform/open_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/lock_file.h"

namespace platform {

std::string OpenFailureCause(const std::string& path, bool forWriting) {
  if (path.empty()) return std::strerror(ENOENT);
  const std::string name = ExistingSpelling(path);
  // Non-blocking, so that a FIFO in the file's place cannot hold us.
  const int fd = ::open(name.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  // A directory opens without error for reading, so only the file type tells it apart; for
  // writing, open itself fails with EISDIR.
  const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  return directory ? std::strerror(EISDIR) : "";
}

DosCode OpenFailureCode(const std::string& path, bool forWriting) {
  if (path.empty()) return DosCodeFromErrno(ENOENT);
  const std::string name = ExistingSpelling(path);
  const int fd = ::open(name.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // With kRead an EIO becomes a read error, even when forWriting is set.
  if (fd < 0) return DosCodeFromErrno(errno, ErrnoContext::kRead);
  struct stat st {};
  const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  return directory ? DosCodeFromErrno(EISDIR) : dos::kOk;
}

std::string DirectoryFailureCause(const std::string& path) {
  // An empty path stands for the current directory here, whereas the file functions report ENOENT
  // for it.
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "";
}

DosCode DirectoryFailureCode(const std::string& path) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return DosCodeFromErrno(errno);
  ::close(fd);
  return dos::kOk;
}

}  // namespace platform
