// scripts/demo.sh without its build and start (--no-build --no-start): the
// network it makes, that running it again keeps everything, and --fresh.
// Then the desk of that network through deskrun, in a pseudo-terminal.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/process_launch.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::FileSize;
using testsupport::ReadAll;

// The size of a demo menu: ten main entries, the Files submenu (4), the
// Tools submenu (5; 4 where cal is missing: no calendar entry then), two
// stations.
long DemoMenuSize() {
  const int tools = platform::FindOnPath("cal").empty() ? 4 : 5;
  return 871 + 102 * (4 + tools + 2);
}

int MakeDemo(const std::string& folder, const std::string& extra = "") {
  const std::string command = std::string("'") + DESKHALL_SOURCE_DIR + "/scripts/demo.sh' --no-build --no-start " +
                              "--build-dir '" + DESKHALL_BINARY_DIR + "' " + extra + " '" + folder + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DemoNetwork, FilesOfTheNetwork) {
  testsupport::TempDir dir;
  const std::string net = dir.File("net");
  ASSERT_EQ(MakeDemo(net), 0);
  EXPECT_EQ(FileSize(net + "/User.dat"), 4 * 171);
  EXPECT_EQ(FileSize(net + "/User.nx1"), 2 * 555);
  const std::string users = ReadAll(net + "/User.dat");
  EXPECT_EQ(users.substr(171 + 53, 5), "ALICE");
  EXPECT_EQ(users.substr(3 * 171 + 5, 1), "C");
  for (const std::string letter : {"A", "B", "C"}) {
    EXPECT_EQ(FileSize(net + "/" + letter + "/Message.dat"), 224) << letter;
    EXPECT_EQ(FileSize(net + "/" + letter + "/Message.nx1"), 555) << letter;
    EXPECT_EQ(FileSize(net + "/menus/" + letter + "/MM.DAT"), DemoMenuSize()) << letter;
  }
  EXPECT_EQ(ReadAll(net + "/menus/B/MM.DAT").substr(0, 4), "\x03" "BOB");
  // The lobby holds its first item after the placeholder record; the
  // sports station is new and empty.
  const std::string lobby = ReadAll(net + "/news/LOBBY.DAT");
  ASSERT_EQ(lobby.size(), 3u * 64);
  EXPECT_EQ(lobby.substr(128, 4), std::string(4, '\0'));
  EXPECT_EQ(lobby.substr(128 + 7, 5), "ALICE");
  EXPECT_EQ(lobby.substr(128 + 24, 12), "WELCOME TO T");
  EXPECT_GE(FileSize(net + "/news/LOBBY.FLG"), 0);
  EXPECT_EQ(FileSize(net + "/news/SPORT.DAT"), 128);
  EXPECT_EQ(FileSize(net + "/VIRIDED.ERR"), -1);
}

TEST(DemoNetwork, RunningAgainKeepsItAndFreshRenewsIt) {
  testsupport::TempDir dir;
  const std::string net = dir.File("net");
  ASSERT_EQ(MakeDemo(net), 0);
  {
    std::ofstream message(net + "/B/Message.dat", std::ios::binary | std::ios::app);
    message << std::string(224, 'm');
    std::ofstream menu(net + "/menus/A/MM.DAT", std::ios::binary | std::ios::app);
    menu << "edited";
  }
  const std::string lobby = ReadAll(net + "/news/LOBBY.DAT");
  ASSERT_EQ(MakeDemo(net), 0);
  EXPECT_EQ(FileSize(net + "/B/Message.dat"), 448);
  EXPECT_EQ(FileSize(net + "/menus/A/MM.DAT"), DemoMenuSize() + 6);
  EXPECT_EQ(ReadAll(net + "/news/LOBBY.DAT"), lobby);

  { std::ofstream other(net + "/notes.txt"); other << "mine"; }
  ASSERT_EQ(MakeDemo(net, "--fresh"), 0);
  EXPECT_EQ(FileSize(net + "/B/Message.dat"), 224);
  EXPECT_EQ(FileSize(net + "/menus/A/MM.DAT"), DemoMenuSize());
  EXPECT_EQ(ReadAll(net + "/notes.txt"), "mine");  // not the demo's: left alone
}

