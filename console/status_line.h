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
  bool Shown() const { return shown_; }
  int Step() const { return step_; }

 private:
  Console& console_;
  int column_;
  int row_;
  int width_;
  int step_ = 0;
  bool shown_ = false;
};

}  // namespace console
