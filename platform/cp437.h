// The PC character set (code page 437) as the screen shows it: one fixed
// table from each of the 256 bytes to its Unicode character, including the
// glyphs the PC shows for the control bytes (0x01 ☺ .. 0x1F ▼, 0x7F ⌂).
// Byte 0x00 shows as a blank.
//
// For terminals that cannot show Unicode there are two fallbacks per byte:
// the VT100 line-drawing letter (for lines, corners, shades and a few
// symbols the terminal's alternate character set has) and the nearest
// printable ASCII character.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

const std::array<char32_t, 256>& Cp437Table();
inline char32_t Cp437ToUnicode(std::uint8_t byte) { return Cp437Table()[byte]; }

// The byte whose glyph is `character`, or -1 when code page 437 has none.
// 0x20 for a blank (never 0x00).
int Cp437FromUnicode(char32_t character);

// The VT100 alternate-character-set letter for the byte ('q' for ─ and ═,
// 'x' for │ and ║, 'l' for ┌ ...), or 0 when the set has no such glyph.
char Cp437AcsLetter(std::uint8_t byte);
// The nearest printable ASCII character (0x20..0x7E) for the byte.
char Cp437AsciiFallback(std::uint8_t byte);

void AppendUtf8(std::string& out, char32_t character);
// A CP437 text as UTF-8 / as plain ASCII.
std::string Cp437ToUtf8(std::string_view text);
std::string Cp437ToAscii(std::string_view text);

}  // namespace platform
