// The real deskhall in a pseudo-terminal, its screen read with libvterm: the
// desk as a user sees it, the hand-off into the inherited descriptor (or on
// standard output), Ctrl-C, start-up failures, menus, editing across runs,
// the keyboard lock and the screen saver.
#ifdef DESKHALL_HAVE_VTERM

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>
#include <string>

#include "tests/shell/shell_fixture.h"
#include "tests/support/pty_session.h"

namespace shell::testing {
namespace {

using testsupport::BinaryPath;
using testsupport::PtyOptions;
using testsupport::PtySession;

constexpr int kOffset = 16;  // the buffer lies 16 bytes into the file

class ShellE2e : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    bufferFd_ = open(net_.File("buffer").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(bufferFd_, 0);
    const std::string filler(100, '#');
    ASSERT_EQ(pwrite(bufferFd_, filler.data(), filler.size(), 0), 100);
  }
  void TearDown() override { close(bufferFd_); }

  PtyOptions Options(const std::string& menuDir, const std::string& startStation = "1") {
    PtyOptions options;
    options.argv = {BinaryPath("deskhall"), net_.Path(), menuDir, std::to_string(bufferFd_), std::to_string(kOffset),
                    "1", startStation};
    options.inheritFds = {bufferFd_};
    return options;
  }
  PtyOptions Options() { return Options(menuDir_); }

  // The 64 bytes of the buffer.
  std::string Buffer() {
    std::string bytes(64, '\0');
    EXPECT_EQ(pread(bufferFd_, bytes.data(), 64, kOffset), 64);
    return bytes;
  }
  // The text the buffer holds (its length byte, then that many characters).
  std::string BufferText() {
    const std::string bytes = Buffer();
    return bytes.substr(1, static_cast<unsigned char>(bytes[0]));
  }
  bool Untouched() { return Buffer() == std::string(64, '#'); }
  // Everything the other end of a pipe wrote, then closes it.
  static std::string ReadAllFrom(int fd) {
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    close(fd);
    return text;
  }

  static void ExpectEndedWellAndRestored(PtySession& s) { ExpectEndedAndRestored(s, 0); }
  static void ExpectEndedAndRestored(PtySession& s, int exitCode) {
    int status = -1;
    ASSERT_TRUE(s.WaitExit(5000, &status)) << s.Screen();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), exitCode);
    EXPECT_FALSE(s.AltScreen());
    struct termios t {};
    ASSERT_TRUE(s.Termios(&t));
    EXPECT_NE(t.c_lflag & ECHO, 0u);
    EXPECT_NE(t.c_lflag & ICANON, 0u);
  }

  int bufferFd_ = -1;
};

TEST_F(ShellE2e, DeskFrameTitleAndRunningClockThenEscHandsOffEsc) {
  StandardNetwork();
  PtySession s(Options());
  ASSERT_TRUE(s.WaitForRow(2, "DESKHALL - ALICE")) << s.Screen();
  ASSERT_TRUE(s.WaitForRow(13, "Menu Choices"));
  s.Pump(300);  // the rest of the first frame
  EXPECT_NE(s.Row(4).find("0 - MESSAGES"), std::string::npos);
  EXPECT_EQ(s.Cell(1, 1), " ");  // the frame starts at column 2
  EXPECT_EQ(s.Cell(2, 1), "┌");
  EXPECT_EQ(s.Cell(3, 1), "─");
  EXPECT_EQ(s.Cell(2, 3), "├");
  EXPECT_EQ(s.Cell(31, 3), "┬");
  EXPECT_EQ(s.Cell(79, 23), "┤");
  EXPECT_NE(s.Row(6).find("1 - EDITOR"), std::string::npos);
  // Blue on light grey, the highlight red on cyan.
  EXPECT_EQ(s.Fg(3, 6), 1);
  EXPECT_EQ(s.Bg(3, 6), 7);
  EXPECT_EQ(s.Fg(3, 4), 4);
  EXPECT_EQ(s.Bg(3, 4), 3);

  // The clock runs: within a few seconds it shows another second.
  auto clock = [&] {
    std::string text;
    for (int column = 71; column <= 78; ++column) text += s.Cell(column, 2);
    return text;
  };
  const std::string first = clock();
  EXPECT_EQ(first.size(), 8u);
  EXPECT_EQ(first[2], ':');
  bool moved = false;
  for (int i = 0; i < 40 && !moved; ++i) {
    s.Pump(100);
    moved = clock() != first;
  }
  EXPECT_TRUE(moved) << "clock still at " << first;

  s.SendKey("Esc");
  ExpectEndedWellAndRestored(s);
  const std::string bytes = Buffer();
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes.substr(1, 3), "ESC");
  EXPECT_EQ(bytes.substr(4), std::string(60, '\0'));
  std::string before(16, '\0');
  ASSERT_EQ(pread(bufferFd_, before.data(), 16, 0), 16);
  EXPECT_EQ(before, std::string(16, '#')) << "nothing before the offset is written";
}

