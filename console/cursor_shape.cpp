// The text cursor's scan lines, kept in the video page as the video BIOS
// keeps them in its registers.
#include "console/console.h"

namespace console {

void Console::ReadCursorShape() {
  const terminal::CursorShape& shape = Page().cursorShape;
  cursorShape_.start = shape.start & 0x0F;
  cursorShape_.end = shape.end & 0x0F;
  cursorShape_.hideBits = shape.hideBits & 0x60;
}

void Console::SetCursorShape(int start, int end) {
  cursorShape_.start = static_cast<std::uint8_t>(start & 0x0F);
  cursorShape_.end = static_cast<std::uint8_t>(end & 0x0F);
  Page().cursorShape = cursorShape_;
}

// The visible underline cursor: scan lines 6-7 of a colour character cell,
// 11-12 of a monochrome one.
void Console::NormalCursor() {
  ReadCursorShape();
  cursorShape_.hideBits = 0;
  if (IsColour()) {
    SetCursorShape(6, 7);
  } else {
    SetCursorShape(11, 12);
  }
}

}  // namespace console
