#include "platform/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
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

constexpr int kUnavailable = -2;

// The directory's descriptor (>= 0), -1 when it is not beneath, kUnavailable
// when openat2 is not available here.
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
    if (IsDirectoryFd(static_cast<int>(fd))) return static_cast<int>(fd);
    ::close(static_cast<int>(fd));
    return -1;
  }
  if (errno == ENOSYS || errno == EPERM || errno == E2BIG) return kUnavailable;
  return -1;
#else
  (void)baseFd;
  (void)relative;
  return kUnavailable;
#endif
}

// The careful walk: every component opened with O_NOFOLLOW beneath the
// previous one; "." is skipped, ".." and every symbolic link refused. The
// directory's descriptor, or -1.
int ResolveByWalk(int baseFd, const std::string& relative) {
  int current = ::dup(baseFd);
  if (current < 0) return -1;
  for (const std::string& part : Components(relative)) {
    if (part == ".") continue;
    if (part == "..") {
      ::close(current);
      return -1;
    }
    const int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(current);
    if (next < 0) return -1;
    current = next;
  }
  if (IsDirectoryFd(current)) return current;
  ::close(current);
  return -1;
}

// The descriptor of `relative` beneath `base`, or -1.
int OpenBeneathFd(const std::string& base, const std::string& relative, bool walkOnly) {
  if (!relative.empty() && relative.front() == '/') return -1;
  const Fd baseFd(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (baseFd.get() < 0) return -1;
  if (!walkOnly) {
    const int fd = ResolveWithOpenat2(baseFd.get(), relative);
    if (fd != kUnavailable) return fd;
  }
  return ResolveByWalk(baseFd.get(), relative);
}

// "/proc/self/fd/<fd>" when that name leads to the very directory open on
// `fd`; empty when /proc is not there.
std::string DescriptorName(int fd) {
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  struct stat viaName {};
  struct stat viaFd {};
  if (::stat(name.c_str(), &viaName) != 0 || ::fstat(fd, &viaFd) != 0) return {};
  if (viaName.st_dev != viaFd.st_dev || viaName.st_ino != viaFd.st_ino) return {};
  return name;
}

}  // namespace

bool IsDirectoryBeneathByWalk(const std::string& base, const std::string& relative) {
  const Fd dir(OpenBeneathFd(base, relative, true));
  return dir.get() >= 0;
}

bool IsDirectoryBeneath(const std::string& base, const std::string& relative) {
  const Fd dir(OpenBeneathFd(base, relative, false));
  return dir.get() >= 0;
}

std::unique_ptr<DirectoryHandle> DirectoryHandle::OpenBeneath(const std::string& base, const std::string& relative) {
  const int fd = OpenBeneathFd(base, relative, false);
  if (fd < 0) return nullptr;
  const std::string root = base.empty() ? std::string(".") : base;
  std::string path = relative.empty() ? root : root + "/" + relative;
  std::string name = DescriptorName(fd);
  const bool pinned = !name.empty();
  if (!pinned) name = path;
  return std::unique_ptr<DirectoryHandle>(new DirectoryHandle(fd, std::move(name), pinned, std::move(path)));
}

DirectoryHandle::~DirectoryHandle() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ReadableFileName(const std::string& name) {
  static const std::string kPrefix = "/proc/self/fd/";
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return name;
  std::size_t end = kPrefix.size();
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  if (end == kPrefix.size() || (end < name.size() && name[end] != '/')) return name;
  char target[4096];
  const ssize_t length = ::readlink(name.substr(0, end).c_str(), target, sizeof target - 1);
  if (length <= 0) return name;
  return std::string(target, static_cast<std::size_t>(length)) + name.substr(end);
}

}  // namespace platform
