/*
 * Makes directories for sharing and reports failures as DOS codes. The single-level maker does the
 * work; the other calls it for each missing parent, from the top down.
 */
#include "platform/directories.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/shared_mode.h"

namespace platform {

bool IsPlainDirectory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

DosCode MakeSharedDirectory(const std::string& path) {
  if (path.empty()) return dos::kPathNotFound;
  if (::mkdir(path.c_str(), kNewDirectoryMode) != 0) {
    const int error = errno;
    // Looking only after mkdir has failed lets two processes make the same directory at once and
    // both succeed.
    if (error == EEXIST) return IsPlainDirectory(path) ? dos::kOk : dos::kAccessDenied;
    return error == ENOENT ? dos::kPathNotFound : DosCodeFromErrno(error);
  }
  ShareNewDirectory(path);
  return dos::kOk;
}

DosCode MakeSharedDirectories(const std::string& path) {
  if (path.empty()) return dos::kPathNotFound;
  // Starting at 1 passes over a leading slash: "/a/b" gives the prefix "/a", and the call after
  // the loop makes "/a/b".
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (prefix.empty() || IsPlainDirectory(prefix)) continue;
    struct stat st {};
    if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;  // e.g. a linked parent
    const DosCode code = MakeSharedDirectory(prefix);
    if (code != dos::kOk) return code;
  }
  return MakeSharedDirectory(path);
}

}  // namespace platform
