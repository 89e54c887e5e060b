/*
 * Resolves a directory name beneath a base to an open descriptor and keeps a process-wide list of
 * the directories that live handles hold. Opening tries the kernel's confined lookup first and
 * falls back to the walk by components only when that lookup reports itself unavailable. A
 * DirectoryHandle enters its descriptor, name and traits in the list when it is made and takes
 * them out before closing. LocateFile consults the list under the same mutex, so a path is matched
 * to a held directory by its spelling.
 */
#include "platform/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>
#include <strings.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system_traits.h"

namespace platform {

namespace {

// Closes its descriptor when the scope ends; copying is deleted because two owners would close the
// same number twice.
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

// Empty parts are dropped, so "a//b/" gives "a" and "b", and a leading "/" leaves no trace in the
// result.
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

// Kept apart from -1 because only this value sends OpenBeneathFd on to the walk; -1 is a final
// refusal.
constexpr int kUnavailable = -2;
// RESOLVE_BENEATH answers EAGAIN when a rename anywhere raced the lookup;
// it is tried again this often, then the careful walk decides.
constexpr int kRacedAttempts = 16;

// The directory's descriptor (>= 0), -1 when it is not beneath, kUnavailable
// when openat2 is not available here (or kept racing renames).
int ResolveWithOpenat2(int baseFd, const std::string& relative) {
#ifdef SYS_openat2
  open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const std::string name = relative.empty() ? std::string(".") : relative;
  long fd = -1;
  for (int raced = 0; raced < kRacedAttempts; ++raced) {
    // An interrupted call is repeated without using up one of the counted attempts.
    do {
      fd = ::syscall(SYS_openat2, baseFd, name.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EAGAIN) break;
  }
  // O_DIRECTORY: what opens is a directory.
  if (fd >= 0) return static_cast<int>(fd);
  // These errors say that the call could not decide; any other, such as ENOENT or EXDEV for a name
  // that leaves the base, is the answer itself.
  if (errno == ENOSYS || errno == EPERM || errno == E2BIG || errno == EAGAIN) return kUnavailable;
  return -1;
#else
  (void)baseFd;
  (void)relative;
  return kUnavailable;
#endif
}

// The careful walk: every component opened with O_NOFOLLOW and O_DIRECTORY
// beneath the previous one; "." is skipped, ".." and every symbolic link
// refused. The directory's descriptor, or -1.
int ResolveByWalk(int baseFd, const std::string& relative) {
  // The loop closes each directory once the next is open, so it starts from a duplicate and the
  // caller's baseFd stays open.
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
  return current;
}

// The descriptor of `relative` beneath `base`, or -1.
int OpenBeneathFd(const std::string& base, const std::string& relative, bool walkOnly) {
  // Has to come before the walk: Components would turn "/etc" into "etc" and look it up beneath
  // the base.
  if (!relative.empty() && relative.front() == '/') return -1;
  const Fd baseFd(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (baseFd.get() < 0) return -1;
  if (!walkOnly) {
    const int fd = ResolveWithOpenat2(baseFd.get(), relative);
    if (fd != kUnavailable) return fd;
  }
  return ResolveByWalk(baseFd.get(), relative);
}

// The directories held open by live handles: path, descriptor and the
// traits the handle read, the latest last. One program holds few at a time
// (usually one).
struct HeldDirectory {
  std::string name;
  int fd;
  const FileSystemTraits* traits;
};
struct HeldDirectories {
  std::mutex mutex;
  std::vector<HeldDirectory> held;
};

HeldDirectories& Held() {
  static HeldDirectories registry;
  return registry;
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
  // LocateFile compares text, so this spelling matters: an empty base with "sub" is named "./sub",
  // and a file given as "sub/x" does not match it.
  return std::unique_ptr<DirectoryHandle>(new DirectoryHandle(fd, relative.empty() ? root : root + "/" + relative));
}

DirectoryHandle::DirectoryHandle(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), traits_(TraitsOf(fd_, name_)) {
  auto& registry = Held();
  const std::lock_guard<std::mutex> guard(registry.mutex);
  // The entry points at this object's own traits_, so it must not outlive the handle.
  registry.held.push_back(HeldDirectory{name_, fd_, &traits_});
}

DirectoryHandle::~DirectoryHandle() {
  {
    auto& registry = Held();
    const std::lock_guard<std::mutex> guard(registry.mutex);
    // The entry goes before the descriptor is closed; otherwise LocateFile could hand out a number
    // that is closed or already reused for another file.
    for (auto it = registry.held.end(); it != registry.held.begin();) {
      --it;
      if (it->fd == fd_) {
        registry.held.erase(it);
        break;
      }
    }
  }
  if (fd_ >= 0) ::close(fd_);
}

FileAt LocateFile(const std::string& path) {
  auto& registry = Held();
  const std::lock_guard<std::mutex> guard(registry.mutex);
  // Newest first, so when two handles hold the same name the later one answers.
  for (auto it = registry.held.rbegin(); it != registry.held.rend(); ++it) {
    const std::string& dir = it->name;
    // With "a/b" held, "a/b/x" passes, while "a/b/" has no file part and "a/bc" lacks the slash;
    // the length test comes first so that the index stays within the path.
    if (path.size() <= dir.size() + 1 || path[dir.size()] != '/' || path.compare(0, dir.size(), dir) != 0) continue;
    // Only direct entries count: "a/b/c/x" is not reached through "a/b".
    if (path.find('/', dir.size() + 1) != std::string::npos) continue;
    return FileAt{it->fd, path.substr(dir.size() + 1), it->traits};
  }
  return FileAt{AT_FDCWD, path};
}

bool FindCaseBlindAt(const FileAt& at, FileAt* found) {
  const auto slash = at.name.rfind('/');
  const std::string base = slash == std::string::npos ? at.name : at.name.substr(slash + 1);
  if (base.empty()) return false;
  std::string dirName = ".";
  if (slash != std::string::npos) dirName = slash == 0 ? std::string("/") : at.name.substr(0, slash);
  const int dirFd = ::openat(at.dirFd, dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  // On success the stream owns dirFd and closedir closes it; only the failure branch closes it by
  // hand.
  DIR* d = ::fdopendir(dirFd);
  if (d == nullptr) {
    ::close(dirFd);
    return false;
  }
  bool hit = false;
  while (const dirent* entry = ::readdir(d)) {
    if (::strcasecmp(entry->d_name, base.c_str()) == 0) {
      // The directory part is kept, so the result is still relative to at.dirFd: "sub/FOO" may
      // become "sub/foo". The first match in listing order wins.
      const std::string prefix = slash == std::string::npos ? std::string() : at.name.substr(0, slash + 1);
      *found = FileAt{at.dirFd, prefix + entry->d_name, at.traits};
      hit = true;
      break;
    }
  }
  ::closedir(d);
  return hit;
}

FileSystemTraits TraitsOfDirectoryAt(const FileAt& at, const std::string& directory, std::uint64_t device) {
  return at.traits != nullptr ? AsTreatedNow(*at.traits) : TraitsOf(at.dirFd, directory, device);
}

std::string ReadableFileName(const std::string& name) { return name; }

}  // namespace platform
