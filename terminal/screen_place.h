// Where the 80 x 25 page stands on a terminal of any size: the terminal's
// rows and columns that show it, and the page row given up on a terminal of
// 24 rows. Pure arithmetic, so that drawing and the mouse agree on it.
//
// On 24 rows the page's first row is not shown: it holds only the top edge
// of the title bar, while every dialog, box and text of the desk lies on
// rows 2 to 25 (the recipient box of the send dialog reaches row 25). Below
// 80 x 24 the page cannot be shown at all.
#pragma once

#include <optional>
#include <utility>

#include "terminal/video_page.h"

namespace terminal {

struct ScreenPlace {
  static constexpr int kMinRows = VideoPage::kRows - 1;
  static constexpr int kMinColumns = VideoPage::kColumns;

  int terminalRows = 0, terminalColumns = 0;  // the terminal's size
  bool tooSmall = true;
  int firstPageRow = 1;         // the page row shown on the top row of the page area
  int top = 0, left = 0;        // terminal row and column (0-based) of that page row's first cell

  // `centred`: the page stands in the middle of a larger terminal (the
  // spare rows and columns split evenly, the odd one below and right);
  // otherwise at the top left.
  static ScreenPlace For(int rows, int columns, bool centred);

  // The terminal row (0-based) that shows page row `row` (1..25), or -1
  // when that row is not shown.
  int TerminalRow(int row) const { return row < firstPageRow ? -1 : top + row - firstPageRow; }
  int TerminalColumn(int column) const { return left + column - 1; }
  // The page cell (column, row, 1-based) shown at the terminal's (0-based)
  // row and column, if the page shows there.
  std::optional<std::pair<int, int>> PageCell(int terminalRow, int terminalColumn) const;
};

}  // namespace terminal
