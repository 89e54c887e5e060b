// The launcher's command buffer on Linux: a descriptor that the launcher
// opened and the shell inherits, and a byte offset in it. The buffer is a
// Str63, 64 bytes: the length byte, then 63 character positions; the
// positions past the length are written as zero bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr std::size_t kHandOffCapacity = 63;
inline constexpr std::size_t kHandOffBytes = kHandOffCapacity + 1;

// The 64 bytes of the buffer for `text` (cut to 63 characters).
std::array<std::uint8_t, kHandOffBytes> HandOffBytes(const std::string& text);

// True when `fd` is above 0 and open for writing. Descriptor 0 (the
// arguments missing or 0) never counts. Ask this at program start, before
// the program opens files of its own: a descriptor number that is free then
// could later be given to one of them.
bool HandOffDescriptorWritable(int fd);

// Writes the 64 bytes at `offset` of `fd` with one positioned write (a
// plain write when the descriptor cannot seek, such as a pipe). False when
// not all 64 bytes could be written.
bool WriteHandOff(int fd, std::uint64_t offset, const std::string& text);

}  // namespace platform
