#include "tools/line_input.h"

#include "terminal/video_page.h"

namespace tools {

namespace {

// The cell before the cursor, across a row start.
void StepBack(console::Console& console) {
  int column = console.WhereX();
  int row = console.WhereY();
  if (column > 1) {
    --column;
  } else if (row > 1) {
    column = terminal::VideoPage::kColumns;
    --row;
  }
  console.GotoXY(column, row);
}

// Printable ASCII, and the code page 437 characters that the terminal
// sends for typed UTF-8 (é arrives as 0x82). Not control keys, and not the
// codes of the extended keys that a terminal sends (F1 to F10 and the
// cursor keys: 187 to 211) nor the lines and blocks around them, which
// nobody types; Alt-L (166) neither.
bool TypedCharacter(console::KeyCode key) {
  if (key >= 32 && key < 127) return true;
  return key >= 128 && key != 0xA6 && (key < 0xB0 || key > 0xDF);
}

}  // namespace

std::string ReadConsoleLine(console::Console& console) {
  std::string line;
  for (;;) {
    const console::KeyCode key = console.ReadKeyCode();
    if (key == console::key::kEnter) {
      if (console.WhereY() < terminal::VideoPage::kRows) console.GotoXY(1, console.WhereY() + 1);
      return line;
    }
    if (key == console::key::kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        StepBack(console);
        console.Write(" ");
        StepBack(console);
      }
      continue;
    }
    if (!TypedCharacter(key)) continue;
    if (line.size() >= kMaxLineInput) {
      console.Beep();
      continue;
    }
    line.push_back(static_cast<char>(key));
    console.Write(std::string(1, static_cast<char>(key)));
  }
}

}  // namespace tools
