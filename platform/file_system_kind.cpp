/*
 * Finds out what kind of file system a directory lies on and whether to treat it as a network one.
 * OnNetworkFileSystem obeys the forced flag first and otherwise judges the kind from
 * FileSystemTypeOf, whose map of known kinds is shared by all threads under one mutex.
 */
#include "platform/file_system_kind.h"

#include <fcntl.h>
#include <sys/statfs.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "platform/cached_pages.h"

namespace platform {

namespace {

std::atomic<bool>& Forced() {
  static std::atomic<bool> forced{false};
  return forced;
}

}  // namespace

void TreatEveryFileSystemAsNetwork(bool network) { Forced() = network; }

std::optional<long> FileSystemTypeOf(int dirFd, const std::string& directory, std::uint64_t device) {
  static std::mutex mutex;
  static std::map<std::pair<std::uint64_t, std::string>, long> known;
  const std::string name = directory.empty() ? std::string(".") : directory;
  const auto key = std::make_pair(device, name);
  {
    const std::lock_guard<std::mutex> guard(mutex);
    const auto found = known.find(key);
    if (found != known.end()) return found->second;
  }
  // Asked with the mutex released, so a slow server holds up no other thread; two threads may both
  // ask, and emplace keeps the first answer.
  struct statfs fs {};
  int result;
  do {
    result = dirFd == AT_FDCWD ? ::statfs(name.c_str(), &fs) : ::fstatfs(dirFd, &fs);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return std::nullopt;
  // Where f_type is signed and 32 bits wide, a kind such as 0xFF534D42 would be sign-extended; the
  // mask keeps its low 32 bits.
  const long type = static_cast<long>(static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL);
  const std::lock_guard<std::mutex> guard(mutex);
  known.emplace(key, type);
  return type;
}

bool OnNetworkFileSystem(int dirFd, const std::string& directory, std::uint64_t device) {
  if (Forced()) return true;
  // Unknown is not taken for local.
  const auto type = FileSystemTypeOf(dirFd, directory, device);
  return !type || MayCacheStalePages(*type);
}

}  // namespace platform