TEST_F(ShellE2e, CtrlCPrintsTheMessageAndLeavesTheBufferAsItWas) {
  StandardNetwork();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  PtyOptions options = Options();
  options.stdoutFd = out[1];
  PtySession s(options);
  close(out[1]);
  ASSERT_TRUE(s.WaitForRow(2, "DESKHALL - ALICE")) << s.Screen();
  s.SendKey("Ctrl-C");
  ExpectEndedWellAndRestored(s);
  EXPECT_TRUE(s.WaitForText("Program terminated by user!", 2000)) << s.Screen();
  EXPECT_TRUE(Untouched());
  char byte;
  EXPECT_EQ(read(out[0], &byte, 1), 0) << "nothing on standard output";
  close(out[0]);
}

// While the terminal is too small to show the desk, no key acts: a digit
// or Enter typed blind runs no command; once it is large enough again the
// desk is as it was. Ctrl-C still ends it.
TEST_F(ShellE2e, NoKeyActsWhileTheTerminalIsTooSmall) {
  StandardNetwork();
  PtySession s(Options());
  ASSERT_TRUE(s.WaitForRow(13, "Menu Choices")) << s.Screen();
  s.Resize(20, 70);
  ASSERT_TRUE(s.WaitForText("Please enlarge the terminal to 80 x 24 (now 70 x 20)")) << s.Screen();
  // Once the desk ran, Esc is a key like the others: only Ctrl-C leaves.
  EXPECT_NE(s.Row(2).find("Press Ctrl-C to leave."), std::string::npos) << s.Screen();
  for (const char* key : {"6", "Enter", "2", "Esc"}) s.SendKey(key);
  s.Pump(800);
  EXPECT_FALSE(s.Exited()) << "a key ran a command or left the desk";
  EXPECT_TRUE(Untouched());
  s.Resize(25, 80);
  ASSERT_TRUE(s.WaitForRow(13, "Menu Choices")) << s.Screen();
  ASSERT_TRUE(s.WaitForRow(4, "0 - MESSAGES")) << s.Screen();
  EXPECT_EQ(s.Screen().find("A - ALPHA"), std::string::npos) << "no submenu opened";
  EXPECT_TRUE(Untouched());
  // Small again: Ctrl-C ends the desk, handing nothing off.
  s.Resize(20, 70);
  ASSERT_TRUE(s.WaitForText("Please enlarge the terminal")) << s.Screen();
  s.SendKey("Ctrl-C");
  ExpectEndedWellAndRestored(s);
  EXPECT_TRUE(Untouched());
}

TEST_F(ShellE2e, WithoutADescriptorTheHandOffGoesToStandardOutput) {
  StandardNetwork();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  PtyOptions options;
  options.argv = {BinaryPath("deskhall"), net_.Path(), menuDir_};
  options.stdoutFd = out[1];
  PtySession s(options);
  close(out[1]);
  ASSERT_TRUE(s.WaitForRow(2, "DESKHALL - ALICE")) << s.Screen();
  s.SendKey("1");
  ExpectEndedWellAndRestored(s);
  std::string printed;
  char chunk[256];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) printed.append(chunk, static_cast<std::size_t>(n));
  close(out[0]);
  // The missing sixth argument reads as 0: the last of the 12 stations.
  EXPECT_EQ(printed, Pad("C:\\WP", 40) + Pad("WP", 20) + "212\n");
}

