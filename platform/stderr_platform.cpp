/*
 * Lines given to KeepAfterExit wait in memory, in call order, until the destructor prints them.
 */
#include "platform/stderr_platform.h"
#include "platform/descriptor_write.h"
#include "platform/local_clock.h"

#include <ctime>

namespace platform {

StderrPlatform::~StderrPlatform() { PrintLinesOnStderr(kept_); }

LocalTime StderrPlatform::Now() { return LocalNow(); }

}  // namespace platform
