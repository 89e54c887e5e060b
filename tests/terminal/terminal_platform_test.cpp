// The terminal platform in this process, on a pty whose other side the test
// holds: key queueing across pauses, the lone Esc in a blocking read, the
// lines kept after the end, a vanished terminal, and no terminal at all.
#include "terminal/terminal_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/program_end.h"

namespace terminal {
namespace {

class PtyPair {
 public:
  PtyPair() {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "openpty";
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyPair() {
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  int Slave() const { return slave_; }
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Everything the platform has written so far.
  std::string Output() {
    std::string out;
    char buffer[8192];
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }
  void CloseMaster() {
    close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1, slave_ = -1;
};

TEST(TerminalPlatform, KeysTypedDuringAPauseStayQueued) {
  PtyPair pty;
  terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "xterm-256color");
  EXPECT_FALSE(terminal.KeyWaiting());
  pty.Type("\x1b[Ax");
  terminal.PauseMs(30);
  ASSERT_TRUE(terminal.KeyWaiting());
  EXPECT_EQ(terminal.ReadKeyByte(), 0);
  EXPECT_TRUE(terminal.KeyWaiting()) << "the scan code waits behind the 0";
  EXPECT_EQ(terminal.ReadKeyByte(), 72);
  EXPECT_EQ(terminal.ReadKeyByte(), 'x');
  EXPECT_FALSE(terminal.KeyWaiting());
}

TEST(TerminalPlatform, BlockingReadDecidesALoneEsc) {
  PtyPair pty;
  terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "xterm-256color");
  pty.Type("\x1b");
  EXPECT_EQ(terminal.ReadKeyByte(), 27);
  pty.Type("\x03");
  EXPECT_EQ(terminal.ReadKeyByte(), 3) << "Ctrl-C is a key, not a signal";
}

TEST(TerminalPlatform, KeptLinesFollowTheRestoredScreen) {
  PtyPair pty;
  setenv("LC_ALL", "C.UTF-8", 1);
  {
    terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "xterm-256color");
    terminal.Page().Char(1, 1) = 'A';
    terminal.Present();
    terminal.KeepAfterExit("Program terminated by user!");
    terminal.KeepAfterExit("\xDA\xC4\x1B\x1A");
    pty.Output();
  }
  const std::string out = pty.Output();
  const std::size_t leave = out.find("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos) << "alternate screen left";
  EXPECT_LT(out.find("\x1b[?2004l"), leave) << "bracketed paste off";
  // The terminal's own line ending is back (LF sent, CR LF seen).
  const std::size_t message = out.find("Program terminated by user!\r\n");
  ASSERT_NE(message, std::string::npos);
  EXPECT_LT(leave, message);
  EXPECT_NE(out.find("\u250C\u2500\u2190\u2192\r\n", message), std::string::npos) << "CP437 as UTF-8";
}

TEST(TerminalPlatform, UnchangedPageSendsNothing) {
  PtyPair pty;
  terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "xterm-256color");
  terminal.Page().Char(10, 5) = 'Z';
  terminal.Present();
  pty.Output();
  terminal.Present();
  EXPECT_TRUE(terminal.KeyWaiting() == false);
  terminal.PauseMs(1);
  EXPECT_EQ(pty.Output(), "");
}

// What a small change sends: the cell, placed; no attribute change where
// the attributes in force already fit, no reset at the end of the frame;
// a bell goes out with the next frame.
TEST(TerminalPlatform, AFrameSendsOnlyWhatChanges) {
  PtyPair pty;
  terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "xterm-256color");
  for (int row = 1; row <= VideoPage::kRows; ++row) {
    for (int column = 1; column <= VideoPage::kColumns; ++column) terminal.Page().Attr(column, row) = 0x70;
  }
  terminal.Page().cursorColumn = 1;
  terminal.Page().cursorRow = 1;
  terminal.Present();
  const std::string first = pty.Output();
  EXPECT_EQ(first.find("\x1b[?1049h"), 0u) << "the screen is taken in the first frame's write";
  EXPECT_NE(first.find("\x1b[?2004h"), std::string::npos) << "bracketed paste on";
  terminal.Page().Char(71, 1) = '9';
  terminal.Present();
  // The cell, then the cursor back to where the page has it.
  EXPECT_EQ(pty.Output(), "\x1b[1;71H9\x1b[1;1H");
  terminal.Bell();
  EXPECT_EQ(pty.Output(), "");
  EXPECT_FALSE(terminal.KeyWaiting());
  EXPECT_EQ(pty.Output(), "\a");
}

TEST(TerminalPlatform, WaitForKeyEndsWhenAKeyComes) {
  PtyPair pty;
  terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "xterm-256color");
  EXPECT_FALSE(terminal.WaitForKeyMs(20));
  pty.Type("k");
  const std::uint64_t start = terminal.MonotonicMs();
  EXPECT_TRUE(terminal.WaitForKeyMs(5000));
  EXPECT_LT(terminal.MonotonicMs() - start, 2500u);
  EXPECT_EQ(terminal.ReadKeyByte(), 'k');
  // A lone Esc is decided within the wait.
  pty.Type("\x1b");
  EXPECT_TRUE(terminal.WaitForKeyMs(5000));
  EXPECT_EQ(terminal.ReadKeyByte(), 27);
}

