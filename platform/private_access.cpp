/*
 * Wraps POSIX calls for ownership, permission bits, small files and process state, turning errno
 * into DOS codes where the result is a DosCode. Calls that change or read an existing file first
 * open it, then check and act on that one descriptor, so a name swapped in between cannot redirect
 * the work. Status results pass through one converter into FileFacts. The umask, current
 * directory, environment, signal actions and descriptor table belong to the whole process, so
 * functions that touch them affect every other part of the program.
 */
#include "platform/private_access.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// The mask on the mode drops the file type, which the flags carry instead: a st_mode of 0100640
// becomes isRegular with mode 0640.
void FactsFrom(const struct stat& st, FileFacts* facts) {
  facts->isDirectory = S_ISDIR(st.st_mode);
  facts->isRegular = S_ISREG(st.st_mode);
  facts->isLink = S_ISLNK(st.st_mode);
  facts->isFifo = S_ISFIFO(st.st_mode);
  facts->uid = st.st_uid;
  facts->gid = st.st_gid;
  facts->mode = st.st_mode & 07777;
  facts->links = static_cast<unsigned long>(st.st_nlink);
  facts->size = static_cast<unsigned long long>(st.st_size);
}

// Sole owner of one descriptor, closed on every return path. A negative value is accepted and
// means nothing is held, so the result of a failed open can be wrapped first and tested
// afterwards. Copying is deleted because two owners would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int OpenNoFollow(const std::string& path, int flags) {
  int fd;
  do {
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging before the caller can
    // check the file type; O_NOFOLLOW makes a symbolic link as last component fail.
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens `path` for a change of its owner or bits: a directory, or a
// regular file with one link; -1 with errno otherwise.
int OpenGivable(const std::string& path, bool directory) {
  const int fd = OpenNoFollow(path, O_RDONLY | (directory ? O_DIRECTORY : 0));
  if (fd < 0) return -1;
  struct stat st {};
  const bool fits = ::fstat(fd, &st) == 0 &&
                    (directory ? S_ISDIR(st.st_mode) : (S_ISREG(st.st_mode) && st.st_nlink == 1));
  if (!fits) {
    ::close(fd);
    // Set after the close, which may itself change errno; callers turn this value into their DOS
    // code.
    errno = EACCES;
    return -1;
  }
  return fd;
}

DosCode Give(const std::string& path, bool directory, unsigned uid, unsigned gid, unsigned mode) {
  const Descriptor fd(OpenGivable(path, directory));
  // The code is computed from errno before the destructor of fd runs its close.
  if (fd.get() < 0) return DosCodeFromErrno(errno);
  if (::fchown(fd.get(), uid, gid) != 0) return DosCodeFromErrno(errno);
  // After the owner: a change of owner clears the setgid bit.
  if (::fchmod(fd.get(), mode) != 0) return DosCodeFromErrno(errno);
  return dos::kOk;
}

// Closes every descriptor above standard error: in one call where the
// kernel has close_range, else each one up to the limit.
void CloseDescriptorsFrom3() {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
#endif
  struct rlimit files {};
  // The soft limit is used only when it is known, finite and below 65536; otherwise the loop stops
  // at 65536. With a limit of 1024 it closes 3 to 1023.
  const int highest = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
                              files.rlim_cur < 65536
                          ? static_cast<int>(files.rlim_cur)
                          : 65536;
  for (int fd = 3; fd < highest; ++fd) ::close(fd);
}

}  // namespace

bool FactsOf(const std::string& path, FileFacts* facts) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  FactsFrom(st, facts);
  return true;
}

bool FactsOfHeld(const DirectoryHandle& directory, FileFacts* facts) {
  // The descriptor the handle holds, as the platform layer opens its files.
  const FileAt at = LocateFile(directory.Name() + "/.");
  struct stat st {};
  if (::fstatat(at.dirFd, ".", &st, 0) != 0) return false;
  FactsFrom(st, facts);
  return true;
}

