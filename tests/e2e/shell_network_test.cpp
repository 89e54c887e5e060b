// Two real desks on one network made by the setup tools: a message sent from
// ALICE's desk reaches BOB's message center, and news posted to the station
// on display reaches BOB's ticker, both through the change stamps that every
// desk polls.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::BinaryPath;
using testsupport::PtyOptions;
using testsupport::PtySession;

int Shell(const std::string& command) { return std::system(command.c_str()); }

class ShellNetworkE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string cd = "cd '" + net_.Path() + "' && ";
    ASSERT_EQ(Shell(cd + "printf 'ALICE\\nBOB\\n\\n\\n\\n\\n\\n\\n' | '" + BinaryPath("userprep") + "' >/dev/null"), 0);
    ASSERT_EQ(Shell(cd + "mkdir -p news && '" + BinaryPath("newsprep") + "' news/LOBBY.DAT >/dev/null"), 0);
    for (const char* user : {"A", "B"}) {
      ASSERT_EQ(Shell(cd + "'" + BinaryPath("menuprep") + "' --delay 20 --station Lobby=news/LOBBY.DAT menus/" + user +
                      " >/dev/null"),
                0);
    }
  }

  PtyOptions Desk(const std::string& letter) {
    PtyOptions options;
    options.argv = {BinaryPath("deskhall"), ".", "menus/" + letter, "0", "0", "1", "1"};
    options.cwd = net_.Path();
    return options;
  }

  // True when the text shows on one of the rows first..last within the time.
  static bool WaitInRows(PtySession& s, int first, int last, const std::string& text, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 100) {
      for (int row = first; row <= last; ++row) {
        if (s.Row(row).find(text) != std::string::npos) return true;
      }
      s.Pump(100);
    }
    return false;
  }

  testsupport::TempDir net_;
};

TEST_F(ShellNetworkE2e, AMessageAndANewsItemReachTheOtherDesk) {
  PtySession bob(Desk("B"));
  ASSERT_TRUE(bob.WaitForRow(2, "DESKHALL - BOB")) << bob.Screen();
  ASSERT_TRUE(bob.WaitForText("No Message!")) << bob.Screen();
  ASSERT_TRUE(bob.WaitForRow(24, "Lobby")) << bob.Screen();
  const int bellsBefore = bob.Bells();

  PtySession alice(Desk("A"));
  ASSERT_TRUE(alice.WaitForRow(2, "DESKHALL - ALICE")) << alice.Screen();
  // Choice 0 opens the message center, Insert the send dialog; the
  // recipients are in name order: ALICE, BOB.
  alice.SendKey("Enter");
  alice.Pump(200);
  alice.SendKey("Insert");
  ASSERT_TRUE(alice.WaitForText("<ENTER>=Finish")) << alice.Screen();
  alice.SendKey("Down");
  alice.SendKey("Space");
  alice.SendKey("Enter");
  ASSERT_TRUE(alice.WaitForText("Selected Recipients")) << alice.Screen();
  alice.Send("hello bob");
  for (int line = 0; line < 4; ++line) alice.SendKey("Enter");
  alice.Pump(300);

  EXPECT_TRUE(WaitInRows(bob, 6, 11, "ALICE", 20000)) << bob.Screen();
  // News posted to the station on display.
  ASSERT_EQ(Shell("cd '" + net_.Path() + "' && '" + BinaryPath("newspost") +
                  "' --sender CAROL news/LOBBY.DAT 'fresh news' >/dev/null"),
            0);
  EXPECT_TRUE(WaitInRows(bob, 24, 24, "CAROL", 20000)) << bob.Screen();
  EXPECT_GE(bob.Bells(), bellsBefore + 2) << "a bell for each change";

  alice.SendKey("Esc");
  alice.SendKey("Esc");
  bob.SendKey("Esc");
  int status = -1;
  EXPECT_TRUE(alice.WaitExit(5000, &status));
  EXPECT_TRUE(bob.WaitExit(5000, &status));
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
