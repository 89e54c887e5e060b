/*
 * Puts out whole buffers by repeating write(2) on what is left.
 */
#include "platform/descriptor_write.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

void WriteToDescriptor(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, p, size);
    if (put < 0 && errno == EINTR) continue;
    // Zero ends the loop too, as repeating without progress might never finish.
    if (put <= 0) return;
    p += put;
    size -= static_cast<std::size_t>(put);
  }
}

void PrintLinesOnStderr(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // Joined first, so that text and newline go out in one call.
    const std::string out = line + "\n";
    WriteToDescriptor(STDERR_FILENO, out.data(), out.size());
  }
}

}  // namespace platform
