// The saved-screen stack and the cursor shape.
#include <gtest/gtest.h>

#include "tests/console/console_fixture.h"

namespace console::testing {
namespace {

// Exercises the console's saved-screen stack and cursor shape by comparing the platform's page
// before and after each call. Tests that need known contents call DrawSomething first, which also
// leaves the cursor at 7, 9 for the later position checks.
class ScreenStackTest : public ConsoleTest {
 protected:
  void DrawSomething() {
    console_.SetAttribute(0x1E);
    console_.WriteAt(1, 1, "TOP LEFT");
    console_.SetAttribute(0x4F);
    console_.WriteAt(70, 25, "BOTTOM");
    // The 80 x 25 cells take two bytes each, 4000 in all, so index 4050 shows whether a save
    // covers the whole page and not just its visible part.
    platform_.Page().bytes[4050] = 0xA5;  // a spare byte past the cells
    console_.GotoXY(7, 9);
  }
};

TEST_F(ScreenStackTest, RestoreBringsBackCharactersColoursAndCursor) {
  DrawSomething();
  const auto before = platform_.Page().bytes;
  console_.SaveScreen();
  EXPECT_EQ(console_.SavedScreens(), 1u);

  // Changed after the save, so the check below can tell that a restore leaves the attribute alone.
  console_.SetAttribute(0x34);
  console_.DrawBox(1, 1, 80, 25);
  platform_.Page().bytes[4050] = 0;
  console_.GotoXY(40, 13);
  console_.RestoreScreen();

  EXPECT_EQ(platform_.Page().bytes, before);
  EXPECT_EQ(console_.WhereX(), 7);
  EXPECT_EQ(console_.WhereY(), 9);
  EXPECT_EQ(console_.Attribute(), 0x34);  // colours in force are not changed
  EXPECT_EQ(console_.SavedScreens(), 0u);
}

TEST_F(ScreenStackTest, NestedPairsRestoreInnermostFirst) {
  DrawSomething();
  const auto outer = platform_.Page().bytes;
  console_.SaveScreen();
  console_.DrawBox(10, 5, 40, 10);
  console_.GotoXY(11, 6);
  // Taken after the box and cursor move but before the second save, so it must match what the
  // first restore brings back.
  const auto inner = platform_.Page().bytes;
  console_.SaveScreen();
  console_.ClrScr();

  console_.RestoreScreen();
  EXPECT_EQ(platform_.Page().bytes, inner);
  EXPECT_EQ(console_.WhereX(), 11);
  console_.RestoreScreen();
  EXPECT_EQ(platform_.Page().bytes, outer);
  EXPECT_EQ(console_.WhereX(), 7);
}

TEST_F(ScreenStackTest, OverflowAndUnderflowLeaveThePageAndStackIntact) {
  // The three saves beyond the capacity are dropped without being counted, so exactly
  // kScreenStackCapacity restores empty the stack.
  for (std::size_t i = 0; i < Console::kScreenStackCapacity + 3; ++i) console_.SaveScreen();
  EXPECT_EQ(console_.SavedScreens(), Console::kScreenStackCapacity);
  for (std::size_t i = 0; i < Console::kScreenStackCapacity; ++i) console_.RestoreScreen();
  EXPECT_EQ(console_.SavedScreens(), 0u);

  DrawSomething();
  const auto before = platform_.Page().bytes;
  console_.RestoreScreen();
  EXPECT_EQ(platform_.Page().bytes, before);
  EXPECT_EQ(console_.WhereX(), 7);
  EXPECT_EQ(console_.SavedScreens(), 0u);
}

TEST_F(ScreenStackTest, SetCursorShapeKeepsTheHideBits) {
  platform_.Page().cursorShape = terminal::CursorShape{0x16, 0x17, 0x20};
  console_.ReadCursorShape();
  EXPECT_EQ(console_.CursorShape(), (terminal::CursorShape{6, 7, 0x20}));
  // Start and end keep their low four bits: 0x30 gives 0 and 0x1D gives 13. The 0x20 read from the
  // page stays.
  console_.SetCursorShape(0x30, 0x1D);
  EXPECT_EQ(platform_.Page().cursorShape, (terminal::CursorShape{0, 13, 0x20}));
  EXPECT_TRUE(platform_.Page().CursorHidden());
}

TEST_F(ScreenStackTest, NormalCursorShowsTheUnderlineOfTheDisplay) {
  struct Case {
    bool colour;
    terminal::CursorShape expected;
  };
  for (const Case& c : {Case{true, {6, 7, 0}}, Case{false, {11, 12, 0}}}) {
    platform_.SetColour(c.colour);
    // Starts hidden and full height, so NormalCursor has to change both the lines and the hide
    // bits.
    platform_.Page().cursorShape = terminal::CursorShape{0, 13, 0x20};
    console_.NormalCursor();
    EXPECT_EQ(platform_.Page().cursorShape, c.expected) << "colour " << c.colour;
    EXPECT_FALSE(platform_.Page().CursorHidden());
  }
}

}  // namespace
}  // namespace console::testing
