// The status line: "System Message: " in front of a field on the bottom
// row, showing still or scrolling texts over the saved screen.
#include "console/status_line.h"

#include "console/desk.h"

namespace console {

namespace {
const std::string kLabel = "System Message: ";
constexpr unsigned kScrollPauseMs = 100;
}  // namespace

StatusLine::StatusLine(Console& console, int column, int row, int width)
    : Column(column), Row(row), Width(width), console_(console) {}

void StatusLine::Init(int column, int row, int width) {
  Column = column;
  Row = row;
  Width = width;
  Step = 0;
  Shown = false;
}

void StatusLine::Open() {
  if (Shown) return;
  Shown = true;
  console_.SaveScreen();
  DeskColours(console_);
  console_.WriteAt(Column - static_cast<int>(kLabel.size()), Row, kLabel);
}

void StatusLine::Show(const std::string& text, bool still) {
  DeskColours(console_);
  const std::size_t width = static_cast<std::size_t>(Width > 0 ? Width : 0);
  console_.WriteAt(Column, Row, std::string(width, ' '));
  if (still) {
    console_.WriteAt(Column, Row, PadRight(text, width));
    return;
  }
  // Frame `Step` (1-based): while Step <= width the first Step characters
  // enter from the right edge; after that a window of `width` characters
  // ending at character Step moves out over the left edge.
  const int length = static_cast<int>(text.size());
  const int w = static_cast<int>(width);
  Step = 1;
  do {
    if (Step < w + 1) {
      console_.WriteAt(Column + w - Step, Row, PadRight(text, static_cast<std::size_t>(Step)));
    } else {
      const std::size_t first = static_cast<std::size_t>(Step - w);
      const std::string window = first < text.size() ? text.substr(first) : std::string();
      console_.WriteAt(Column, Row, PadRight(window, width));
    }
    ++Step;
    console_.PauseMs(kScrollPauseMs);
  } while (Step < length + w + 1 && !console_.KeyWaiting());
  // The key that stops a scrolling text has no other effect.
  if (console_.KeyWaiting()) console_.ReadKeyCode();
}

void StatusLine::Close() {
  if (!Shown) return;
  console_.RestoreScreen();
  Shown = false;
}

void StatusLine::Tell(const std::string& text, unsigned pauseMs) {
  const bool fits = text.size() <= static_cast<std::size_t>(Width > 0 ? Width : 0);
  const bool wasShown = Shown;
  Open();
  Show(text, fits);
  if (fits) console_.PauseMs(pauseMs);
  if (!wasShown) Close();
}

void StatusLine::Help(const std::string& text) {
  Open();
  Show(text, false);
  Close();
}

}  // namespace console
