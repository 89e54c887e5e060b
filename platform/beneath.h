// Directories named by stored fields, resolved beneath a base directory.
//
// A user's message directory is the user directory joined with a field of
// the shared user list. Since that list and the user directory are writable
// by everyone on the network, the field is untrusted: one that is absolute,
// or that climbs out of the base with "..", directly or through a symbolic
// link, must not name a directory elsewhere. The resolution uses
// openat2(RESOLVE_BENEATH); where the kernel lacks it (or a filter refuses
// it) a walk component by component with O_NOFOLLOW is used instead, which
// refuses every symbolic link and every "..".
//
// A check alone leaves a window: a directory that is swapped for a symbolic
// link after the check and before the files in it are opened would redirect
// those opens. DirectoryHandle closes it: the directory is resolved once and
// held open, and its files are opened by a name that goes through that open
// directory.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace platform {

// True when `relative` (components joined with "/"; empty means the base
// itself) names an existing directory that lies beneath `base`. False for
// an absolute name, a name that leaves the base, a missing directory or one
// that is not a directory.
bool IsDirectoryBeneath(const std::string& base, const std::string& relative);

// The walk used where openat2 is missing, on its own (for tests): refuses
// every symbolic link and every "..", even one that would stay inside.
bool IsDirectoryBeneathByWalk(const std::string& base, const std::string& relative);

// A directory resolved beneath a base (the rules of IsDirectoryBeneath) and
// held open while the handle lives.
class DirectoryHandle {
 public:
  // The handle of `relative` beneath `base`; nullptr where IsDirectoryBeneath
  // would say false.
  static std::unique_ptr<DirectoryHandle> OpenBeneath(const std::string& base, const std::string& relative);
  ~DirectoryHandle();
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  // The name to open the directory's files by (Name() + "/" + file):
  // "/proc/self/fd/<descriptor>", which the kernel resolves to the directory
  // held open, whatever its path names by now. Only the path through the
  // descriptor is fixed: the file's own last component is looked up afresh,
  // so the opens that refuse a symbolic link there go on refusing it. Where
  // /proc is not mounted, the path the directory was resolved by (the check
  // then still holds, the window stays open).
  const std::string& Name() const { return name_; }
  // True when Name() goes through the descriptor.
  bool Pinned() const { return pinned_; }
  // The path the directory was resolved by (base + "/" + relative), the
  // name a user knows it by: for messages and reports, never for opens.
  const std::string& Path() const { return path_; }

 private:
  DirectoryHandle(int fd, std::string name, bool pinned, std::string path)
      : fd_(fd), name_(std::move(name)), pinned_(pinned), path_(std::move(path)) {}

  int fd_;
  std::string name_;
  bool pinned_;
  std::string path_;
};

// The name a user knows a file by: a name that goes through a held
// directory ("/proc/self/fd/<n>/Message.dat") becomes that directory's path
// joined with the rest; any other name is returned as it is.
std::string ReadableFileName(const std::string& name);

}  // namespace platform
