/*
 * Fixes the page's position once for a given terminal size; mouse cells are then mapped back
 * through that stored result.
 */
#include "terminal/screen_place.h"

#include <algorithm>

namespace terminal {

ScreenPlace ScreenPlace::For(int rows, int columns, bool centred) {
  ScreenPlace place;
  // Zero or negative sizes become 1, so even a too small place has a first cell.
  place.terminalRows = std::max(rows, 1);
  place.terminalColumns = std::max(columns, 1);
  place.tooSmall = place.terminalRows < kMinRows || place.terminalColumns < kMinColumns;
  if (place.tooSmall) return place;
  place.firstPageRow = place.terminalRows < VideoPage::kRows ? 2 : 1;
  // With 24 rows, 25 - 2 + 1 = 24 are shown and top is 0, never negative; with 30, top is 2.
  const int shownRows = VideoPage::kRows - place.firstPageRow + 1;
  if (centred) {
    place.top = (place.terminalRows - shownRows) / 2;
    place.left = (place.terminalColumns - VideoPage::kColumns) / 2;
  }
  return place;
}

std::optional<std::pair<int, int>> ScreenPlace::PageCell(int terminalRow, int terminalColumn) const {
  if (tooSmall) return std::nullopt;
  // Inverse of TerminalRow: on 24 rows, terminal row 0 gives page row 2.
  const int row = terminalRow - top + firstPageRow;
  const int column = terminalColumn - left + 1;
  if (row < firstPageRow || row > VideoPage::kRows || column < 1 || column > VideoPage::kColumns) return std::nullopt;
  return std::make_pair(column, row);
}

}  // namespace terminal
