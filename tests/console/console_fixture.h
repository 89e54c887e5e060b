// A console on the headless platform, and helpers that turn expected screen
// rows written in plain ASCII into CP437 box glyphs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "terminal/headless_platform.h"

namespace console::testing {

// Box glyphs in expected rows: F ┌  7 ┐  L └  J ┘  - ─  | │  > ├  < ┤  T ┬
// ^ ┴  # the fill glyph (176). Every other character stands for itself.
inline std::string Glyphs(const std::string& drawing) {
  std::string out;
  for (const char c : drawing) {
    switch (c) {
      case 'F': out.push_back(static_cast<char>(218)); break;
      case '7': out.push_back(static_cast<char>(191)); break;
      case 'L': out.push_back(static_cast<char>(192)); break;
      case 'J': out.push_back(static_cast<char>(217)); break;
      case '-': out.push_back(static_cast<char>(196)); break;
      case '|': out.push_back(static_cast<char>(179)); break;
      case '>': out.push_back(static_cast<char>(195)); break;
      case '<': out.push_back(static_cast<char>(180)); break;
      case 'T': out.push_back(static_cast<char>(194)); break;
      case '^': out.push_back(static_cast<char>(193)); break;
      case '#': out.push_back(static_cast<char>(176)); break;
      default: out.push_back(c); break;
    }
  }
  return out;
}

// The reverse of Glyphs, so that failures print readable rows.
inline std::string Drawing(const std::string& glyphs) {
  std::string out;
  for (const char c : glyphs) {
    switch (static_cast<unsigned char>(c)) {
      case 218: out.push_back('F'); break;
      case 191: out.push_back('7'); break;
      case 192: out.push_back('L'); break;
      case 217: out.push_back('J'); break;
      case 196: out.push_back('-'); break;
      case 179: out.push_back('|'); break;
      case 195: out.push_back('>'); break;
      case 180: out.push_back('<'); break;
      case 194: out.push_back('T'); break;
      case 193: out.push_back('^'); break;
      case 176: out.push_back('#'); break;
      default: out.push_back(c); break;
    }
  }
  return out;
}

inline std::string Repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

class ConsoleTest : public ::testing::Test {
 protected:
  // A row of the page (columns first..last) in the drawing alphabet.
  std::string Row(int row, int first = 1, int last = 80) const {
    return Drawing(platform_.RowText(row, first, last));
  }
  // The attributes of a row as one character per cell: the hex digit pair
  // is too wide, so each distinct attribute is compared against `expected`.
  std::string AttrRow(int row, std::uint8_t expected, int first = 1, int last = 80) {
    std::string out;
    for (int column = first; column <= last; ++column) {
      out.push_back(platform_.Page().Attr(column, row) == expected ? '.' : 'X');
    }
    return out;
  }

  terminal::HeadlessPlatform platform_;
  Console console_{platform_};
};

}  // namespace console::testing
