#include "sharing/shared_lock.h"

#include <map>
#include <memory>

#include "platform/cached_pages.h"
#include "platform/lock_file.h"

namespace sharing {

namespace {

// The locks this program holds, by lock file name.
std::map<std::string, std::unique_ptr<platform::HeldLockFile>>& HeldLocks() {
  static std::map<std::string, std::unique_ptr<platform::HeldLockFile>> held;
  return held;
}

}  // namespace

std::string SideFileName(const std::string& guarded, const std::string& extension) {
  const auto cut = guarded.find_last_of("/\\:");
  const std::size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
  const std::string directory = guarded.substr(0, nameStart);
  std::string base = guarded.substr(nameStart);
  const auto point = base.find('.');
  if (point != std::string::npos) base.erase(point);
  if (base.size() > 8) base.erase(8);
  return directory + base + extension;
}

std::string LockFileName(const std::string& guarded) { return SideFileName(guarded, ".lck"); }

AcquireResult AcquireLock(const std::string& guarded, std::uint16_t attempts) {
  const std::string name = LockFileName(guarded);
  if (HeldLocks().count(name) != 0) return AcquireResult::kBusy;  // never twice in one program
  platform::DosCode last = platform::kLockHeld;
  for (std::uint16_t attempt = 1; attempt <= attempts; ++attempt) {
    std::unique_ptr<platform::HeldLockFile> held;
    last = platform::TryLockFile(name, &held);
    if (last == platform::dos::kOk) {
      HeldLocks()[name] = std::move(held);
      platform::DropCachedPages(guarded);  // read what the last holder wrote, not this client's cache
      return AcquireResult::kTaken;
    }
  }
  return last == platform::kLockHeld ? AcquireResult::kBusy : AcquireResult::kUnreachable;
}

bool Acquire(const std::string& guarded, std::uint16_t attempts) {
  return AcquireLock(guarded, attempts) == AcquireResult::kTaken;
}

bool Release(const std::string& guarded, std::uint16_t attempts) {
  const std::string name = LockFileName(guarded);
  auto found = HeldLocks().find(name);
  if (found != HeldLocks().end()) {
    HeldLocks().erase(found);  // closing the lock file frees the lock
    return true;
  }
  for (std::uint16_t attempt = 1; attempt <= attempts; ++attempt) {
    if (platform::TouchLockFile(name) == platform::dos::kOk) return true;
  }
  return false;
}

bool Holding(const std::string& guarded) { return HeldLocks().count(LockFileName(guarded)) != 0; }

}  // namespace sharing
