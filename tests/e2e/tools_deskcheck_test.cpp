// deskcheck as a user runs it: on a network made by the real setup tools,
// clean, damaged, repaired; its exit codes and its report.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::BinaryPath;
using testsupport::ReadAll;
using testsupport::RunIn;
using testsupport::Tool;

// Builds small networks in temporary directories with the setup programs, then runs deskcheck on
// them and compares exit status and text. In these runs 0 means sound, 1 means damage was found
// and repaired, and 2 means damage left or a command line it refuses. A run leaves its output in
// "out" and "err" of the directory it ran in, replacing the last run's, so a test reads them
// before the next RunIn. The long-path test also opens the desk itself in a pseudo-terminal.
TEST(DeskCheck, CleanDamagedRepaired) {
  testsupport::TempDir dir;
  ASSERT_EQ(RunIn(dir.Path(), "printf 'alice\\nbob\\n' | " + Tool("userprep")), 0);
  ASSERT_EQ(RunIn(dir.Path(), "mkdir news && " + Tool("newsprep") + " news/LOBBY.DAT"), 0);
  ASSERT_EQ(RunIn(dir.Path(), Tool("menuprep") + " --name ALICE --station Lobby=news/LOBBY.DAT menus/A"), 0);
  ASSERT_EQ(RunIn(dir.Path(), Tool("newspost") + " news/LOBBY.DAT 'hello'"), 0);

  ASSERT_EQ(RunIn(dir.Path(), Tool("deskcheck")), 0) << ReadAll(dir.File("out")) << ReadAll(dir.File("err"));
  EXPECT_EQ(ReadAll(dir.File("out")),
            "network: shared (every member may read and write every store)\n"
            "User.dat, User.nx1: ok, 2 users\n"
            "A/Message.dat, Message.nx1 (ALICE): ok, 0 messages\n"
            "B/Message.dat, Message.nx1 (BOB): ok, 0 messages\n"
            "news/LOBBY.DAT: ok, 1 news item\n"
            "deskcheck: every file is sound\n");

  // A full disk's partial record in A's store, a cut index in B's.
  ASSERT_EQ(RunIn(dir.Path(), "head -c 100 /dev/zero >>A/Message.dat && head -c 300 B/Message.nx1 >x && mv x B/Message.nx1"), 0);
  EXPECT_EQ(RunIn(dir.Path(), Tool("deskcheck") + " ."), 2);
  const std::string damaged = ReadAll(dir.File("out"));
  // The 100 zero bytes are less than one 224-byte message record, so the size no longer divides
  // evenly.
  EXPECT_NE(damaged.find("A/Message.dat, Message.nx1 (ALICE): damaged: data file: file size is not a whole number of records\n"),
            std::string::npos)
      << damaged;
  EXPECT_NE(damaged.find("B/Message.dat, Message.nx1 (BOB): damaged: index: "), std::string::npos) << damaged;

  // A successful repair still exits with 1, so a script can tell it from a network that was sound
  // from the start.
  EXPECT_EQ(RunIn(dir.Path(), Tool("deskcheck") + " --repair"), 1) << ReadAll(dir.File("out"));
  const std::string repaired = ReadAll(dir.File("out"));
  // The count equals the bytes appended above: only the partial tail goes, not a whole record.
  EXPECT_NE(repaired.find("  100 bytes of a partial record at the end cut off\n"), std::string::npos) << repaired;
  EXPECT_NE(repaired.find("deskcheck: damage repaired\n"), std::string::npos) << repaired;
  // Run from elsewhere, with the directory named.
  EXPECT_EQ(RunIn(dir.Path(), "cd / && " + Tool("deskcheck") + " '" + dir.Path() + "/'"), 0)
      << ReadAll(dir.File("out"));
  EXPECT_EQ(ReadAll(dir.File("err")), "");
}

// A network in a directory whose path is 150 characters and more: every
// name is used whole, by the desk, msgpost and deskcheck alike.
TEST(DeskCheck, ANetworkInALongPathIsUsedWhole) {
  testsupport::TempDir dir;
  // A round adds 31 characters, a slash and 30 letters: a start of 20 grows to 51, 82, 113, 144
  // and ends at 175. Short components keep the single names well within the file system's limit.
  std::string net = dir.Path();
  while (net.size() < 150) net += "/" + std::string(30, 'd');
  std::filesystem::create_directories(net);
  ASSERT_EQ(RunIn(net, "printf 'alice\\nbob\\n' | " + Tool("userprep")), 0) << ReadAll(net + "/err");
  ASSERT_EQ(RunIn(net, Tool("menuprep") + " --name ALICE menus/A"), 0) << ReadAll(net + "/err");
  // Run from the short directory, so the long path travels as an argument here, not as the working
  // directory.
  ASSERT_EQ(RunIn(dir.Path(), Tool("msgpost") + " --dir '" + net + "' --sender ALICE BOB -- hello"), 0)
      << ReadAll(dir.File("err"));
  ASSERT_EQ(RunIn(dir.Path(), Tool("deskcheck") + " '" + net + "'"), 0) << ReadAll(dir.File("out"));
  EXPECT_NE(ReadAll(dir.File("out")).find("B/Message.dat, Message.nx1 (BOB): ok, 1 message\n"), std::string::npos)
      << ReadAll(dir.File("out"));

  const int buffer = ::open(dir.File("buffer").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(buffer, 0);
  ASSERT_EQ(::pwrite(buffer, std::string(100, '#').data(), 100, 0), 100);
  testsupport::PtyOptions options;
  // After the two directories come the descriptor number, the offset 16 into its file, the choice
  // and the station.
  options.argv = {BinaryPath("deskhall"), net, net + "/menus/A", std::to_string(buffer), "16", "1", "1"};
  // The number passed above means something to the desk only if the same descriptor is open in the
  // child.
  options.inheritFds = {buffer};
  {
    // The inner block ends the session before the descriptor is closed.
    testsupport::PtySession desk(options);
    EXPECT_TRUE(desk.WaitForRow(2, "DESKHALL - ALICE")) << desk.Screen();
  }
  ::close(buffer);
}

// Usage errors share status 2 with damage left, so the text on standard error has to tell them
// apart.
TEST(DeskCheck, UsageErrors) {
  testsupport::TempDir dir;
  EXPECT_EQ(RunIn(dir.Path(), Tool("deskcheck") + " --fix"), 2);
  EXPECT_NE(ReadAll(dir.File("err")).find("unknown option --fix"), std::string::npos);
  EXPECT_EQ(RunIn(dir.Path(), Tool("deskcheck") + " a b"), 2);
  EXPECT_EQ(RunIn(dir.Path(), Tool("deskcheck") + " missing"), 2);
  EXPECT_EQ(ReadAll(dir.File("err")), "deskcheck: missing is not a directory\n");
  // A directory without a user list: damage it cannot repair.
  EXPECT_EQ(RunIn(dir.Path(), Tool("deskcheck") + " --repair"), 2);
  // The exact match also shows that no store or station is listed once the user list is missing.
  EXPECT_EQ(ReadAll(dir.File("out")),
            "network: shared (every member may read and write every store)\n"
            "User.dat, User.nx1: damaged: the data file is missing\n"
            "deskcheck: damage left\n");
  EXPECT_EQ(RunIn(dir.Path(), Tool("deskcheck") + " --help"), 0);
  EXPECT_NE(ReadAll(dir.File("out")).find("Exit status: 0"), std::string::npos);
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
