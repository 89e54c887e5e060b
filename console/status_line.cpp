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
    : console_(console), column_(column), row_(row), width_(width) {}

void StatusLine::Init(int column, int row, int width) {
  column_ = column;
  row_ = row;
  width_ = width;
  step_ = 0;
  shown_ = false;
}

void StatusLine::Open() {
  if (shown_) return;
  shown_ = true;
  console_.SaveScreen();
  DeskColours(console_);
  console_.WriteAt(column_ - static_cast<int>(kLabel.size()), row_, kLabel);
}

void StatusLine::Show(const std::string& text, bool still) {
  DeskColours(console_);
  const std::size_t width = static_cast<std::size_t>(width_ > 0 ? width_ : 0);
  console_.WriteAt(column_, row_, std::string(width, ' '));
  if (still) {
    console_.WriteAt(column_, row_, PadRight(text, width));
    return;
  }
  // Frame `step_` (1-based): while step_ <= width the first step_ characters
  // enter from the right edge; after that a window of `width` characters
  // ending at character step_ moves out over the left edge.
  const int length = static_cast<int>(text.size());
  const int w = static_cast<int>(width);
  step_ = 1;
  do {
    if (step_ < w + 1) {
      console_.WriteAt(column_ + w - step_, row_, PadRight(text, static_cast<std::size_t>(step_)));
    } else {
      const std::size_t first = static_cast<std::size_t>(step_ - w);
      const std::string window = first < text.size() ? text.substr(first) : std::string();
      console_.WriteAt(column_, row_, PadRight(window, width));
    }
    ++step_;
    console_.PauseMs(kScrollPauseMs);
  } while (step_ < length + w + 1 && !console_.KeyWaiting());
  // The key that stops a scrolling text has no other effect.
  if (console_.KeyWaiting()) console_.ReadKeyCode();
}

void StatusLine::Close() {
  if (!shown_) return;
  console_.RestoreScreen();
  shown_ = false;
}

void StatusLine::Help(const std::string& text) {
  Open();
  Show(text, false);
  Close();
}

}  // namespace console
