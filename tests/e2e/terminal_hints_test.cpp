// What the desk says when it cannot draw: started without a controlling
// terminal (a command through su, runuser or ssh without asking for one),
// the line names the ways to get one; started with TERM unset, it names the
// entry to try. The launcher passes the line and the status on.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::ReadAll;
using testsupport::Tool;

TEST(TerminalHints, WithoutATerminalTheLineNamesHowToGetOne) {
  testsupport::TempDir dir;
  // setsid: a new session without a controlling terminal, as su -c makes.
  const std::string commands[] = {
      "setsid -w " + Tool("deskhall") + " . menus/A 0 0 1 1",
      "setsid -w " + Tool("deskrun") + " --shell " + Tool("deskhall") + " . menus/A",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    EXPECT_EQ(testsupport::RunIn(dir.Path(), command + " </dev/null"), 7);
    const std::string err = ReadAll(dir.File("err"));
    EXPECT_NE(err.find("deskhall: no terminal (/dev/tty): "), std::string::npos) << err;
    for (const char* way : {"ssh -t", "su -P", "runuser -P"})
      EXPECT_NE(err.find(way), std::string::npos) << way << " not in: " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  }
}

TEST(TerminalHints, WithoutATerminalTypeTheLineNamesOneToTry) {
  testsupport::TempDir dir;
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  testsupport::PtyOptions options;
  options.argv = {testsupport::BinaryPath("deskhall"), ".", "menus/A", "0", "0", "1", "1"};
  options.cwd = dir.Path();
  options.unsetEnv = {"TERM"};
  options.stderrFd = err[1];
  testsupport::PtySession desk(options);
  ::close(err[1]);
  int status = -1;
  ASSERT_TRUE(desk.WaitExit(5000, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = ::read(err[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(err[0]);
  EXPECT_EQ(text, "deskhall: no terminal type (TERM is not set); try TERM=xterm-256color\n");
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
