#include "tools/line_input.h"

#include "platform/video_page.h"

namespace tools {

namespace {

// The cell before the cursor, across a row start.
void StepBack(console::Console& console) {
  int column = console.WhereX();
  int row = console.WhereY();
  if (column > 1) {
    --column;
  } else if (row > 1) {
    column = platform::VideoPage::kColumns;
    --row;
  }
  console.GotoXY(column, row);
}

}  // namespace

std::string ReadConsoleLine(console::Console& console) {
  std::string line;
  for (;;) {
    const console::KeyCode key = console.ReadKeyCode();
    if (key == console::key::kEnter) {
      if (console.WhereY() < platform::VideoPage::kRows) console.GotoXY(1, console.WhereY() + 1);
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
    // Printable characters only; extended keys (128 and up) and other
    // control keys are not part of a line.
    if (key < 32 || key >= 127) continue;
    if (line.size() >= kMaxLineInput) {
      console.Beep();
      continue;
    }
    line.push_back(static_cast<char>(key));
    console.Write(std::string(1, static_cast<char>(key)));
  }
}

}  // namespace tools
