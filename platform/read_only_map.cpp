#include "platform/read_only_map.h"

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/mman.h>

#include "platform/file_system_traits.h"

namespace platform {

namespace {

// The copy in progress in this thread: a bus error at an address inside
// [from, to) is that copy meeting bytes the file no longer has.
struct CopyGuard {
  sigjmp_buf jump;
  const std::uint8_t* from = nullptr;
  const std::uint8_t* to = nullptr;
};
thread_local CopyGuard* activeGuard = nullptr;

struct sigaction previousBusAction {};

extern "C" void OnBusError(int signal, siginfo_t* info, void* context) {
  CopyGuard* const guard = activeGuard;
  const auto* at = static_cast<const std::uint8_t*>(info->si_addr);
  if (guard != nullptr && at >= guard->from && at < guard->to) siglongjmp(guard->jump, 1);
  // Not a copy out of a map: what the program had before this handler.
  if ((previousBusAction.sa_flags & SA_SIGINFO) != 0 && previousBusAction.sa_sigaction != nullptr) {
    previousBusAction.sa_sigaction(signal, info, context);
    return;
  }
  if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
    previousBusAction.sa_handler(signal);
    return;
  }
  // The default: the faulting access runs again and ends the program as it
  // would have without this handler (an ignored fault would loop).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
}

void CatchBusErrors() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // Not deferred: the jump out of the handler leaves the signal unblocked.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousBusAction);
  });
}

}  // namespace

bool ReadOnlyMapAllowed(const FileSystemTraits& traits) {
  return !traits.mayCacheStalePages && !traits.lockMayBeLost;
}

std::unique_ptr<ReadOnlyMap> ReadOnlyMap::Of(int fd, std::uint64_t length) {
  if (fd < 0 || length == 0 || length > static_cast<std::uint64_t>(PTRDIFF_MAX)) return nullptr;
  CatchBusErrors();
  void* bytes = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
  if (bytes == MAP_FAILED) return nullptr;
  auto* map = new (std::nothrow) ReadOnlyMap(static_cast<const std::uint8_t*>(bytes), length);
  if (map == nullptr) {
    ::munmap(bytes, static_cast<std::size_t>(length));
    return nullptr;
  }
  return std::unique_ptr<ReadOnlyMap>(map);
}

ReadOnlyMap::~ReadOnlyMap() { ::munmap(const_cast<std::uint8_t*>(bytes_), static_cast<std::size_t>(length_)); }

bool ReadOnlyMap::CopyOut(std::uint64_t offset, void* buffer, std::size_t size) const {
  if (offset > length_ || size > length_ - offset) return false;
  CopyGuard guard;
  guard.from = bytes_;
  guard.to = bytes_ + length_;
  CopyGuard* const outer = activeGuard;
  if (sigsetjmp(guard.jump, 0) != 0) {
    activeGuard = outer;
    return false;
  }
  activeGuard = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(buffer, bytes_ + offset, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  activeGuard = outer;
  return true;
}

}  // namespace platform