TEST(TerminalPlatform, KeyStringsOfTheTerminalsDescription) {
  PtyPair pty;
  terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "vt100");
  pty.Type("\x1bOx\x1bOt5");  // vt100's F10 and F5 (not keypad 8 and 4)
  EXPECT_EQ(terminal.ReadKeyByte(), 0);
  EXPECT_EQ(terminal.ReadKeyByte(), 68);
  EXPECT_EQ(terminal.ReadKeyByte(), '5');
}

TEST(TerminalPlatform, PasteIsForFieldsOnly) {
  PtyPair pty;
  terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "xterm-256color");
  pty.Type("\x1b[200~1\r\x1b[201~a");
  EXPECT_EQ(terminal.ReadKeyByte(), 'a');
  EXPECT_EQ(terminal.LastKeyPaste(), 0u);
  terminal.AcceptPaste(true);
  pty.Type("\x1b[200~b\x1b[201~");
  EXPECT_EQ(terminal.ReadKeyByte(), 'b');
  EXPECT_EQ(terminal.LastKeyPaste(), 2u);
}

TEST(TerminalPlatform, NoColorMeansMonochrome) {
  PtyPair pty;
  setenv("NO_COLOR", "1", 1);
  {
    terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "xterm-256color");
    EXPECT_FALSE(terminal.IsColour());
  }
  unsetenv("NO_COLOR");
  terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "xterm-256color");
  EXPECT_TRUE(terminal.IsColour());
}

TEST(TerminalPlatform, VanishedTerminalEndsTheProgramInsteadOfWaiting) {
  PtyPair pty;
  terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "xterm-256color");
  pty.CloseMaster();
  EXPECT_THROW(terminal.ReadKeyByte(), platform::ProgramEnd);
  terminal.PauseMs(5);  // still a pause, not an error
  EXPECT_FALSE(terminal.KeyWaiting());
}

// The mouse on an xterm: reports asked for, a click given as its page cell,
// kept by the waits for the next key and dropped by a pause (a dialog's
// time); a vanished terminal reports no mouse, so a wait for the mouse ends
// in the key read that ends the program. Without the option (the set-up
// tools) no reports are asked for.
TEST(TerminalPlatform, MouseReportsAsPageCells) {
  {
    PtyPair pty;
    TerminalOptions withMouse;
    withMouse.mouse = true;
    terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "xterm-256color", withMouse);
    terminal.Present();
    EXPECT_NE(pty.Output().find("\x1b[?1000h\x1b[?1006h"), std::string::npos);
    EXPECT_TRUE(terminal.MouseReported());
    pty.Type("\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<65;3;4M\x1b[<2;1;1M");
    EXPECT_FALSE(terminal.WaitForKeyMs(200));
    MouseEvent event;
    ASSERT_TRUE(terminal.TakeMouse(&event));
    EXPECT_EQ(event, (MouseEvent{MouseEvent::Kind::kClick, 10, 5}));
    ASSERT_TRUE(terminal.TakeMouse(&event));  // the release and the right button are no uses
    EXPECT_EQ(event, (MouseEvent{MouseEvent::Kind::kWheelDown, 3, 4}));
    EXPECT_FALSE(terminal.TakeMouse(&event));
    EXPECT_FALSE(terminal.KeyWaiting());
    pty.Type("\x1b[<0;10;5M");
    terminal.PauseMs(50);
    EXPECT_FALSE(terminal.TakeMouse(&event)) << "a click during a pause goes";
    pty.CloseMaster();
    EXPECT_FALSE(terminal.WaitForKeyMs(20));
    EXPECT_FALSE(terminal.MouseReported());
  }
  // Without the option (the set-up tools): none.
  PtyPair pty;
  terminal::TerminalPlatform terminal(pty.Slave(), pty.Slave(), "xterm-256color");
  terminal.Present();
  EXPECT_EQ(pty.Output().find("\x1b[?1000h"), std::string::npos);
  EXPECT_FALSE(terminal.MouseReported());
}

TEST(TerminalPlatform, NoControllingTerminalIsReported) {
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();  // no controlling terminal any more
    std::string reason;
    const bool available = TerminalPlatform::Available(&reason);
    const std::string report = (available ? "yes " : "no ") + reason;
    (void)!write(result[1], report.data(), report.size());
    _exit(0);
  }
  close(result[1]);
  std::string report;
  char buffer[512];
  pollfd p{result[0], POLLIN, 0};
  while (poll(&p, 1, 5000) > 0) {
    const ssize_t n = read(result[0], buffer, sizeof buffer);
    if (n <= 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(result[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(report.rfind("no ", 0), 0u) << report;
  EXPECT_NE(report.find(": no terminal (/dev/tty): "), std::string::npos) << report;
}

}  // namespace
}  // namespace terminal
