#include "platform/stderr_platform.h"
#include "platform/local_clock.h"

#include <unistd.h>

#include <ctime>

namespace platform {

StderrPlatform::~StderrPlatform() {
  for (const std::string& line : kept_) {
    const std::string out = line + "\n";
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t put = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
  }
}

LocalTime StderrPlatform::Now() { return LocalNow(); }

}  // namespace platform
