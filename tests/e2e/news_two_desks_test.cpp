// Two desks tuned to one station: ALICE broadcasts; the news scrolls on her
// desk and, after BOB's station poll, on his.
#ifdef DESKHALL_HAVE_VTERM

#include "tests/support/msgnews_desks.h"

namespace msgnews {
namespace {

class NewsTwoDesks : public TwoDesks {};

TEST_F(NewsTwoDesks, AliceBroadcastsAndBobSeesItScroll) {
  auto alice = Desk("A");
  auto bob = Desk("B");
  ASSERT_TRUE(bob->WaitForRow(24, "SPORT")) << bob->Screen();
  ASSERT_TRUE(bob->WaitForRow(24, "From DESK: WELCOME", 10000)) << bob->Row(24);

  alice->SendKey("9");  // main choice 10: the StationList
  ASSERT_TRUE(alice->WaitForRow(15, "S - SPORT")) << alice->Screen();
  alice->SendKey("Insert");
  ASSERT_TRUE(alice->WaitForText("(0=Sun .. 6=Sat)")) << alice->Screen();
  Type(*alice, "goal for us");
  alice->SendKey("Enter");
  alice->SendKey("3");
  alice->SendKey("Enter");
  ASSERT_TRUE(alice->WaitForRow(24, "From ALICE: GOAL FOR US", 15000)) << alice->Row(24);
  ASSERT_TRUE(bob->WaitForRow(24, "From ALICE: GOAL FOR US", 20000)) << bob->Row(24);
  // The welcome item is still there, the two take turns.
  ASSERT_TRUE(bob->WaitForRow(24, "From DESK: WELCOME", 20000)) << bob->Row(24);

  for (auto* desk : {alice.get(), bob.get()}) {
    desk->SendKey("Esc");
    desk->SendKey("Esc");
    EXPECT_TRUE(desk->WaitExit(5000, nullptr));
  }
}

}  // namespace
}  // namespace msgnews

#endif  // DESKHALL_HAVE_VTERM
