// Station paths of a menu as the desk and menuprep find them: relative to
// the current directory, else relative to the user directory. A desk
// started from a member's home directory with the network's path shows the
// network's station; menuprep warns of a station file found in neither.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::ReadAll;
using testsupport::RunIn;
using testsupport::Tool;

// A network of ALICE and BOB with the station news/LOBBY.DAT.
void MakeNetwork(const std::string& net) {
  ASSERT_EQ(RunIn(net, "printf 'ALICE\\nBOB\\n\\n\\n\\n\\n\\n\\n' | " + Tool("userprep") + " && " + Tool("newsprep") +
                           " news/LOBBY.DAT"),
            0)
      << ReadAll(net + "/err");
}

TEST(StationPaths, ADeskStartedFromHomeShowsTheNetworksStation) {
  testsupport::TempDir net;
  testsupport::TempDir home;
  MakeNetwork(net.Path());
  ASSERT_EQ(RunIn(net.Path(), Tool("menuprep") + " --name ALICE --station Lobby=news/LOBBY.DAT menus/A"), 0)
      << ReadAll(net.File("err"));
  EXPECT_EQ(ReadAll(net.File("err")), "");
  testsupport::PtyOptions options;
  // As the README starts a member's desk: deskrun with the network's path.
  options.argv = {testsupport::BinaryPath("deskrun"), "--shell", testsupport::BinaryPath("deskhall"), net.Path(),
                  net.File("menus/A")};
  options.cwd = home.Path();
  testsupport::PtySession desk(options);
  ASSERT_TRUE(desk.WaitForRow(2, "DESKHALL - ALICE", 10000)) << desk.Screen();
  EXPECT_TRUE(desk.WaitForRow(24, "Lobby", 5000)) << desk.Screen();
  EXPECT_TRUE(desk.WaitForRow(24, "No News!", 5000)) << desk.Screen();
  EXPECT_EQ(desk.Row(24).find("No Station!"), std::string::npos) << desk.Screen();
  desk.SendKey("Esc");
  int status = -1;
  ASSERT_TRUE(desk.WaitExit(5000, &status)) << desk.Screen();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StationPaths, MenuprepWarnsOfAStationFileFoundNowhere) {
  testsupport::TempDir net;
  testsupport::TempDir home;
  MakeNetwork(net.Path());
  struct Case {
    const char* name;
    std::string dir;      // where menuprep runs
    std::string options;  // before the menu directory
    bool warned;
  };
  const Case cases[] = {
      {"missing here", net.Path(), "--station Lobby=news/NOPE.DAT", true},
      {"there here", net.Path(), "--station Lobby=news/LOBBY.DAT", false},
      {"missing here and in the user directory", home.Path(),
       "--user-dir '" + net.Path() + "' --station Lobby=news/NOPE.DAT", true},
      {"in the user directory", home.Path(), "--user-dir '" + net.Path() + "' --station Lobby=news/LOBBY.DAT",
       false},
      {"not in the current directory, no user directory given", home.Path(), "--station Lobby=news/LOBBY.DAT",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunIn(c.dir, Tool("menuprep") + " --force " + c.options + " '" + net.File("menus/A") + "'"), 0)
        << ReadAll(c.dir + "/err");
    const std::string err = ReadAll(c.dir + "/err");
    if (c.warned) {
      EXPECT_NE(err.find("menuprep: warning: no station file news/"), std::string::npos) << err;
      EXPECT_NE(err.find("\"Bad Station!\" for Lobby"), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    EXPECT_GT(testsupport::FileSize(net.File("menus/A/MM.DAT")), 0);  // written either way
  }
  // An added station is checked the same way.
  EXPECT_EQ(RunIn(net.Path(), Tool("menuprep") + " --add-station Sport=news/SPORT.DAT menus/A"), 0);
  EXPECT_NE(ReadAll(net.File("err")).find("no station file news/SPORT.DAT in the current directory"),
            std::string::npos)
      << ReadAll(net.File("err"));
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
