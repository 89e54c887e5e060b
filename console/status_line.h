// The status line on row 24: "System Message: " and a 60-column field for
// still or scrolling texts; the screen under it is saved while it is open.
#pragma once

#include <string>

#include "console/console.h"

namespace console {

class StatusLine {
 public:
  StatusLine(Console& console, int column, int row, int width);
  // Sets the field (start-up: column 19, row 24, width 60); closed.
  void Init(int column, int row, int width);
  void Open();
  void Show(const std::string& text, bool still);
  void Close();
  void Help(const std::string& text);
  // Tells the user something that went wrong ("Not delivered to JONES:
  // ..."): a text that fits the field stands still for `pauseMs`, a longer
  // one scrolls through it once (a key stops it); then the field closes.
  void Tell(const std::string& text, unsigned pauseMs = kTellPauseMs);
  static constexpr unsigned kTellPauseMs = 2000;

  int Column;          // first column of the message field
  int Row;             // its row
  int Width;           // columns of the field
  int Step = 0;        // frame counter of a scrolling text
  bool Shown = false;  // open: the screen under it saved, the label shown

 private:
  Console& console_;
};

}  // namespace console
