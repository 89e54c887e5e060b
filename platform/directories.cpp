#include "platform/directories.h"

#include <sys/stat.h>

#include <cerrno>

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
  if (::mkdir(path.c_str(), 0775) != 0) {
    const int error = errno;
    if (error == EEXIST) return IsPlainDirectory(path) ? dos::kOk : dos::kAccessDenied;
    return error == ENOENT ? dos::kPathNotFound : DosCodeFromErrno(error);
  }
  // The umask may have taken the group's write permission away; the
  // network's users must all be able to write into the directory.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    const mode_t wanted = (st.st_mode & 07777) | S_IRWXU | S_IRWXG | S_IROTH | S_IXOTH;
    if (wanted != (st.st_mode & 07777)) ::chmod(path.c_str(), wanted);
  }
  return dos::kOk;
}

DosCode MakeSharedDirectories(const std::string& path) {
  if (path.empty()) return dos::kPathNotFound;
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
