#include "platform/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::vector<std::string> Components(const std::string& relative) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : relative) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool IsDirectoryFd(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// 1: beneath, 0: not, -1: openat2 not available here.
int ResolveWithOpenat2(int baseFd, const std::string& relative) {
#ifdef SYS_openat2
  open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const std::string name = relative.empty() ? std::string(".") : relative;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, baseFd, name.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    const Fd dir(static_cast<int>(fd));
    return IsDirectoryFd(dir.get()) ? 1 : 0;
  }
  if (errno == ENOSYS || errno == EPERM || errno == E2BIG) return -1;
  return 0;
#else
  (void)baseFd;
  (void)relative;
  return -1;
#endif
}

// The careful walk: every component opened with O_NOFOLLOW beneath the
// previous one; "." is skipped, ".." and every symbolic link refused.
bool ResolveByWalk(int baseFd, const std::string& relative) {
  int current = ::dup(baseFd);
  if (current < 0) return false;
  for (const std::string& part : Components(relative)) {
    if (part == ".") continue;
    if (part == "..") {
      ::close(current);
      return false;
    }
    const int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(current);
    if (next < 0) return false;
    current = next;
  }
  const bool ok = IsDirectoryFd(current);
  ::close(current);
  return ok;
}

}  // namespace

bool IsDirectoryBeneathByWalk(const std::string& base, const std::string& relative) {
  if (!relative.empty() && relative.front() == '/') return false;
  const Fd baseFd(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (baseFd.get() < 0) return false;
  return ResolveByWalk(baseFd.get(), relative);
}

bool IsDirectoryBeneath(const std::string& base, const std::string& relative) {
  if (!relative.empty() && relative.front() == '/') return false;
  const Fd baseFd(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (baseFd.get() < 0) return false;
  const int result = ResolveWithOpenat2(baseFd.get(), relative);
  if (result >= 0) return result == 1;
  return ResolveByWalk(baseFd.get(), relative);
}

}  // namespace platform
