#include "platform/stderr_platform.h"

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

LocalTime StderrPlatform::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace platform
