// Message text is stored scrambled: each character is shifted upwards,
// modulo 256, by an amount that depends only on its position within its
// 40-character line. Every workstation must use the same amounts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stores {

inline constexpr std::size_t kLineLength = 40;
inline constexpr std::size_t kTextLength = 160;

// The shift of the character at position p (1-based) of a line or of the
// joined 160-character text; the same for p and p + 40.
std::uint8_t ScrambleAmount(std::size_t position);

// Scrambles a line; positions count from 1 within it.
std::string ScrambleLine(const std::string& line);
// Removes the scrambling from a text of up to 160 characters (the four
// lines joined), positions counting 1..160.
std::string UnscrambleText(const std::string& text);
// The same on `size` characters in place (a text already copied where it
// is kept), positions counting from 1 at `text`.
void UnscrambleInPlace(char* text, std::size_t size);

// A typed line as it is stored: upper case, filled with blanks (or cut) to
// 40 characters, scrambled.
std::string PrepareLine(const std::string& typed);

}  // namespace stores
