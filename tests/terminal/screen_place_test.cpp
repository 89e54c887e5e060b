// Where the page stands on terminals of every size, and the cell a mouse
// report names back on the page.
#include "terminal/screen_place.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

TEST(ScreenPlace, SizesAndPlaces) {
  struct Case {
    int rows, columns;
    bool centred;
    bool tooSmall;
    // firstPageRow counts page rows from 1; top and left are the blank terminal rows and columns
    // before the page.
    int firstPageRow, top, left;
  };
  // Centring halves the spare space and rounds down: 43 x 132 gives (43 - 25) / 2 = 9 and (132 -
  // 80) / 2 = 26, while 26 x 81 gives 0 and 0.
  const Case cases[] = {
      {25, 80, true, false, 1, 0, 0},    {24, 80, true, false, 2, 0, 0},   {23, 80, true, true, 1, 0, 0},
      {24, 79, true, true, 1, 0, 0},     {20, 60, true, true, 1, 0, 0},    {43, 132, true, false, 1, 9, 26},
      {43, 132, false, false, 1, 0, 0},  {30, 100, true, false, 1, 2, 10}, {26, 81, true, false, 1, 0, 0},
      {24, 100, true, false, 2, 0, 10},  {0, 0, true, true, 1, 0, 0},
  };
  for (const auto& c : cases) {
    const ScreenPlace place = ScreenPlace::For(c.rows, c.columns, c.centred);
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + (c.centred ? " centred" : ""));
    EXPECT_EQ(place.tooSmall, c.tooSmall);
    // For a size that is too small the last three numbers of the case are not compared.
    if (c.tooSmall) continue;
    EXPECT_EQ(place.firstPageRow, c.firstPageRow);
    EXPECT_EQ(place.top, c.top);
    EXPECT_EQ(place.left, c.left);
  }
}

TEST(ScreenPlace, RowsAndCellsBothWays) {
  const ScreenPlace small = ScreenPlace::For(24, 80, true);
  EXPECT_EQ(small.TerminalRow(1), -1);  // given up
  EXPECT_EQ(small.TerminalRow(2), 0);
  EXPECT_EQ(small.TerminalRow(25), 23);
  // PageCell takes row then column from 0, but returns column then row from 1.
  EXPECT_EQ(small.PageCell(0, 0), std::make_pair(1, 2));
  EXPECT_EQ(small.PageCell(23, 79), std::make_pair(80, 25));
  EXPECT_FALSE(small.PageCell(24, 0));

  const ScreenPlace large = ScreenPlace::For(43, 132, true);
  EXPECT_EQ(large.TerminalRow(1), 9);
  EXPECT_EQ(large.TerminalColumn(2), 27);  // the frame's corner: column 28 counted from 1
  EXPECT_EQ(large.PageCell(9, 27), std::make_pair(2, 1));
  // The page covers rows 9 to 33 and columns 26 to 105; each pair lies one cell outside a
  // different edge.
  for (const auto& [row, column] : {std::pair{8, 30}, {34, 30}, {20, 25}, {20, 106}}) {
    EXPECT_FALSE(large.PageCell(row, column)) << row << "," << column;
  }
  EXPECT_FALSE(ScreenPlace::For(20, 60, true).PageCell(0, 0));
}

}  // namespace
}  // namespace terminal
