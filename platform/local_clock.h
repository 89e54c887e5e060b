// The machine's local time, broken down: the one place that reads the clock.
#pragma once

#include "platform/platform.h"

namespace platform {

LocalTime LocalNow();

}  // namespace platform
