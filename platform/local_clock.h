// The machine's clocks: the local time, broken down, and a monotonic clock
// for paces. The one place that reads them.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform {

LocalTime LocalNow();
std::uint64_t MonotonicNowMs();

}  // namespace platform
