/*
 * Opens files relative to a directory descriptor and refuses what is not a regular file or, for
 * writing, does not have exactly one link. The check uses fstat on the open descriptor, so the
 * file judged is the file handed back. The reason for a refusal stays in a per-thread text; a
 * successful open does not clear it, so ClearLastOpenRefusal must come first where an old reason
 * would mislead.
 */
#include "platform/checked_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

std::string& Refusal() {
  thread_local std::string text;
  return text;
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a plain file";
}

}  // namespace

std::string OpenFileProblem(int fd, bool forWriting, struct stat* seen) {
  struct stat own {};
  struct stat& st = seen != nullptr ? *seen : own;
  if (::fstat(fd, &st) != 0) return "cannot be examined";
  if (!S_ISREG(st.st_mode)) return std::string("is ") + KindOf(st.st_mode) + ", not a regular file";
  // A count of 0, a file already unlinked, is refused too.
  if (forWriting && st.st_nlink != 1)
    return "has " + std::to_string(st.st_nlink) + " links (a hard link to a file elsewhere)";
  return std::string();
}

int OpenCheckedAt(int dirFd, const std::string& name, int flags, bool follow, DosCode* code, struct stat* seen) {
  const int how = flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
  int fd;
  do {
    fd = ::openat(dirFd, name.c_str(), how, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved because the string work and fstatat below may change errno; it is put back before
    // returning.
    const int error = errno;
    Refusal().clear();
    // A symbolic link where none is followed, or a directory opened for
    // writing: told by what it is.
    if (error == ELOOP) Refusal() = name + " is a symbolic link, which is not followed";
    if (error == EISDIR) Refusal() = name + " is a directory, not a regular file";
    // A socket (or a device without its driver) does not open at all.
    struct stat st {};
    if (error == ENXIO && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      Refusal() = name + " is " + KindOf(st.st_mode) + ", not a regular file";
    *code = DosCodeFromErrno(error);
    errno = error;
    return -1;
  }
  // The access mode is a masked field, not a single bit; O_RDWR counts as writing.
  const bool forWriting = (flags & O_ACCMODE) != O_RDONLY;
  const std::string problem = OpenFileProblem(fd, forWriting, seen);
  if (!problem.empty()) {
    ::close(fd);
    Refusal() = name + " " + problem;
    *code = dos::kAccessDenied;
    // Set after the close, which could overwrite it.
    errno = EACCES;
    return -1;
  }
  *code = dos::kOk;
  return fd;
}

DosCode ReplaceAt(const FileAt& from, const FileAt& to) {
  DosCode code = dos::kOk;
  struct stat seen {};
  const int fd = OpenCheckedAt(from.dirFd, from.name, O_RDONLY, false, &code, &seen);
  if (fd < 0) return code;
  // The file was opened for reading, which skips the link test, so it is made here.
  if (seen.st_nlink != 1) {
    ::close(fd);
    Refusal() = from.name + " has " + std::to_string(seen.st_nlink) + " links (a hard link to a file elsewhere)";
    return dos::kAccessDenied;
  }
  struct stat old {};
  // The old file's bits are applied before the rename, so the new content does not appear under
  // `to` with wider permissions. The mask 07777 drops the file type; with no regular file at `to`,
  // the bits stay as they are.
  if (::fstatat(to.dirFd, to.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
    (void)::fchmod(fd, old.st_mode & 07777);
  ::close(fd);
  int result;
  do {
    result = ::renameat(from.dirFd, from.name.c_str(), to.dirFd, to.name.c_str());
  } while (result != 0 && errno == EINTR);
  return result == 0 ? dos::kOk : DosCodeFromErrno(errno, ErrnoContext::kWrite);
}

const std::string& LastOpenRefusal() { return Refusal(); }
void ClearLastOpenRefusal() { Refusal().clear(); }

}  // namespace platform
