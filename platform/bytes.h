// Little-endian fields and counted strings as they sit in stored records.
//
// Every stored integer is little-endian whatever the host, and every stored
// text is a counted string: one length byte, then N character positions of
// the PC character set (CP437). Records are plain byte arrays; these helpers
// read and write one field at a given offset.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

inline std::uint16_t LoadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t LoadI16(const std::uint8_t* p) { return static_cast<std::int16_t>(LoadU16(p)); }
inline std::uint32_t LoadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t LoadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(LoadU32(p)); }

inline void StoreU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreI16(std::uint8_t* p, std::int16_t v) { StoreU16(p, static_cast<std::uint16_t>(v)); }
inline void StoreU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void StoreI32(std::uint8_t* p, std::int32_t v) { StoreU32(p, static_cast<std::uint32_t>(v)); }

// A counted string of capacity N inside a record: N + 1 bytes at `p`.
// Reading clamps a damaged length byte to N, so a stored length never makes
// a reader leave the field.
template <std::size_t N>
std::string LoadCounted(const std::uint8_t* p) {
  static_assert(N <= 255, "a counted string holds at most 255 characters");
  const std::size_t len = std::min<std::size_t>(p[0], N);
  return std::string(reinterpret_cast<const char*>(p + 1), len);
}

// Writes `text` cut to N characters; the positions past the length are left
// as they were (they are not significant).
template <std::size_t N>
void StoreCounted(std::uint8_t* p, std::string_view text) {
  static_assert(N <= 255, "a counted string holds at most 255 characters");
  const std::size_t len = std::min(text.size(), N);
  p[0] = static_cast<std::uint8_t>(len);
  std::memcpy(p + 1, text.data(), len);
}

// Writes `text` filled with blanks (or cut) to exactly N characters.
template <std::size_t N>
void StoreCountedPadded(std::uint8_t* p, std::string_view text) {
  static_assert(N <= 255, "a counted string holds at most 255 characters");
  const std::size_t len = std::min(text.size(), N);
  p[0] = static_cast<std::uint8_t>(N);
  std::memcpy(p + 1, text.data(), len);
  std::memset(p + 1 + len, ' ', N - len);
}

}  // namespace platform