bool FactsInHeld(const DirectoryHandle& directory, const std::string& name, FileFacts* facts) {
  // A slash would let the name reach below or outside the held directory, so only a single
  // component is accepted.
  if (name.empty() || name.find('/') != std::string::npos) return false;
  const FileAt at = LocateFile(directory.Name() + "/" + name);
  struct stat st {};
  if (::fstatat(at.dirFd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  FactsFrom(st, facts);
  return true;
}

DosCode GiveDirectory(const std::string& path, unsigned uid, unsigned gid, unsigned mode) {
  return Give(path, true, uid, gid, mode);
}

DosCode GiveFile(const std::string& path, unsigned uid, unsigned gid, unsigned mode) {
  return Give(path, false, uid, gid, mode);
}

DosCode MakeDirectoryWithMode(const std::string& path, unsigned mode) {
  // mkdir takes the umask off the requested bits: 0770 under a umask of 022 would give 0750. The
  // umask is process-wide, so another thread creating files at this moment would also see 0.
  const mode_t old = ::umask(0);
  const int made = ::mkdir(path.c_str(), static_cast<mode_t>(mode & 07777));
  const int error = errno;
  ::umask(old);
  return made == 0 ? dos::kOk : DosCodeFromErrno(error);
}

DosCode TakePermissions(const std::string& path, unsigned removed) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return DosCodeFromErrno(errno);
  // The lstat only chooses which kind to open. If the entry changes kind in between, the open
  // fails, and the bits are read again from the descriptor below.
  const Descriptor fd(OpenGivable(path, S_ISDIR(st.st_mode)));
  if (fd.get() < 0) return DosCodeFromErrno(errno);
  if (::fstat(fd.get(), &st) != 0) return DosCodeFromErrno(errno);
  // With bits 0664 and removed 0022 this gives 0644. When none of the removed bits is set, fchmod
  // is skipped.
  const unsigned wanted = (st.st_mode & 07777) & ~removed;
  if (wanted != (st.st_mode & 07777) && ::fchmod(fd.get(), wanted) != 0) return DosCodeFromErrno(errno);
  return dos::kOk;
}

unsigned CallingAccount() { return ::getuid(); }
unsigned EffectiveAccount() { return ::geteuid(); }
unsigned EffectiveGroup() { return ::getegid(); }

bool MayGiveTo(const FileOwner& owner) {
  const uid_t self = ::geteuid();
  if (self == 0) return true;
  if (self != static_cast<uid_t>(owner.uid)) return false;
  // The effective group is tested by itself because getgroups need not list it.
  if (::getegid() == static_cast<gid_t>(owner.gid)) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  // If the second getgroups fails, got is -1, the loop does not run and the answer is false.
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<std::size_t>(i)] == static_cast<gid_t>(owner.gid)) return true;
  return false;
}

void StartWithCleanState() {
  ::clearenv();
  ::umask(0);
  // This must come before the higher descriptors are closed. open returns the lowest free number,
  // so going upwards from 0 normally lands on fd itself; dup2 covers the other case.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  CloseDescriptorsFrom3();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

bool EnterDirectory(const std::string& path, FileFacts* facts) {
  const Descriptor fd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  FactsFrom(st, facts);
  // Entering through the same descriptor guarantees that the facts describe the directory entered,
  // even if the path is renamed meanwhile.
  return ::fchdir(fd.get()) == 0;
}

DosCode ReadSmallFile(const std::string& path, std::size_t limit, std::string* text, FileFacts* facts) {
  text->clear();
  const Descriptor fd(OpenNoFollow(path, O_RDONLY));
  if (fd.get() < 0) return DosCodeFromErrno(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return DosCodeFromErrno(errno);
  FactsFrom(st, facts);
  if (!S_ISREG(st.st_mode)) return dos::kAccessDenied;
  // One byte more than allowed reveals an oversized file without trusting st_size: with a limit of
  // 100, a file of 101 bytes or more fills the buffer and is refused. text stays empty on every
  // failure, while facts is already filled once fstat has succeeded.
  std::vector<char> buffer(limit + 1);
  std::size_t have = 0;
  while (have < buffer.size()) {
    const ssize_t got = ::read(fd.get(), buffer.data() + have, buffer.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return DosCodeFromErrno(errno);
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  if (have > limit) return dos::kDiskReadError;
  text->assign(buffer.data(), have);
  return dos::kOk;
}

DosCode ReplaceSmallFile(const std::string& path, const std::string& text, unsigned mode) {
  const std::string fresh = path + ".new";
  (void)::unlink(fresh.c_str());
  int fd;
  do {
    // O_EXCL insists on creating the file, after the unlink has removed any leftover of that name.
    // It stays at 0600 until the content is complete.
    fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosCodeFromErrno(errno);
  std::size_t put = 0;
  while (put < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + put, text.size() - put);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(fresh.c_str());
      return DosCodeFromErrno(error, ErrnoContext::kWrite);
    }
    put += static_cast<std::size_t>(wrote);
  }
  // The data is flushed before the rename, so the new name is not put in place ahead of its
  // content.
  const bool settled = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // Saved because the close that follows may overwrite errno; a failure of close itself is
  // reported from errno directly.
  const int error = errno;
  if (::close(fd) != 0 || !settled) {
    ::unlink(fresh.c_str());
    return DosCodeFromErrno(settled ? errno : error, ErrnoContext::kWrite);
  }
  if (::rename(fresh.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(fresh.c_str());
    return DosCodeFromErrno(renameError, ErrnoContext::kWrite);
  }
  return dos::kOk;
}

bool ReadStandardInputExactly(std::size_t size, std::string* bytes) {
  // The extra byte detects surplus input. For size 64, up to 65 bytes are requested: 64 followed
  // by the end succeeds, 63 or 65 fails and leaves bytes empty.
  bytes->assign(size + 1, '\0');
  std::size_t have = 0;
  while (have < bytes->size()) {
    const ssize_t got = ::read(0, bytes->data() + have, bytes->size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  const bool exact = have == size;
  bytes->resize(exact ? size : 0);
  return exact;
}

}  // namespace platform
