// The status line: "System Message: " in front of a field on the bottom
// row, showing still or scrolling texts over the saved screen, and the told
// texts that the main loop shows pass by pass.
#include "console/status_line.h"

#include <algorithm>
#include <cstdint>
#include <limits>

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
  told_.clear();
}

void StatusLine::Open() {
  if (Shown) return;
  Shown = true;
  console_.SaveScreen();
  DeskColours(console_);
  console_.WriteAt(Column - static_cast<int>(kLabel.size()), Row, kLabel);
}

// Frame `step` (1-based): while step <= width the first step characters
// enter from the right edge; after that a window of `width` characters
// ending at character step moves out over the left edge.
void StatusLine::DrawScrollFrame(const std::string& text, int step) {
  const std::size_t width = FieldWidth();
  const int w = static_cast<int>(width);
  if (step < w + 1) {
    console_.WriteAt(Column + w - step, Row, PadRight(text, static_cast<std::size_t>(step)));
  } else {
    const std::size_t first = static_cast<std::size_t>(step - w);
    const std::string window = first < text.size() ? text.substr(first) : std::string();
    console_.WriteAt(Column, Row, PadRight(window, width));
  }
}

void StatusLine::Show(const std::string& text, bool still) {
  DeskColours(console_);
  const std::size_t width = FieldWidth();
  console_.WriteAt(Column, Row, std::string(width, ' '));
  if (still) {
    console_.WriteAt(Column, Row, PadRight(text, width));
    return;
  }
  const int length = static_cast<int>(text.size());
  const int w = static_cast<int>(width);
  Step = 1;
  do {
    DrawScrollFrame(text, Step);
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

void StatusLine::Help(const std::string& text) {
  Open();
  Show(text, false);
  Close();
}

void StatusLine::Tell(const std::string& text, unsigned stillMs) {
  Told told;
  told.text = text;
  told.stillMs = stillMs;
  told_.push_back(told);
}

void StatusLine::DrawTold(const Told& told) {
  DeskColours(console_);
  console_.WriteAt(Column - static_cast<int>(kLabel.size()), Row, kLabel);
  const std::size_t width = FieldWidth();
  console_.WriteAt(Column, Row, std::string(width, ' '));
  if (Fits(told.text)) {
    console_.WriteAt(Column, Row, PadRight(told.text, width));
  } else {
    DrawScrollFrame(told.text, told.step);
  }
}

bool StatusLine::NoticeStep(std::uint64_t nowMs) {
  while (!told_.empty()) {
    Told& told = told_.front();
    if (!told.started) {
      told.started = true;
      told.step = 1;
      told.nextMs = nowMs + (Fits(told.text) ? told.stillMs : kScrollPauseMs);
    } else if (nowMs >= told.nextMs) {
      bool ended = Fits(told.text);
      if (!ended) {
        // As many frames as the time that passed is worth, so a slow pass
        // does not slow the text down.
        const std::uint64_t frames = 1 + (nowMs - told.nextMs) / kScrollPauseMs;
        const int last = static_cast<int>(told.text.size() + FieldWidth());
        told.step = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(told.step) + frames,
                                                             static_cast<std::uint64_t>(last + 1)));
        told.nextMs += frames * kScrollPauseMs;
        ended = told.step > last;
      }
      if (ended) {
        told_.pop_front();
        if (told_.empty()) {
          // The label and the field go; the row's owner draws it again.
          DeskColours(console_);
          console_.WriteAt(Column - static_cast<int>(kLabel.size()), Row,
                           std::string(kLabel.size() + FieldWidth(), ' '));
          return true;
        }
        continue;
      }
    }
    DrawTold(told);
    return false;
  }
  return false;
}

std::uint64_t StatusLine::MsUntilNoticeStep(std::uint64_t nowMs) const {
  if (told_.empty()) return std::numeric_limits<std::uint64_t>::max();
  const Told& told = told_.front();
  if (!told.started || nowMs >= told.nextMs) return 0;
  return told.nextMs - nowMs;
}

}  // namespace console
