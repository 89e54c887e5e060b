/*
 * Gives platforms a fallback key wait, in which a key arriving mid-pause is noticed only after
 * PauseMs returns.
 */
#include "terminal/platform.h"

#include "platform/local_clock.h"

namespace terminal {

bool Platform::WaitForKeyMs(unsigned milliseconds) {
  if (KeyWaiting()) return true;
  PauseMs(milliseconds);
  return KeyWaiting();
}

std::uint64_t Platform::MonotonicMs() { return platform::MonotonicNowMs(); }

}  // namespace terminal
