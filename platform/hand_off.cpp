/*
 * Lays out a command text as a fixed 64-byte record and writes it whole to an inherited
 * descriptor, going on after interrupted or short writes.
 */
#include "platform/hand_off.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

std::array<std::uint8_t, kHandOffBytes> HandOffBytes(const std::string& text) {
  std::array<std::uint8_t, kHandOffBytes> bytes{};
  const std::size_t length = std::min(text.size(), kHandOffCapacity);
  // At most 63, so it fits the byte: "DIR" gives 3, the three letters, then 60 zero bytes.
  bytes[0] = static_cast<std::uint8_t>(length);
  std::memcpy(bytes.data() + 1, text.data(), length);
  return bytes;
}

bool HandOffDescriptorWritable(int fd) {
  if (fd <= 0) return false;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int access = flags & O_ACCMODE;
  return access == O_WRONLY || access == O_RDWR;
}

bool WriteHandOff(int fd, std::uint64_t offset, const std::string& text) {
  const auto bytes = HandOffBytes(text);
  std::size_t done = 0;
  bool seekable = true;
  while (done < bytes.size()) {
    ssize_t n;
    if (seekable) {
      n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      // The failed pwrite moved nothing, so the same bytes go out again through write, which
      // ignores the offset.
      if (n < 0 && errno == ESPIPE) {
        seekable = false;
        continue;
      }
    } else {
      n = write(fd, bytes.data() + done, bytes.size() - done);
    }
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure too, or the loop might never end.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace platform
