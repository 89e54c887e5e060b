// The engine's fatal error report from the tools: from a script (and from
// the programs that never draw a screen) the report's lines on standard
// error and in VIRIDED.ERR; newsprep at a terminal shows the box and waits
// for a key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

#ifdef DESKHALL_HAVE_VTERM

namespace {

using testsupport::BinaryPath;
using testsupport::ExitStatusOf;
using testsupport::FileSize;
using testsupport::ReadAll;
using testsupport::RunIn;
using testsupport::Tool;

// A file that cannot be created (a directory in its place): the first
// record operation ends the program through the engine's error report,
// code 103 "File not open", and the program fails.
TEST(FatalReports, NewsPrepWhereTheFileCannotBeMade) {
  testsupport::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("X.DAT").c_str(), 0775), 0);
  ASSERT_EQ(ExitStatusOf("cd '" + dir.Path() + "' && '" + BinaryPath("newsprep") + "' X.DAT >out 2>err"), 6);
  EXPECT_EQ(ReadAll(dir.File("out")), "");
  EXPECT_EQ(ReadAll(dir.File("err")), "103: File not open\nSee VIRIDED.ERR for more information\n");
  const std::string report = ReadAll(dir.File("VIRIDED.ERR"));
  EXPECT_NE(report.find("File: X.DAT"), std::string::npos) << report;
  EXPECT_NE(report.find("Record: 0"), std::string::npos) << report;
  EXPECT_NE(report.find("Error 103: File not open"), std::string::npos) << report;
}

// The programs without a screen of their own end on a damaged file with
// the report's two lines on standard error, after their own output, and
// the report file beside them. A delivery or a broadcast into a damaged
// file is a change: it is refused whole and told in one line, and the
// sender fails with 1; no report file is made.
TEST(FatalReports, ProgramsWithoutAScreenPrintTheLinesOnStandardError) {
  struct Case {
    const char* name;
    std::string damage;  // run in a network of ANN (A) and BOB (B) and a station ST.DAT
    std::string command;
    int exitCode;
    std::string err;
    std::string reportFile;  // "" for none
  };
  const Case cases[] = {
      {"newspost on a file of another record length", "cp User.dat BAD.DAT", Tool("newspost") + " BAD.DAT hello", 1,
       "newspost: not added: BAD.DAT: Data File created with different record size\n", ""},
      {"msgpost into a store cut short", "cp ST.DAT B/Message.dat", Tool("msgpost") + " --sender ann bob -- hi", 1,
       "msgpost: not delivered to BOB: ./B/Message.dat: Disk read error\n", ""},
      {"userprep --list of a list cut short", "cp ST.DAT User.dat", Tool("userprep") + " --list", 6,
       "100: Disk read error\nSee VIRIDED.ERR for more information\n", "File: User.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    ASSERT_EQ(RunIn(dir.Path(), "printf 'ann\\nbob\\n' | " + Tool("userprep") + " && " + Tool("newsprep") +
                                    " ST.DAT && " + c.damage),
              0)
        << ReadAll(dir.File("err"));
    const std::string before = ReadAll(dir.File("BAD.DAT")) + ReadAll(dir.File("B/Message.dat"));
    EXPECT_EQ(RunIn(dir.Path(), c.command + " </dev/null"), c.exitCode);
    EXPECT_EQ(ReadAll(dir.File("out")), "");
    EXPECT_EQ(ReadAll(dir.File("err")), c.err);
    EXPECT_EQ(ReadAll(dir.File("BAD.DAT")) + ReadAll(dir.File("B/Message.dat")), before);
    if (c.reportFile.empty()) {
      EXPECT_EQ(FileSize(dir.File("VIRIDED.ERR")), -1);
    } else {
      EXPECT_NE(ReadAll(dir.File("VIRIDED.ERR")).find(c.reportFile + "\r\n"), std::string::npos)
          << ReadAll(dir.File("VIRIDED.ERR"));
    }
  }
}

// At a terminal the report shows its box and waits for a key; the code and
// hint stay readable once the terminal is given back.
TEST(FatalReports, NewsPrepAtATerminalShowsTheBoxAndWaitsForAKey) {
  testsupport::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("X.DAT").c_str(), 0775), 0);  // a directory in the file's place
  testsupport::PtyOptions options;
  options.argv = {BinaryPath("newsprep"), "X.DAT"};
  options.cwd = dir.Path();
  testsupport::PtySession session(options);
  ASSERT_TRUE(session.WaitForRow(18, "Ravad Oredav Error")) << session.Screen();
  EXPECT_NE(session.Row(20).find("103: File not open"), std::string::npos) << session.Screen();
  EXPECT_NE(session.Row(22).find("See VIRIDED.ERR for more information"), std::string::npos) << session.Screen();
  session.Pump(300);
  EXPECT_FALSE(session.Exited());  // waiting for the key
  session.SendKey("x");
  int status = 0;
  ASSERT_TRUE(session.WaitExit(5000, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 6);
  EXPECT_TRUE(session.WaitForText("103: File not open", 2000)) << session.Screen();
  EXPECT_NE(ReadAll(dir.File("VIRIDED.ERR")).find("Error occured in procedure/function PutRec"), std::string::npos);
}

// A list that cannot be put in place is told, with a failing exit status,
// and leaves nothing half made.
TEST(FatalReports, UserPrepWhenUserDatCannotBeMade) {
  testsupport::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("User.dat").c_str(), 0775), 0);  // a directory in the way
  for (const std::string input : {"bob\n", ""}) {
    ASSERT_EQ(ExitStatusOf("cd '" + dir.Path() + "' && printf '" + input + "' | '" + BinaryPath("userprep") + "' 2>err"), 1);
    EXPECT_NE(ReadAll(dir.File("err")).find("userprep: cannot put the new User.dat in place"), std::string::npos)
        << ReadAll(dir.File("err"));
    EXPECT_NE(ReadAll(dir.File("err")).find("the user list is unchanged"), std::string::npos);
    EXPECT_EQ(FileSize(dir.File("A")), -1);
    EXPECT_EQ(FileSize(dir.File("User.nx1")), -1);
    EXPECT_EQ(FileSize(dir.File("User.dat.new")), -1);
    EXPECT_EQ(FileSize(dir.File("User.nx1.new")), -1);
  }
  // A directory where nothing can be made: the engine's report, before any
  // answer is read.
  testsupport::TempDir locked;
  ASSERT_EQ(::chmod(locked.Path().c_str(), 0555), 0);
  if (::access(locked.File("").c_str(), W_OK) != 0) {  // not when the tests run as root
    EXPECT_EQ(ExitStatusOf("cd '" + locked.Path() + "' && printf 'bob\n' | '" + BinaryPath("userprep") + "' 2>/dev/null"), 6);
  }
  ASSERT_EQ(::chmod(locked.Path().c_str(), 0755), 0);
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
