// deskrun with a stand-in for deskhall (--shell): a script that records its
// arguments and writes into the hand-off descriptor what a shell would.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::BinaryPath;
using testsupport::ReadAll;
using testsupport::PtyOptions;
using testsupport::PtySession;

// Runs deskrun in a pseudo-terminal, mostly with a generated shell script in the desk's place.
// Line builds a hand-off, Writes turns it into the branch for one run, FakeShell wraps the
// branches and WriteScript makes the result executable, which must happen before deskrun starts.
// The launcher then runs the handed-off command and starts the script again, until the hand-off is
// "ESC". The script's traces, such as "count" and "args", land in the temporary directory that is
// also the working directory, where the tests read them back.
void WriteScript(const std::string& path, const std::string& body) {
  {
    // The block closes the stream before the script is used: until then text may sit in the
    // buffer, and Linux refuses to execute a file that is open for writing.
    std::ofstream out(path, std::ios::binary);
    out << "#!/bin/sh\n" << body;
  }
  ::chmod(path.c_str(), 0755);
}

// The stand-in shell: run n (1, 2, ...) appends its arguments to "args" and
// writes the hand-off given by the case statement `handOffs` (octal length
// byte and text), or nothing.
std::string FakeShell(const std::string& handOffs) {
  // The run number is kept in a file because a restart is a new process. With no "count" yet, cat
  // fails, echo gives 0 and the first run is 1. The descriptor is taken from $3, which holds only
  // while no options precede the directories.
  return "n=$(cat count 2>/dev/null || echo 0); n=$((n+1)); echo $n > count\n"
         "echo \"$*\" >> args\n"
         "fd=$3\n"
         "case $n in\n" +
         handOffs + "esac\n";
}

// A hand-off line as the shell builds it: Path 40 + Comm 20 + choice + station.
std::string Line(const std::string& path, const std::string& comm, char choice, const std::string& station) {
  // resize pads a short field with blanks and cuts a long one, so a path beyond 40 characters
  // loses its end.
  std::string p = path, c = comm;
  p.resize(40, ' ');
  c.resize(20, ' ');
  return p + c + choice + station;
}

// Three octal digits are always written, so that printf in the script cannot take a following
// digit into the escape: 63 gives \077, one byte.
std::string Octal(std::size_t n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\%03o", static_cast<unsigned>(n));
  return buffer;
}

// Writes(3, "ESC") gives the branch 3) printf '\003%s' 'ESC' >&$fd ;; and passing the text through
// %s keeps its backslashes and percent signs literal. The single quotes leave $ unexpanded, and
// mean the text itself must not hold a single quote.
std::string Writes(int run, const std::string& text) {
  return "  " + std::to_string(run) + ") printf '" + Octal(text.size()) + "%s' '" + text + "' >&$fd ;;\n";
}

// The status is the raw wait status, to be read with WIFEXITED and WEXITSTATUS.
struct LaunchResult {
  int status = -1;
  std::string output;
};

// Puts the extra options before the two directories and waits for the launcher to end. The check
// is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
LaunchResult RunDeskrun(const testsupport::TempDir& dir, const std::vector<std::string>& extra,
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
  PtyOptions options;
  options.argv = {BinaryPath("deskrun"), "--shell", dir.File("fake-deskhall")};
  options.argv.insert(options.argv.end(), extra.begin(), extra.end());
  options.argv.insert(options.argv.end(), {".", "menus/A"});
  options.cwd = dir.Path();
  options.env = env;
  PtySession session(options);
  LaunchResult run;
  EXPECT_TRUE(session.WaitExit(10000, &run.status));
  run.output = session.RawOutput();
  return run;
}

TEST(Deskrun, RunsTheCommandAndRestartsWithChoiceAndStation) {
  testsupport::TempDir dir;
  // The first command has 37 characters, so three blanks and then the Comm field ">> ran" follow
  // it. The redirection thus belongs to "echo tty", and the file "ran" gets both lines.
  WriteScript(dir.File("fake-deskhall"),
              FakeShell(Writes(1, Line("echo ran >> ran; [ -t 0 ] && echo tty", ">> ran", '4', "12")) +
                        Writes(2, Line("date > /dev/null", "", '7', " 3")) + Writes(3, "ESC")));
  const LaunchResult run = RunDeskrun(dir, {});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.output, "");  // nothing printed on success
  const std::string args = ReadAll(dir.File("args"));
  // UserDir, MenuDir, descriptor, offset 0, choice, station.
  const auto fd = args.substr(std::string(". menus/A ").size(), args.find(' ', 10) - 10);
  // The station " 3" comes back as 3, without its blank, and the descriptor number is the same in
  // all three runs.
  EXPECT_EQ(args, ". menus/A " + fd + " 0 1 1\n" + ". menus/A " + fd + " 0 4 12\n" + ". menus/A " + fd + " 0 7 3\n");
  // The command ran once, in the terminal.
  EXPECT_EQ(ReadAll(dir.File("ran")), "ran\ntty\n");
}

