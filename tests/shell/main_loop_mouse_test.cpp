// The mouse in the main loop, on the headless platform: a click moves the
// highlight of the active list, a click on the highlighted line chooses it
// as Enter does, the wheel moves a submenu, and a click outside the active
// window does nothing.
#include <gtest/gtest.h>

#include "tests/shell/shell_fixture.h"
#include "tests/support/msgnews_fixture.h"

namespace shell::testing {
namespace {

using Kind = terminal::MouseEvent::Kind;

class MainLoopMouseTest : public ShellTest {
 protected:
  void Mouse(Kind kind, int column, int row) { platform_.PushMouse({kind, column, row}); }
};

TEST_F(MainLoopMouseTest, AClickMovesTheHighlightAndASecondOneChooses) {
  StandardNetwork();
  Mouse(Kind::kClick, 5, 10);    // line 4 "3 - LIST": the highlight moves there
  Mouse(Kind::kClick, 50, 7);    // the message center, not active: nothing
  Mouse(Kind::kWheelDown, 5, 10);  // the wheel does not move the main menu
  Mouse(Kind::kClick, 20, 11);   // the second row of line 4: chosen
  ASSERT_TRUE(Run());
  EXPECT_EQ(HandedOff(), Pad("/BIN/LS", 40) + Pad("-L", 20) + "4 1");
}

TEST_F(MainLoopMouseTest, ASubmenuOpensScrollsAndChoosesByTheMouse) {
  StandardNetwork();
  Mouse(Kind::kClick, 5, 8);      // line 3 "2 - TOOLS"
  Mouse(Kind::kClick, 5, 8);      // chosen: the submenu opens on its first entry
  Mouse(Kind::kWheelDown, 40, 15);  // entry 2
  Mouse(Kind::kClick, 5, 4);      // the main menu is not active now: nothing
  Mouse(Kind::kClick, 40, 23);    // below the entries: nothing
  Mouse(Kind::kClick, 40, 16);    // entry 2 is highlighted: chosen
  ASSERT_TRUE(Run());
  EXPECT_EQ(HandedOff(), Pad("/OPT/BETA", 40) + Pad("-B", 20) + "3 1");
}

TEST_F(MainLoopMouseTest, TheWheelMovesTheSubmenuBothWays) {
  StandardNetwork();
  Keys({'2'});  // TOOLS opens
  Mouse(Kind::kWheelDown, 40, 15);
  Mouse(Kind::kWheelDown, 40, 15);
  Mouse(Kind::kWheelUp, 40, 15);
  Mouse(Kind::kClick, 40, 16);  // entry 2, highlighted after down, down, up: chosen
  ASSERT_TRUE(Run());
  EXPECT_EQ(HandedOff(), Pad("/OPT/BETA", 40) + Pad("-B", 20) + "3 1");
}

// Started with no highlight (start choice 0): the first click on line 1
// only shows the highlight there; it does not open the message center.
TEST_F(MainLoopMouseTest, WithoutAHighlightTheFirstClickOnlyShowsIt) {
  StandardNetwork();
  msgnews::MakeStore(net_.File("A"));  // the message center could take the keyboard
  Mouse(Kind::kClick, 5, 4);  // line 1, where the cursor line rests unseen
  Mouse(Kind::kClick, 5, 6);  // line 2
  Mouse(Kind::kClick, 5, 6);  // chosen
  ASSERT_TRUE(Run(Args(0)));
  EXPECT_EQ(HandedOff(), Pad("C:\\WP", 40) + Pad("WP", 20) + "2 1");
}

}  // namespace
}  // namespace shell::testing
