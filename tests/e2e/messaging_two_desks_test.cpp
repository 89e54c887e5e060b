// Two desks on one network: ALICE sends BOB messages; BOB's desk beeps and
// shows them, newest first; BOB deletes them.
#ifdef DESKHALL_HAVE_VTERM

#include "tests/support/msgnews_desks.h"

namespace msgnews {
namespace {

class MessagingTwoDesks : public TwoDesks {
 protected:
  // ALICE's message center sends `text` to BOB (the second user in name
  // order).
  static void SendToBob(testsupport::PtySession& alice, const std::string& text) {
    alice.SendKey("Insert");
    ASSERT_TRUE(alice.WaitForText("<ENTER>=Finish")) << alice.Screen();
    alice.SendKey("Down");
    alice.SendKey("Space");
    alice.SendKey("Enter");
    ASSERT_TRUE(alice.WaitForText("Selected Recipients")) << alice.Screen();
    Type(alice, text);
    for (int line = 0; line < 4; ++line) alice.SendKey("Enter");
    ASSERT_TRUE(alice.WaitForRow(4, " 0 of  0")) << alice.Screen();  // back in the message center
  }
};

TEST_F(MessagingTwoDesks, BobSeesAlicesMessagesNewestFirstAndDeletesThem) {
  auto alice = Desk("A");
  auto bob = Desk("B");
  ASSERT_TRUE(bob->WaitForRow(6, "No Message!")) << bob->Screen();
  bob->Pump(2500);  // the first stamp check after the load has passed
  const int bellsBefore = bob->Bells();

  alice->SendKey("0");  // main choice 1: the message center takes the keyboard
  ASSERT_TRUE(alice->WaitForRow(4, " 0 of  0")) << alice->Screen();
  SendToBob(*alice, "hello bob");
  ASSERT_TRUE(bob->WaitForRow(7, "HELLO BOB", 15000)) << bob->Screen();
  EXPECT_NE(bob->Row(6).find("From: ALICE"), std::string::npos) << bob->Row(6);
  EXPECT_GT(bob->Bells(), bellsBefore);

  SendToBob(*alice, "second one");
  ASSERT_TRUE(bob->WaitForRow(7, "SECOND ONE", 15000)) << bob->Screen();
  EXPECT_NE(bob->Row(9).find("HELLO BOB"), std::string::npos) << bob->Screen();

  // BOB takes the message center and deletes the newest, then the other.
  bob->SendKey("0");
  ASSERT_TRUE(bob->WaitForRow(4, " 1 of  2")) << bob->Screen();
  bob->SendKey("Delete");
  ASSERT_TRUE(bob->WaitForRow(7, "HELLO BOB")) << bob->Screen();
  ASSERT_TRUE(bob->WaitForRow(4, " 1 of  1")) << bob->Screen();
  bob->SendKey("Delete");
  ASSERT_TRUE(bob->WaitForRow(6, "No Message!")) << bob->Screen();

  // The store is empty for good: a new desk of BOB lists nothing.
  bob->SendKey("Esc");
  bob->SendKey("Esc");
  EXPECT_TRUE(bob->WaitExit(5000, nullptr));
  auto again = Desk("B");
  EXPECT_TRUE(again->WaitForRow(6, "No Message!")) << again->Screen();
  alice->SendKey("Esc");
  alice->SendKey("Esc");
  EXPECT_TRUE(alice->WaitExit(5000, nullptr));
}

}  // namespace
}  // namespace msgnews

#endif  // DESKHALL_HAVE_VTERM
