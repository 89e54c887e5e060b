#include "platform/cached_pages.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system_kind.h"
#include "platform/side_file_name.h"

namespace platform {

namespace {

// Whether the files of `directory` may have stale pages in this client, by
// the kind of its file system (file_system_kind.h). Unknown is not assumed
// local; a directory that cannot be reached now is asked again next time.
bool DirectoryMayBeStale(const std::string& directory) {
  const auto type = FileSystemTypeOf(AT_FDCWD, directory);
  return !type || MayCacheStalePages(*type);
}

}  // namespace

bool MayHoldStalePages(const std::string& directory) { return DirectoryMayBeStale(directory); }

bool SharesSideFiles(const std::string& guardedName, const std::string& name) {
  const auto fullBase = [](const std::string& file) { return file.substr(0, file.find('.')); };
  const std::string base = fullBase(name);
  return ::strcasecmp(base.c_str(), fullBase(guardedName).c_str()) == 0 ||
         ::strcasecmp(base.c_str(), SideBaseName(guardedName).c_str()) == 0;
}

bool MayCacheStalePages(long fileSystemType) {
  switch (static_cast<unsigned long>(fileSystemType) & 0xFFFFFFFFUL) {
    case 0x65735546UL:  // FUSE (MooseFS, GlusterFS, sshfs, fuseblk ...)
    case 0x00006969UL:  // NFS
    case 0x0000517BUL:  // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x01021997UL:  // 9P (v9fs)
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // kAFS
    case 0x73757245UL:  // Coda
    case 0x0000564CUL:  // NCP
    case 0x7461636FUL:  // OCFS2
    case 0x01161970UL:  // GFS2
    case 0x0BD00BD0UL:  // Lustre
    case 0x20030528UL:  // OrangeFS
      return true;
    default:
      return false;
  }
}

namespace {

// The directory of `guarded` ("." when it names none) and its base name.
void SplitGuarded(const std::string& guarded, std::string* directory, std::string* base) {
  const auto cut = guarded.find_last_of('/');
  *directory = cut == std::string::npos ? "." : guarded.substr(0, cut == 0 ? 1 : cut);
  *base = cut == std::string::npos ? guarded : guarded.substr(cut + 1);
}

// The entries of the open directory `dirFd` that belong to the guarded
// file `guardedName` (SharesSideFiles).
std::vector<std::string> NamesWithBase(int dirFd, const std::string& guardedName) {
  std::vector<std::string> names;
  DIR* listing = ::fdopendir(::dup(dirFd));
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !SharesSideFiles(guardedName, name)) continue;
    names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

}  // namespace

std::vector<std::string> CachedPageNames(const std::string& guarded) {
  std::string directory, last;
  SplitGuarded(guarded, &directory, &last);
  if (SideBaseName(last).empty()) return {};
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return {};
  std::vector<std::string> names = NamesWithBase(dirFd, last);
  ::close(dirFd);
  return names;
}

void DropCachedPages(const std::string& guarded) {
  std::string directory, last;
  SplitGuarded(guarded, &directory, &last);
  if (SideBaseName(last).empty()) return;
  if (!DirectoryMayBeStale(directory)) return;
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  for (const std::string& name : NamesWithBase(dirFd, last)) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  ::close(dirFd);
}

}  // namespace platform