// --pause waits for one key, whatever key, without echoing its bytes: F1
// and Alt-L leave no ^[OP or ^[l behind, and the whole sequence is taken.
// The desk's options go on to it before its six arguments.
TEST(Deskrun, PauseReadsOneKeyQuietlyAndTheDesksOptionsGoOn) {
  testsupport::TempDir dir;
  // Two options before the six arguments: the descriptor is the fifth.
  std::string script = FakeShell(Writes(1, Line("echo first", "", '2', " 1")) +
                                 Writes(2, Line("echo second", "", '2', " 1")) + Writes(3, "ESC"));
  // FakeShell reads the descriptor from $3; the two options in front move it to $5.
  script.replace(script.find("fd=$3"), 5, "fd=$5");
  WriteScript(dir.File("fake-deskhall"), script);
  PtyOptions options;
  options.argv = {BinaryPath("deskrun"), "--shell", dir.File("fake-deskhall"), "--pause", "--top-left",
                  "--no-mouse", ".", "menus/A"};
  options.cwd = dir.Path();
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("Press Enter to return to the desk!")) << session.Screen();
  session.Pump(100);
  session.Send("\x1bOP");  // F1
  ASSERT_TRUE(session.WaitForText("second")) << session.Screen();
  // The first prompt is still on the screen, so waiting for its text alone would succeed at once.
  // Row 4 is the second prompt, below the line "second".
  ASSERT_TRUE(session.WaitForRow(4, "Press Enter to return to the desk!")) << session.Screen();
  session.Pump(100);
  session.Send("\x1bl");  // Alt-L
  int status = -1;
  ASSERT_TRUE(session.WaitExit(10000, &status)) << session.Screen();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string screen = session.Screen();
  // A terminal that echoes control characters shows an escape byte as ^[, so this finds a key that
  // was echoed.
  EXPECT_EQ(screen.find("^["), std::string::npos) << screen;
  EXPECT_EQ(screen.find("OP"), std::string::npos) << screen;
  EXPECT_EQ(ReadAll(dir.File("count")), "3\n");
  const std::string args = ReadAll(dir.File("args"));
  // rfind with position 0 tests only the start of the string.
  EXPECT_EQ(args.rfind("--top-left --no-mouse . menus/A ", 0), 0u) << args;
  // After the launcher has ended, the terminal must be back to echoing and to line input.
  struct termios t {};
  ASSERT_TRUE(session.Termios(&t));
  EXPECT_NE(t.c_lflag & ECHO, 0u);
  EXPECT_NE(t.c_lflag & ICANON, 0u);
}

TEST(Deskrun, AShellThatLeavesTheBufferAloneStops) {
  // Ctrl-C in the shell ends it without writing: the launcher had put "ESC".
  testsupport::TempDir dir;
  WriteScript(dir.File("fake-deskhall"), FakeShell(""));
  // With no branches the script writes nothing, so the choice and station given here are seen by a
  // single run.
  const LaunchResult run = RunDeskrun(dir, {"--choice", "3", "--station", "2"});
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(ReadAll(dir.File("count")), "1\n");
  EXPECT_NE(ReadAll(dir.File("args")).find(" 0 3 2\n"), std::string::npos);
}

TEST(Deskrun, CommandRunsWithTheUsersShellWithoutTheDescriptor) {
  testsupport::TempDir dir;
  // Records only its first argument, then hands all of them on unchanged, so the command still
  // runs.
  WriteScript(dir.File("user-shell"), "echo \"$1\" >> shell-args\nexec /bin/sh \"$@\"\n");
  WriteScript(dir.File("fake-deskhall"),
              FakeShell(Writes(1, Line("test -e /proc/self/fd/$fd && echo leaked > leak", "", '2', " 1")) +
                        Writes(2, "ESC")));
  // The command sees deskhall's descriptor number through the environment.
  const std::string script = ReadAll(dir.File("fake-deskhall"));
  // WriteScript adds its own #! line, so the one already in the text is cut off before the export
  // is put in front.
  WriteScript(dir.File("fake-deskhall"), "export fd=$3\n" + script.substr(script.find('\n') + 1));
  const LaunchResult run = RunDeskrun(dir, {}, {{"SHELL", dir.File("user-shell")}});
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  // One line only: the first run hands over a command, the second hands over "ESC" and needs no
  // shell.
  EXPECT_EQ(ReadAll(dir.File("shell-args")), "-c\n");
  EXPECT_EQ(ReadAll(dir.File("leak")), "");
  EXPECT_EQ(ReadAll(dir.File("count")), "2\n");
}

TEST(Deskrun, ShortFieldsAndAnEmptyCommand) {
  testsupport::TempDir dir;
  // The first hand-off has 21 characters and no padding. Its last three, "5 2", are choice and
  // station, which leaves "echo short > short" as the command. The second has a blank command:
  // nothing runs, yet the desk restarts with 6 and 4.
  WriteScript(dir.File("fake-deskhall"),
              FakeShell(Writes(1, "echo short > short5 2") + Writes(2, Line("", "", '6', " 4")) + Writes(3, "ESC")));
  const LaunchResult run = RunDeskrun(dir, {});
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(ReadAll(dir.File("short")), "short\n");
  const std::string args = ReadAll(dir.File("args"));
  EXPECT_NE(args.find(" 0 5 2\n"), std::string::npos) << args;
  EXPECT_NE(args.find(" 0 6 4\n"), std::string::npos) << args;
}

