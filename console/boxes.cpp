// Single-line lines and boxes in the current colours.
#include "console/console.h"

namespace console {

namespace {
// Builds frames from code page 437 line characters: DrawBox places the corners, joins them with
// DrawHLine and DrawVLine, then blanks the interior through ClearInside.
constexpr std::uint8_t kHLine = 196;       // ─
constexpr std::uint8_t kVLine = 179;       // │
constexpr std::uint8_t kTopLeft = 218;     // ┌
constexpr std::uint8_t kTopRight = 191;    // ┐
constexpr std::uint8_t kBottomLeft = 192;  // └
constexpr std::uint8_t kBottomRight = 217; // ┘
}  // namespace

void Console::DrawHLine(int x1, int y, int x2) {
  GotoXY(x1, y);
  // A two-column box leaves no cells between its corners; a more reversed span would become a huge
  // string length.
  if (x1 > x2) return;
  Write(std::string(static_cast<std::size_t>(x2 - x1 + 1), static_cast<char>(kHLine)));
}

void Console::DrawVLine(int x, int y1, int y2) {
  for (int row = y1; row <= y2; ++row) {
    GotoXY(x, row);
    PutChar(kVLine);
  }
}

void Console::ClearInside(int x1, int y1, int x2, int y2) {
  // The coordinates are the frame's own and its cells stay untouched: x1 = 1, x2 = 10 gives 8
  // blanks from column 2.
  if (x2 - x1 - 1 <= 0) return;
  const std::string blanks(static_cast<std::size_t>(x2 - x1 - 1), ' ');
  for (int row = y1 + 1; row <= y2 - 1; ++row) WriteAt(x1 + 1, row, blanks);
}

void Console::DrawBox(int x1, int y1, int x2, int y2) {
  GotoXY(x1, y1);
  PutChar(kTopLeft);
  DrawHLine(x1 + 1, y1, x2 - 1);
  GotoXY(x2, y1);
  PutChar(kTopRight);
  GotoXY(x1, y2);
  PutChar(kBottomLeft);
  DrawHLine(x1 + 1, y2, x2 - 1);
  GotoXY(x2, y2);
  PutChar(kBottomRight);
  DrawVLine(x1, y1 + 1, y2 - 1);
  DrawVLine(x2, y1 + 1, y2 - 1);
  // This erases what was inside, so contents must be written after DrawBox.
  ClearInside(x1, y1, x2, y2);
}

}  // namespace console
