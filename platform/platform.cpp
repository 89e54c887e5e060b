/*
 * Base defaults for timed waits and the clock; a key pressed mid-pause is reported after the
 * pause.
 */
#include "platform/platform.h"

#include "platform/local_clock.h"

namespace platform {

bool Platform::WaitForKeyMs(unsigned milliseconds) {
  if (KeyWaiting()) return true;
  PauseMs(milliseconds);
  return KeyWaiting();
}

std::uint64_t Platform::MonotonicMs() { return MonotonicNowMs(); }

}  // namespace platform