// A desk killed by a signal or impossible to start gives 1 and a message; one that exits by itself
// has its own code passed on.
TEST(Deskrun, FailuresOfTheShellEndItWithAMessage) {
  testsupport::TempDir dir;
  WriteScript(dir.File("fake-deskhall"), "kill -9 $$\n");
  LaunchResult run = RunDeskrun(dir, {});
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_NE(run.output.find("signal 9"), std::string::npos) << run.output;

  WriteScript(dir.File("fake-deskhall"), "exit 3\n");
  run = RunDeskrun(dir, {});
  EXPECT_EQ(WEXITSTATUS(run.status), 3);

  ::unlink(dir.File("fake-deskhall").c_str());
  run = RunDeskrun(dir, {});
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_NE(run.output.find("cannot start"), std::string::npos) << run.output;
}

// With the real deskhall: its failure is deskrun's, code and line.
TEST(Deskrun, PassesTheFailureOfTheRealShellOn) {
  testsupport::TempDir dir;
  struct Case {
    const char* term;
    int exitCode;
    std::string line;
  };
  const Case cases[] = {
      {"xterm-256color", 3, "deskhall: menus/A/MM.DAT: No such file or directory\n"},
      {"dumb", 7, "deskhall: the terminal type \"dumb\" cannot place the cursor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    PtyOptions options;
    // Without --shell the launcher finds the real deskhall by itself.
    options.argv = {BinaryPath("deskrun"), ".", "menus/A"};
    options.cwd = dir.Path();
    options.env = {{"TERM", c.term}};
    // Standard error goes to a pipe, apart from the screen output, so the line can be compared
    // whole.
    options.stderrFd = err[1];
    PtySession session(options);
    // The test's own copy of the write end must be closed, or the read loop below would never see
    // the end of the pipe.
    close(err[1]);
    // Only the missing menu file draws a screen and waits for a key; the "dumb" case ends without
    // one.
    if (c.exitCode == 3) {
      ASSERT_TRUE(session.WaitForRow(10, "MM.DAT not found! Press any key to exit")) << session.Screen();
      session.Send("x");
    }
    int status = -1;
    ASSERT_TRUE(session.WaitExit(5000, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = read(err[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    close(err[0]);
    EXPECT_EQ(text, c.line) << "deskrun adds nothing to the shell's line";
  }
}

TEST(Deskrun, TrailingSlashOfTheMenuDirectoryIsDropped) {
  // The shell takes the user's letter from the last character.
  testsupport::TempDir dir;
  WriteScript(dir.File("fake-deskhall"), FakeShell(""));
  PtyOptions options;
  options.argv = {BinaryPath("deskrun"), "--shell", dir.File("fake-deskhall"), ".", "menus/B//"};
  options.cwd = dir.Path();
  PtySession session(options);
  ASSERT_TRUE(session.WaitExit(10000, nullptr));
  // Ten characters are ". menus/B" and the blank after it, so the blank shows that both slashes
  // are gone.
  EXPECT_EQ(ReadAll(dir.File("args")).substr(0, 10), ". menus/B ");
}

// A directory of any length goes to the desk whole.
TEST(Deskrun, LongDirectoriesArePassedWhole) {
  testsupport::TempDir dir;
  WriteScript(dir.File("fake-deskhall"), FakeShell(""));
  const std::string menuDir = "menus/" + std::string(200, 'd') + "/B";
  PtyOptions options;
  options.argv = {BinaryPath("deskrun"), "--shell", dir.File("fake-deskhall"), ".", menuDir};
  options.cwd = dir.Path();
  PtySession session(options);
  ASSERT_TRUE(session.WaitExit(10000, nullptr));
  // The 3 counts the dot, the blank after it and the blank that ends the directory.
  EXPECT_EQ(ReadAll(dir.File("args")).substr(0, 3 + menuDir.size()), ". " + menuDir + " ");
}

TEST(Deskrun, BadArguments) {
  testsupport::TempDir dir;
  // No directory, just one, a choice that is no number, and an unknown option: all end with 2 and
  // point to the help.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {BinaryPath("deskrun")}, {BinaryPath("deskrun"), "one"}, {BinaryPath("deskrun"), "--choice", "x", "a", "b"},
           {BinaryPath("deskrun"), "--bogus", "a", "b"}}) {
    PtyOptions options;
    options.argv = args;
    options.cwd = dir.Path();
    PtySession session(options);
    int status = -1;
    ASSERT_TRUE(session.WaitExit(5000, &status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(session.RawOutput().find("deskrun --help"), std::string::npos);
  }
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
