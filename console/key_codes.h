// KeyCode: one byte per key press, the ASCII code for ordinary keys and
// 128 + the keyboard scan code for extended keys.
#pragma once

#include <cstdint>

namespace console {

using KeyCode = std::uint8_t;

namespace key {
inline constexpr KeyCode kCtrlC = 3;
inline constexpr KeyCode kBackspace = 8;
inline constexpr KeyCode kEnter = 13;
inline constexpr KeyCode kCtrlY = 25;
inline constexpr KeyCode kEsc = 27;
inline constexpr KeyCode kSpace = 32;
inline constexpr KeyCode kPlus = 43;
inline constexpr KeyCode kMinus = 45;
inline constexpr KeyCode kQuestion = 63;  // "nothing happened" result of the main loop
inline constexpr KeyCode kAltL = 166;
inline constexpr KeyCode kF1 = 187;
inline constexpr KeyCode kF10 = 196;
inline constexpr KeyCode kHome = 199;
inline constexpr KeyCode kUp = 200;
inline constexpr KeyCode kPgUp = 201;
inline constexpr KeyCode kLeft = 203;
inline constexpr KeyCode kRight = 205;
inline constexpr KeyCode kEnd = 207;
inline constexpr KeyCode kDown = 208;
inline constexpr KeyCode kPgDn = 209;
inline constexpr KeyCode kInsert = 210;
inline constexpr KeyCode kDelete = 211;
}  // namespace key

}  // namespace console
