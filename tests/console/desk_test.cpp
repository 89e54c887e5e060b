// The desk colours, the desk frame and the title bar with its clock.
#include <gtest/gtest.h>

#include "console/desk.h"
#include "tests/console/console_fixture.h"

namespace console::testing {
namespace {

class DeskTest : public ConsoleTest {};

TEST_F(DeskTest, ColourPairsOfColourAndMonochromeDisplays) {
  struct Case {
    bool colour;
    std::uint8_t desk, plain, highlight;
  };
  // The high hex digit is the background, the low one the text: 0x71 is blue on light grey, 0x0F
  // bright white on black. A plain line has the same pair as the desk on both displays.
  for (const Case& c : {Case{true, 0x71, 0x71, 0x34}, Case{false, 0x70, 0x70, 0x0F}}) {
    platform_.SetColour(c.colour);
    DeskColours(console_);
    EXPECT_EQ(console_.Attribute(), c.desk) << "colour " << c.colour;
    LineColours(console_, false);
    EXPECT_EQ(console_.Attribute(), c.plain) << "colour " << c.colour;
    LineColours(console_, true);
    EXPECT_EQ(console_.Attribute(), c.highlight) << "colour " << c.colour;
  }
}

// The whole frame, row by row, in the drawing alphabet of the fixture.
std::vector<std::string> ExpectedFrame() {
  // Each row is 80 cells wide, here 2 + 28 + 1 + 47 + 2, which puts the bars in columns 2, 31 and
  // 79.
  const std::string plain = " |" + Repeat(' ', 28) + "|" + Repeat(' ', 47) + "| ";
  // The line runs between two plain bars without joints, unlike row 12, where it meets them in >
  // and <.
  const std::string lineAcross = " |" + Repeat(' ', 28) + "|" + Repeat('-', 47) + "| ";
  const std::string wide = " |" + Repeat(' ', 76) + "| ";
  std::vector<std::string> rows;
  rows.push_back(" F" + Repeat('-', 76) + "7 ");
  rows.push_back(wide);
  rows.push_back(" >" + Repeat('-', 28) + "T" + Repeat('-', 47) + "< ");
  rows.push_back(plain);
  rows.push_back(lineAcross);
  for (int row = 6; row <= 11; ++row) rows.push_back(plain);
  rows.push_back(" |" + Repeat(' ', 28) + ">" + Repeat('-', 47) + "< ");
  rows.push_back(plain);
  rows.push_back(lineAcross);
  for (int row = 15; row <= 22; ++row) rows.push_back(plain);
  rows.push_back(" >" + Repeat('-', 28) + "^" + Repeat('-', 47) + "< ");
  rows.push_back(wide);
  rows.push_back(" L" + Repeat('-', 76) + "J ");
  return rows;
}

TEST_F(DeskTest, FrameIsFiveBoxesTwoLinesAndTheirJointsInDeskColours) {
  for (const bool colour : {true, false}) {
    platform_.SetColour(colour);
    // Another colour and a row of x are put on the page first, so that the test shows the frame
    // replacing both text and attributes.
    console_.SetAttribute(0x4F);
    console_.WriteAt(1, 1, Repeat('x', 80));
    DrawDeskFrame(console_);
    const std::vector<std::string> expected = ExpectedFrame();
    const std::uint8_t desk = colour ? 0x71 : 0x70;
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(Row(row), expected[static_cast<std::size_t>(row - 1)]) << "row " << row;
      EXPECT_EQ(AttrRow(row, desk), Repeat('.', 80)) << "row " << row << " colour " << colour;
    }
  }
}

TEST_F(DeskTest, TitleBarShowsDateNameAndClockAndLeavesTheCursorOnTheClock) {
  DrawTitle(console_, "JOHN SMITH      ");
  // The columns are 3..14 for the date with a three-letter weekday, 32 onwards for the title and
  // 71..78 for the clock.
  EXPECT_EQ(Row(2), " |90.05.23 Wed" + Repeat(' ', 17) + "DESKHALL - JOHN SMITH" + Repeat(' ', 18) + "09:05:07| ");
  // Row turns glyph 196 into a hyphen, so a box line in place of the real hyphen would pass above;
  // the raw text tells them apart.
  EXPECT_EQ(platform_.RowText(2, 32, 42), "DESKHALL - ");
  EXPECT_EQ(AttrRow(2, 0x71), Repeat('.', 80));
  EXPECT_EQ(console_.WhereX(), 78);
  EXPECT_EQ(console_.WhereY(), 2);
  // The test never calls DrawDeskFrame itself, so the line under the title must come with
  // DrawTitle.
  EXPECT_EQ(Row(3), ExpectedFrame()[2]);
}

TEST_F(DeskTest, AnOverlongNameStaysOffTheClock) {
  DrawTitle(console_, Repeat('N', 40));
  // Of the 40 letters 16 remain, in columns 43..58; twelve blanks follow up to the clock at 71.
  EXPECT_EQ(platform_.RowText(2, 43, 80), Repeat('N', 16) + Repeat(' ', 12) + "09:05:07" + Glyphs("|") + " ");
}

TEST_F(DeskTest, ClockShowsTheNewDateAtMidnight) {
  platform_.SetTime(platform::LocalTime{1990, 5, 23, 3, 23, 59, 59});
  DrawTitle(console_, "ANN");
  EXPECT_EQ(platform_.RowText(2, 3, 14), "90.05.23 Wed");
  EXPECT_EQ(platform_.RowText(2, 71, 78), "23:59:59");
  // One second brings the clock to exactly 00:00:00, the reading at which this update also renews
  // the date.
  platform_.AdvanceMs(1000);
  UpdateClock(console_);
  EXPECT_EQ(platform_.RowText(2, 71, 78), "00:00:00");
  EXPECT_EQ(platform_.RowText(2, 3, 14), "90.05.24 Thu");
  EXPECT_EQ(console_.DateText(), "90.05.24 Thursday");
  EXPECT_EQ(console_.WhereX(), 78);
}

TEST_F(DeskTest, APassThatMissesMidnightKeepsTheOldDate) {
  platform_.SetTime(platform::LocalTime{1990, 5, 23, 3, 23, 59, 59});
  DrawTitle(console_, "ANN");
  // Two seconds step over 00:00:00, so the update sees 00:00:01 and leaves both the drawn date and
  // DateText on the 23rd.
  platform_.AdvanceMs(2000);
  UpdateClock(console_);
  EXPECT_EQ(platform_.RowText(2, 71, 78), "00:00:01");
  EXPECT_EQ(platform_.RowText(2, 3, 14), "90.05.23 Wed");
  EXPECT_EQ(console_.DateText(), "90.05.23 Wednesday");
}

TEST_F(DeskTest, ClockIsDrawnInDeskColoursWhateverWasSelected) {
  DrawTitle(console_, "ANN");
  LineColours(console_, true);
  UpdateClock(console_);
  EXPECT_EQ(AttrRow(2, 0x71, 71, 78), Repeat('.', 8));
  // The highlight pair chosen before is not restored: after UpdateClock the desk pair is selected,
  // and a caller that goes on drawing a line must choose its colours again.
  EXPECT_EQ(console_.Attribute(), 0x71);
}

}  // namespace
}  // namespace console::testing