// Each start-up failure: its message on the desk, a key, "ESC" handed off,
// its exit status, the message still on the terminal once it is given
// back, and one line on standard error with the file and the cause.
TEST_F(ShellE2e, StartUpFailuresShowTheirMessageAndHandOffEsc) {
  struct Case {
    const char* name;
    std::string message;
    int exitCode;
    std::string stderrLine;
  };
  const Case cases[] = {
      {"no menu file", "MM.DAT not found! Press any key to exit", 3,
       "deskhall: " + MenuPath() + ": No such file or directory\n"},
      {"no user list", "User List not found! Press any key to exit", 4,
       "deskhall: " + net_.File("User.dat") + ": No such file or directory\n"},
      {"not registered", "User not registered! Press any key to exit", 5,
       "deskhall: " + net_.File("User.dat") + ": no user with the letter \"A\" (the last character of " + menuDir_ +
           ") among the first eight\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(MenuPath());
    std::filesystem::remove(net_.File("User.dat"));
    std::filesystem::remove(net_.File("User.nx1"));
    const std::string filler(100, '#');
    ASSERT_EQ(pwrite(bufferFd_, filler.data(), filler.size(), 0), 100);
    if (c.message[0] != 'M') WriteMenu(StandardMenu());
    if (c.message[5] == 'n') WriteUsers({{'B', "BOB"}});

    int err[2];
    ASSERT_EQ(pipe(err), 0);
    PtyOptions options = Options();
    options.stderrFd = err[1];
    PtySession s(options);
    close(err[1]);
    ASSERT_TRUE(s.WaitForRow(10, c.message)) << s.Screen();
    EXPECT_EQ(s.Row(10).substr(0, 4 + c.message.size()), "    " + c.message);
    EXPECT_FALSE(s.Exited()) << "it waits for a key";
    s.Send("x");
    ExpectEndedAndRestored(s, c.exitCode);
    EXPECT_EQ(BufferText(), "ESC");
    // The terminal shows the message again below what it showed before.
    EXPECT_TRUE(s.WaitForText(c.message, 2000)) << s.Screen();
    EXPECT_EQ(ReadAllFrom(err[0]), c.stderrLine);
  }
}

// Runs the desk as a user without privileges, so that file permissions
// hold: as root through setpriv as nobody, with the network made nobody's.
class ShellAsUserE2e : public ShellE2e {
 protected:
  PtyOptions AsUser(PtyOptions options) {
    if (::geteuid() != 0) return options;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(net_.Path()))
      EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    EXPECT_EQ(::chown(net_.Path().c_str(), kNobody, kNobody), 0);
    options.argv.insert(options.argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups", "--"});
    return options;
  }
  void SetUp() override {
    ShellE2e::SetUp();
    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv";
  }
  static constexpr uid_t kNobody = 65534;
};

// A file the user may not open is named with "Permission denied", not as
// a missing file; and a user list that is only readable is enough, its
// files keeping their modification times.
TEST_F(ShellAsUserE2e, PermissionsAreNamedAndTheUserListIsOnlyRead) {
  StandardNetwork();
  struct Case {
    std::string file;
    std::string message;
    int exitCode;
  };
  const Case cases[] = {
      {MenuPath(), "MM.DAT not found! Press any key to exit", 3},
      {net_.File("User.dat"), "User List not found! Press any key to exit", 4},
      {net_.File("User.nx1"), "User List not found! Press any key to exit", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(::chmod(c.file.c_str(), 0), 0);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    PtyOptions options = AsUser(Options());
    options.stderrFd = err[1];
    PtySession s(options);
    close(err[1]);
    ASSERT_TRUE(s.WaitForRow(10, c.message)) << s.Screen();
    // The cause right under the message, on the desk's own screen.
    EXPECT_NE((s.Row(11) + s.Row(12) + s.Row(13)).find("Permission denied"), std::string::npos) << s.Screen();
    s.Send("x");
    ExpectEndedAndRestored(s, c.exitCode);
    EXPECT_EQ(ReadAllFrom(err[0]), "deskhall: " + c.file + ": Permission denied\n");
    ASSERT_EQ(::chmod(c.file.c_str(), 0644), 0);
  }

  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  for (const std::string& file : {net_.File("User.dat"), net_.File("User.nx1")}) {
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    std::filesystem::last_write_time(file, past);
  }
  PtySession s(AsUser(Options()));
  ASSERT_TRUE(s.WaitForRow(2, "DESKHALL - ALICE")) << s.Screen();
  s.SendKey("Esc");
  ExpectEndedWellAndRestored(s);
  for (const std::string& file : {net_.File("User.dat"), net_.File("User.nx1")})
    EXPECT_EQ(std::filesystem::last_write_time(file), past) << file;
}

// The engine's fatal error report in the shell: the box, a key, exit
// status 6, the report's lines on the terminal and the file and cause on
// standard error; the hand-off stays as the launcher left it.
TEST_F(ShellE2e, AFatalErrorEndsWithItsCodeAndItsLineOnStandardError) {
  StandardNetwork();
  {
    std::ofstream damage(net_.File("User.dat"), std::ios::binary | std::ios::trunc);
    damage << std::string(100, '\0');  // shorter than one record
  }
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  PtyOptions options = Options();
  options.stderrFd = err[1];
  options.cwd = net_.Path();
  PtySession s(options);
  close(err[1]);
  ASSERT_TRUE(s.WaitForText("100: Disk read error")) << s.Screen();
  s.Send("x");
  ExpectEndedAndRestored(s, 6);
  EXPECT_TRUE(Untouched());
  EXPECT_TRUE(s.WaitForText("See VIRIDED.ERR for more information", 2000)) << s.Screen();
  EXPECT_EQ(ReadAllFrom(err[0]), "deskhall: " + net_.File("User.dat") +
                                     ", record 0: error 100: Disk read error (See VIRIDED.ERR for more information)\n");
}

// A terminal the desk cannot use: exit status 7, the reason on standard
// error, "ESC" for the launcher.
TEST_F(ShellE2e, AnUnknownOrDumbTerminalEndsWithCodeSeven) {
  StandardNetwork();
  const std::pair<std::string, std::string> cases[] = {
      {"no-such-terminal",
       "deskhall: unknown terminal type \"no-such-terminal\": no terminfo entry here; try TERM=xterm-256color, or "
       "install the terminal's entry\n"},
      {"dumb", "deskhall: the terminal type \"dumb\" cannot place the cursor\n"},
  };
  for (const auto& [term, line] : cases) {
    SCOPED_TRACE(term);
    const std::string filler(100, '#');
    ASSERT_EQ(pwrite(bufferFd_, filler.data(), filler.size(), 0), 100);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    PtyOptions options = Options();
    options.env = {{"TERM", term}};
    options.stderrFd = err[1];
    PtySession s(options);
    close(err[1]);
    int status = -1;
    ASSERT_TRUE(s.WaitExit(5000, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(ReadAllFrom(err[0]), line);
    EXPECT_EQ(BufferText(), "ESC");
  }
}

TEST_F(ShellE2e, MissingOrOddArgumentsStopAtTheMenuFileAndPrintEsc) {
  const std::vector<std::vector<std::string>> argumentLists = {
      {},
      {std::string(5000, 'u'), std::string(5000, 'm'), "-1", "$zz", "x3", "99999999999999999999"},
      {"", "", "", "", "", ""},
  };
  for (const auto& arguments : argumentLists) {
    SCOPED_TRACE(arguments.size());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    PtyOptions options;
    options.argv = {BinaryPath("deskhall")};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.stdoutFd = out[1];
    PtySession s(options);
    close(out[1]);
    ASSERT_TRUE(s.WaitForRow(10, "MM.DAT not found! Press any key to exit")) << s.Screen();
    s.Send(" ");
    ExpectEndedAndRestored(s, 3);
    std::string printed(16, '\0');
    const ssize_t n = read(out[0], printed.data(), printed.size());
    printed.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    close(out[0]);
    EXPECT_EQ(printed, "ESC\n");
  }
}

TEST_F(ShellE2e, SubmenuEntryHandsOffItsExactSixtyThreeCharacters) {
  StandardNetwork();
  PtySession s(Options(menuDir_, "12"));
  ASSERT_TRUE(s.WaitForRow(4, "0 - MESSAGES")) << s.Screen();
  s.SendKey("2");
  ASSERT_TRUE(s.WaitForRow(15, "A - ALPHA")) << s.Screen();
  ASSERT_TRUE(s.WaitForRow(13, " 1 of  3"));
  s.SendKey("Down");
  ASSERT_TRUE(s.WaitForRow(13, " 2 of  3"));
  s.SendKey("Enter");
  ExpectEndedWellAndRestored(s);
  const std::string expected = Pad("/OPT/BETA", 40) + Pad("-B", 20) + "312";
  ASSERT_EQ(expected.size(), 63u);
  EXPECT_EQ(Buffer(), std::string(1, '\x3F') + expected);
}

TEST_F(ShellE2e, AnEditedEntryIsInTheRestartedShell) {
  StandardNetwork();
  {
    PtySession s(Options());
    ASSERT_TRUE(s.WaitForRow(6, "1 - EDITOR")) << s.Screen();
    s.SendKey("Down");
    s.SendKey("Space");
    ASSERT_TRUE(s.WaitForRow(11, "Title: EDITOR")) << s.Screen();
    s.SendKey("Ctrl-Y");
    s.Send("notes");
    s.SendKey("Enter");
    s.SendKey("Esc");
    s.SendKey("Esc");
    ASSERT_TRUE(s.WaitForRow(6, "1 - NOTES")) << s.Screen();
    s.SendKey("Esc");
    ExpectEndedWellAndRestored(s);
    EXPECT_EQ(BufferText(), "ESC");
  }
  PtySession again(Options());
  ASSERT_TRUE(again.WaitForRow(6, "1 - NOTES")) << again.Screen();
  again.SendKey("1");
  ExpectEndedWellAndRestored(again);
  EXPECT_EQ(BufferText(), Pad("C:\\WP", 40) + Pad("WP", 20) + "2 1");
}

TEST_F(ShellE2e, AltLLocksUntilTheSamePasswordInAnotherCase) {
  StandardNetwork();
  PtySession s(Options());
  ASSERT_TRUE(s.WaitForRow(2, "DESKHALL - ALICE")) << s.Screen();
  s.SendKey("Alt-L");
  ASSERT_TRUE(s.WaitForRow(11, "Enter Password:")) << s.Screen();
  s.Send("Key");
  s.Pump(200);
  EXPECT_EQ(s.Row(11).find("Key"), std::string::npos) << "the password is masked";
  s.SendKey("Enter");
  ASSERT_TRUE(s.WaitForRow(2, "Θ═π")) << s.Row(2);
  EXPECT_EQ(s.Cell(67, 2), "Θ");
  // Swallowed while locked, Ctrl-C and Esc included.
  s.SendKey("Ctrl-C");
  s.SendKey("Esc");
  s.SendKey("1");
  s.Pump(500);
  EXPECT_FALSE(s.Exited());
  // A wrong password, then the right one in upper case.
  s.SendKey("Alt-L");
  ASSERT_TRUE(s.WaitForRow(11, "Enter Password:"));
  s.Send("bad");
  s.SendKey("Enter");
  ASSERT_TRUE(s.WaitForRow(11, "Enter Password: Incorrect!")) << s.Screen();
  s.Send("x");
  s.SendKey("Alt-L");
  s.Send("KEY");
  s.SendKey("Enter");
  ASSERT_TRUE(s.WaitForRow(11, "│")) << s.Screen();
  for (int i = 0; i < 30 && s.Cell(67, 2) != " "; ++i) s.Pump(100);
  EXPECT_EQ(s.Cell(67, 2), " ");
  EXPECT_EQ(s.Row(11).find("Password"), std::string::npos);
  s.SendKey("Esc");
  ExpectEndedWellAndRestored(s);
  EXPECT_EQ(BufferText(), "ESC");
}

// The one test that waits for the real screen saver (30 seconds).
TEST_F(ShellE2e, ScreenSaverAfterThirtyIdleSeconds) {
  StandardNetwork();
  PtySession s(Options());
  ASSERT_TRUE(s.WaitForRow(2, "DESKHALL - ALICE")) << s.Screen();
  ASSERT_TRUE(s.WaitForRow(12, "Screen has been saved! Press any key to restore!", 45000)) << s.Screen();
  EXPECT_EQ(s.Row(2).find("DESKHALL"), std::string::npos);
  s.SendKey("Down");
  ASSERT_TRUE(s.WaitForRow(2, "DESKHALL - ALICE")) << s.Screen();
  s.SendKey("Esc");
  ExpectEndedWellAndRestored(s);
  EXPECT_EQ(BufferText(), "ESC");
}

TEST(ShellCommandLine, HelpVersionAndNoTerminal) {
  auto run = [](const std::string& command, int exitCode = 0) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char chunk[256];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), exitCode) << command;
    return output;
  };
  const std::string binary = BinaryPath("deskhall");
  EXPECT_EQ(run(binary + " --version"), std::string("deskhall ") + DESKHALL_VERSION + "\n");
  const std::string help = run(binary + " --help");
  EXPECT_NE(help.find("usage: deskhall USERDIR MENUDIR FD OFFSET STARTCHOICE STARTSTATION"), std::string::npos);
  // Without a controlling terminal: a message on standard error and "ESC"
  // for the launcher.
  const std::string noTerminal =
      run("setsid -w " + binary + " /nonexistent /nonexistent/A </dev/null 2>/dev/null", 7);
  EXPECT_EQ(noTerminal, "ESC\n");
}

}  // namespace
}  // namespace shell::testing

#endif  // DESKHALL_HAVE_VTERM
