// Text output, colours, lines and boxes on the video page.
#include <gtest/gtest.h>

#include "tests/console/console_fixture.h"

namespace console::testing {
namespace {

// Writes through the console and reads the video page back as characters and attributes. Colours
// set first apply to later output, and the cursor is part of what is checked: text moves it on,
// erasing to the end of the row leaves it, and clearing the screen homes it. Many cases lie at the
// edges of the 80 by 25 page, where output has to wrap, be cut or stay inside the cells.
class ScreenOutputTest : public ConsoleTest {};

TEST_F(ScreenOutputTest, ColoursSetTheNibblesOfTheAttribute) {
  console_.SetAttribute(0x07);
  console_.TextColor(1);
  console_.TextBackground(7);
  EXPECT_EQ(console_.Attribute(), 0x71);
  console_.TextColor(14);
  EXPECT_EQ(console_.Attribute(), 0x7E);
  console_.TextBackground(0);
  EXPECT_EQ(console_.Attribute(), 0x0E);
  // A background above 7 keeps to bits 4-6.
  console_.TextBackground(15);
  // 15 is 1111 in binary; its lower three bits give 0x70 and the top bit is dropped, so bit 7
  // stays clear and the foreground 0x0E is kept.
  EXPECT_EQ(console_.Attribute(), 0x7E);
}

TEST_F(ScreenOutputTest, WriteAtWritesInTheCurrentColoursAndLeavesTheCursorAfterTheText) {
  // Clearing before the colour change leaves the cells around the word at 0x07, which the
  // neighbour checks rely on.
  console_.ClrScr();
  console_.SetAttribute(0x1E);
  console_.WriteAt(10, 5, "HELLO");
  EXPECT_EQ(Row(5, 9, 16), " HELLO  ");
  EXPECT_EQ(AttrRow(5, 0x1E, 10, 14), ".....");
  EXPECT_EQ(platform_.Page().Attr(9, 5), 0x07);
  EXPECT_EQ(platform_.Page().Attr(15, 5), 0x07);
  EXPECT_EQ(console_.WhereX(), 15);
  EXPECT_EQ(console_.WhereY(), 5);
}

TEST_F(ScreenOutputTest, TextPastColumn80ContinuesOnTheNextRow) {
  console_.WriteAt(78, 1, "ABCDE");
  EXPECT_EQ(Row(1, 78, 80), "ABC");
  // A cell never written holds 0. It is built as a std::string because a zero inside a plain
  // literal would end the text.
  EXPECT_EQ(Row(2, 1, 3), "DE" + std::string(1, '\0'));
  EXPECT_EQ(console_.WhereX(), 3);
  EXPECT_EQ(console_.WhereY(), 2);
}

TEST_F(ScreenOutputTest, TextNeverRunsOffTheEndOfThePage) {
  // 80 columns by 25 rows at two bytes a cell take bytes 0 to 3999.
  platform_.Page().bytes[4000] = 0x5A;  // first spare byte after the cells
  console_.WriteAt(79, 25, "ABCD");
  EXPECT_EQ(Row(25, 79, 80), "AB");
  EXPECT_EQ(platform_.Page().bytes[4000], 0x5A);
  // C and D are dropped, and the cursor stays on the last cell instead of wrapping to a row 26.
  EXPECT_EQ(console_.WhereX(), 80);
  EXPECT_EQ(console_.WhereY(), 25);
}

TEST_F(ScreenOutputTest, WriteAtCutsTheTextTo80Characters) {
  console_.WriteAt(1, 1, Repeat('x', 100));
  EXPECT_EQ(Row(1), Repeat('x', 80));
  EXPECT_EQ(platform_.Page().Char(1, 2), 0);
  // The 80th character fills the row, so the cursor has already wrapped although row 2 is
  // untouched.
  EXPECT_EQ(console_.WhereX(), 1);
  EXPECT_EQ(console_.WhereY(), 2);
}

TEST_F(ScreenOutputTest, ControlBytesAreWrittenAsGlyphs) {
  console_.WriteAt(1, 1, "\r\n\a\b");
  EXPECT_EQ(platform_.RowText(1, 1, 4), "\r\n\a\b");
  EXPECT_EQ(platform_.Bells(), 0);
  EXPECT_EQ(console_.WhereX(), 5);
}

TEST_F(ScreenOutputTest, PositionsOffThePageAreBroughtToItsEdge) {
  console_.GotoXY(0, 30);
  EXPECT_EQ(console_.WhereX(), 1);
  EXPECT_EQ(console_.WhereY(), 25);
  console_.GotoXY(200, -3);
  EXPECT_EQ(console_.WhereX(), 80);
  EXPECT_EQ(console_.WhereY(), 1);
}

TEST_F(ScreenOutputTest, ClrScrBlanksAllCellsInTheCurrentColoursAndHomesTheCursor) {
  platform_.Page().bytes[4095] = 0x33;
  console_.SetAttribute(0x71);
  console_.GotoXY(40, 12);
  console_.ClrScr();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(Row(row), Repeat(' ', 80));
    EXPECT_EQ(AttrRow(row, 0x71), Repeat('.', 80));
  }
  EXPECT_EQ(platform_.Page().bytes[4095], 0x33);
  EXPECT_EQ(console_.WhereX(), 1);
  EXPECT_EQ(console_.WhereY(), 1);
}

TEST_F(ScreenOutputTest, ClrEolBlanksFromTheCursorToTheEndOfTheRowOnly) {
  console_.WriteAt(1, 3, Repeat('x', 80));
  console_.WriteAt(1, 4, "y");
  console_.SetAttribute(0x4F);
  console_.GotoXY(60, 3);
  console_.ClrEol();
  EXPECT_EQ(Row(3), Repeat('x', 59) + Repeat(' ', 21));
  EXPECT_EQ(AttrRow(3, 0x4F, 60, 80), Repeat('.', 21));
  EXPECT_EQ(Row(4, 1, 1), "y");
  EXPECT_EQ(console_.WhereX(), 60);
}

TEST_F(ScreenOutputTest, DrawBoxOverTheTitleBar) {
  console_.SetAttribute(0x71);
  console_.WriteAt(1, 2, Repeat('x', 80));
  console_.DrawBox(2, 1, 79, 3);
  EXPECT_EQ(Row(1, 2, 79), "F" + Repeat('-', 76) + "7");
  // The box covers columns 2 to 79: two sides and 76 blanked cells inside. The x's in columns 1
  // and 80 lie outside and survive.
  EXPECT_EQ(Row(2), "x|" + Repeat(' ', 76) + "|x");
  EXPECT_EQ(Row(3, 2, 79), "L" + Repeat('-', 76) + "J");
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(AttrRow(row, 0x71, 2, 79), Repeat('.', 78));
}

TEST_F(ScreenOutputTest, LinesOfOneAndNoCells) {
  console_.DrawHLine(5, 1, 5);
  console_.DrawHLine(9, 1, 8);  // first > last: nothing
  console_.DrawVLine(3, 4, 4);
  console_.DrawVLine(3, 8, 7);
  // Columns 4 to 10 hold only the one-cell line at 5; the reversed line from 9 to 8 has drawn
  // nothing.
  EXPECT_EQ(Row(1, 4, 10), std::string(1, '\0') + "-" + std::string(5, '\0'));
  EXPECT_EQ(Row(4, 3, 3), "|");
  EXPECT_EQ(platform_.Page().Char(3, 7), 0);
  EXPECT_EQ(platform_.Page().Char(3, 8), 0);
}

TEST_F(ScreenOutputTest, SmallestBoxHasNoInside) {
  console_.WriteAt(1, 1, "....");
  console_.WriteAt(1, 2, "....");
  // Two by two cells are all corners, so no side or blank is drawn and the dots beside the box
  // remain.
  console_.DrawBox(1, 1, 2, 2);
  EXPECT_EQ(Row(1, 1, 4), "F7..");
  EXPECT_EQ(Row(2, 1, 4), "LJ..");
}

}  // namespace
}  // namespace console::testing
