// Ctrl-C while the desk starts up: with its station's lock held by another
// workstation (the longest wait of a start-up, the lock's back-off), a
// Ctrl-C typed during that wait is not lost: the desk ends at its first
// key read after start-up, the terminal given back.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/msgnews_fixture.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::ReadAll;
using testsupport::RunIn;
using testsupport::Tool;

TEST(StartUpInterrupt, CtrlCEndsTheDeskWhileItStarts) {
  testsupport::TempDir dir;
  ASSERT_EQ(RunIn(dir.Path(), "printf 'alice\\n' | " + Tool("userprep") + " && mkdir news && " + Tool("newsprep") +
                                  " news/LOBBY.DAT && " + Tool("menuprep") +
                                  " --name ALICE --station Lobby=news/LOBBY.DAT menus/A"),
            0)
      << ReadAll(dir.File("err"));
  msgnews::LockHolder other(dir.File("news/LOBBY.DAT"));
  ASSERT_TRUE(other.Holding());
  testsupport::PtyOptions options;
  options.argv = {testsupport::BinaryPath("deskhall"), dir.Path(), dir.File("menus/A"), "0", "0", "1", "1"};
  options.cwd = dir.Path();
  testsupport::PtySession session(options);
  // Typed while the desk waits for the lock (its first two seconds).
  session.Pump(300);
  session.SendKey("Ctrl-C");
  int status = 0;
  ASSERT_TRUE(session.WaitExit(8000, &status)) << "the desk did not end\n" << session.Screen();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(other.Free(), 0);
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
