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
#include <cstddef>
#include <cstdint>
#include <optional>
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

// One UTF-8 character at the start of `bytes`. kChar: `*character` and
// `*length` are set. kIncomplete: `bytes` is the beginning of a valid
// sequence that has not all arrived (nothing set). kInvalid: no character
// starts here (a stray continuation byte, a lead byte without its
// continuation, an overlong form, a surrogate, beyond U+10FFFF); `*length`
// is the count of bytes to skip (at least 1).
enum class Utf8Step { kChar, kIncomplete, kInvalid };
Utf8Step DecodeUtf8(std::string_view bytes, char32_t* character, std::size_t* length);

// Why a UTF-8 text cannot be stored as code page 437: the first character
// the set lacks (a control character counts as lacking: the table has only
// glyphs for those bytes), or the first byte that is not UTF-8.
struct Utf8Refusal {
  std::size_t offset = 0;     // of the offending bytes in the text
  bool malformed = false;     // true: not UTF-8; `byte` holds the first byte
  char32_t character = 0;     // the character CP437 lacks (malformed false)
  std::uint8_t byte = 0;
};

// Converts a UTF-8 text to code page 437 bytes (ASCII stays as it is; é
// becomes 0x82, ☺ 0x01, ▒ 0xB1). Returns nothing on success, with the whole
// text in `out`; otherwise the first refusal, and `out` holds the bytes
// before it.
std::optional<Utf8Refusal> Utf8ToCp437(std::string_view text, std::string& out);

// The refused character for a message: "\"€\" (U+20AC)", "U+0009" for a
// control character, "the byte 0xE9, which is not UTF-8".
std::string DescribeUtf8Refusal(std::string_view text, const Utf8Refusal& refusal);
// A CP437 text as UTF-8 / as plain ASCII.
std::string Cp437ToUtf8(std::string_view text);
std::string Cp437ToAscii(std::string_view text);
// A UTF-8 line for a terminal with every control byte (below 0x20, and
// 0x7F) shown as its PC glyph instead of acting on the terminal; 0x00 shows
// as a blank. Nothing else changes.
std::string ControlBytesVisible(std::string_view text);

}  // namespace platform
