// The text page that every layer draws into: 80 x 25 cells of (CP437 byte,
// attribute byte) followed by 96 spare bytes, exactly as the PC's text video
// memory holds it, plus the cursor. The presenter copies it to the terminal;
// saving a screen copies the 4096 bytes whole.
#pragma once

#include <array>
#include <cstdint>

namespace terminal {

// Cursor scan lines as the video BIOS keeps them: start and end line (0..15)
// and the hide bits (bits 5 and 6 of the start register).
struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  std::uint8_t hideBits = 0;
  bool operator==(const CursorShape&) const = default;
};

struct VideoPage {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kBytes = 4096;
  static constexpr int kCellBytes = kColumns * kRows * 2;  // 4000

  std::array<std::uint8_t, kBytes> bytes{};
  // Cursor position, 1-based like the screen positions of the whole system.
  std::uint8_t cursorColumn = 1;
  std::uint8_t cursorRow = 1;
  CursorShape cursorShape;

  // Cells are addressed 1-based: column 1..80, row 1..25.
  static constexpr int Offset(int column, int row) { return ((row - 1) * kColumns + (column - 1)) * 2; }
  std::uint8_t& Char(int column, int row) { return bytes[Offset(column, row)]; }
  std::uint8_t& Attr(int column, int row) { return bytes[Offset(column, row) + 1]; }
  std::uint8_t Char(int column, int row) const { return bytes[Offset(column, row)]; }
  std::uint8_t Attr(int column, int row) const { return bytes[Offset(column, row) + 1]; }
  // Cursor hidden when bit 5 of the start register is set (BIOS convention).
  bool CursorHidden() const { return (cursorShape.hideBits & 0x20) != 0; }
};

static_assert(sizeof(VideoPage::bytes) == 4096);

}  // namespace terminal