TEST(DemoNetwork, BadOptionsStop) {
  testsupport::TempDir dir;
  EXPECT_EQ(MakeDemo(dir.File("net"), "--user Z"), 2);
  EXPECT_EQ(MakeDemo(dir.File("net"), "--bogus"), 2);
  EXPECT_EQ(FileSize(dir.File("net")), -1);
}

TEST(DemoNetwork, DeskrunStartsTheDeskAndEscEndsIt) {
  testsupport::TempDir dir;
  const std::string net = dir.File("net");
  ASSERT_EQ(MakeDemo(net), 0);
  testsupport::PtyOptions options;
  options.argv = {testsupport::BinaryPath("deskrun"), "--shell", testsupport::BinaryPath("deskhall"), ".", "menus/A"};
  options.cwd = net;
  testsupport::PtySession session(options);
  ASSERT_TRUE(session.WaitForText("ALICE", 10000)) << session.Screen();
  ASSERT_TRUE(session.WaitForText("Message Center", 5000)) << session.Screen();
  // The ticker of the first station shows the demo's news item, not the
  // placeholder record newsprep put before it.
  EXPECT_TRUE(session.WaitForRow(24, "Lobby", 5000)) << session.Screen();
  EXPECT_TRUE(session.WaitForText("From ALICE: WELCOME", 15000)) << session.Screen();
  // The sports station is new: newsprep's record 1 is no news item.
  session.Send("9");
  session.SendKey("Enter");
  ASSERT_TRUE(session.WaitForText("Sports", 5000)) << session.Screen();
  session.Send("S");
  EXPECT_TRUE(session.WaitForRow(24, "Sports", 5000)) << session.Screen();
  EXPECT_TRUE(session.WaitForText("No News!", 10000)) << session.Screen();
  EXPECT_EQ(session.Screen().find("From"), std::string::npos) << session.Screen();
  session.SendKey("Esc");
  session.Pump(200);
  session.SendKey("Esc");
  int status = -1;
  ASSERT_TRUE(session.WaitExit(10000, &status)) << session.Screen();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DemoNetwork, CtrlCOnTheDeskEndsTheLauncherToo) {
  testsupport::TempDir dir;
  const std::string net = dir.File("net");
  ASSERT_EQ(MakeDemo(net), 0);
  testsupport::PtyOptions options;
  options.argv = {testsupport::BinaryPath("deskrun"), "--shell", testsupport::BinaryPath("deskhall"), ".", "menus/B"};
  options.cwd = net;
  testsupport::PtySession session(options);
  ASSERT_TRUE(session.WaitForText("BOB", 10000)) << session.Screen();
  session.SendKey("Ctrl-C");
  int status = -1;
  ASSERT_TRUE(session.WaitExit(10000, &status)) << session.Screen();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(session.Screen().find("Program terminated by user!"), std::string::npos) << session.Screen();
}

TEST(DemoNetwork, ACommandRunsAndTheDeskComesBackOnItsChoice) {
  testsupport::TempDir dir;
  const std::string net = dir.File("net");
  ASSERT_EQ(MakeDemo(net), 0);
  testsupport::PtyOptions options;
  options.argv = {testsupport::BinaryPath("deskrun"), "--shell", testsupport::BinaryPath("deskhall"), "--pause",
                  ".", "menus/A"};
  options.cwd = net;
  options.env = {{"SHELL", "/bin/sh"}};
  testsupport::PtySession session(options);
  ASSERT_TRUE(session.WaitForText("Message Center", 10000)) << session.Screen();
  // Line 6 is "Date and Time" (index 7): its digit alone runs it, and the
  // desk hands off "date". (An Enter sent after it would be typed ahead
  // into the pause prompt or the next desk.)
  session.Send("6");
  ASSERT_TRUE(session.WaitForText("Press Enter to return to the desk!", 10000)) << session.Screen();
  session.SendKey("Enter");
  ASSERT_TRUE(session.WaitForText("Message Center", 10000)) << session.Screen();
  session.SendKey("Esc");
  int status = -1;
  ASSERT_TRUE(session.WaitExit(10000, &status)) << session.Screen();
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
