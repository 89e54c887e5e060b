// Text output into the video page at the cursor, in the current colours.
//
// Every byte is written as a glyph (as writing to video memory does), so a
// control byte in a text from a file cannot move the cursor or scroll the
// desk. Text that runs past column 80 continues on the next row, like the PC
// console; text that would run past the last cell of the page is dropped
// and the cursor rests on that cell: the page never scrolls.
#include <algorithm>

#include "console/console.h"

namespace console {

namespace {
constexpr int kCells = terminal::VideoPage::kColumns * terminal::VideoPage::kRows;
}

void Console::PutChar(std::uint8_t c) { Write(std::string(1, static_cast<char>(c))); }

void Console::Write(const std::string& text) {
  terminal::VideoPage& page = Page();
  int cell = (page.cursorRow - 1) * terminal::VideoPage::kColumns + (page.cursorColumn - 1);
  for (const char c : text) {
    if (cell >= kCells) break;
    page.bytes[static_cast<std::size_t>(cell) * 2] = static_cast<std::uint8_t>(c);
    page.bytes[static_cast<std::size_t>(cell) * 2 + 1] = attribute_;
    ++cell;
  }
  cell = std::min(cell, kCells - 1);
  page.cursorColumn = static_cast<std::uint8_t>(cell % terminal::VideoPage::kColumns + 1);
  page.cursorRow = static_cast<std::uint8_t>(cell / terminal::VideoPage::kColumns + 1);
}

void Console::WriteAt(int column, int row, const std::string& text) {
  GotoXY(column, row);
  Write(text.substr(0, 80));
}

// Positions outside the page are brought to its nearest edge, so that no
// caller can place the cursor (and hence text) off the page.
void Console::GotoXY(int column, int row) {
  terminal::VideoPage& page = Page();
  page.cursorColumn = static_cast<std::uint8_t>(std::clamp(column, 1, terminal::VideoPage::kColumns));
  page.cursorRow = static_cast<std::uint8_t>(std::clamp(row, 1, terminal::VideoPage::kRows));
}

int Console::WhereX() const { return platform_.Page().cursorColumn; }
int Console::WhereY() const { return platform_.Page().cursorRow; }

void Console::ClrScr() {
  terminal::VideoPage& page = Page();
  for (int cell = 0; cell < kCells; ++cell) {
    page.bytes[static_cast<std::size_t>(cell) * 2] = ' ';
    page.bytes[static_cast<std::size_t>(cell) * 2 + 1] = attribute_;
  }
  page.cursorColumn = 1;
  page.cursorRow = 1;
}

void Console::ClrEol() {
  terminal::VideoPage& page = Page();
  for (int column = page.cursorColumn; column <= terminal::VideoPage::kColumns; ++column) {
    page.Char(column, page.cursorRow) = ' ';
    page.Attr(column, page.cursorRow) = attribute_;
  }
}

// Attribute byte: bits 0-3 text colour, bits 4-6 background, bit 7 blink.
void Console::TextColor(int colour) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x8F));
}

void Console::TextBackground(int colour) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((colour << 4) & 0x70));
}

}  // namespace console
