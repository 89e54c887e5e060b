// The real deskhall in a pseudo-terminal, for how keys reach it: a key is
// answered at once at the longest news delay, the shortest delay is no busy
// loop, the terminal's own key strings (vt100's F10), ESCDELAY, and
// bracketed paste into an edit field and outside one.
#ifdef DESKHALL_HAVE_VTERM

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/shell/shell_fixture.h"
#include "tests/support/pty_session.h"

namespace shell::testing {
namespace {

using testsupport::BinaryPath;
using testsupport::PtyOptions;
using testsupport::PtySession;

constexpr int kOffset = 16;

class TerminalKeysE2e : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    bufferFd_ = open(net_.File("buffer").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(bufferFd_, 0);
    const std::string filler(100, '#');
    ASSERT_EQ(pwrite(bufferFd_, filler.data(), filler.size(), 0), 100);
  }
  void TearDown() override { close(bufferFd_); }

  PtyOptions Options() {
    PtyOptions options;
    options.argv = {BinaryPath("deskhall"), net_.Path(), menuDir_, std::to_string(bufferFd_), std::to_string(kOffset),
                    "1", "1"};
    options.inheritFds = {bufferFd_};
    return options;
  }
  std::string BufferText() {
    std::string bytes(64, '\0');
    EXPECT_EQ(pread(bufferFd_, bytes.data(), 64, kOffset), 64);
    return bytes.substr(1, static_cast<unsigned char>(bytes[0]));
  }
  bool Untouched() {
    std::string bytes(64, '\0');
    EXPECT_EQ(pread(bufferFd_, bytes.data(), 64, kOffset), 64);
    return bytes == std::string(64, '#');
  }
  // Pumps in small steps until `ready` holds; false after timeoutMs.
  static bool WaitUntil(PtySession& s, const std::function<bool()>& ready, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ready()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      s.Pump(2);
    }
    return true;
  }
  // The main menu's highlight (red on cyan) is on the entry in `row`.
  static bool Highlighted(const PtySession& s, int row) { return s.Bg(3, row) == 3; }
  static void EndWithEsc(PtySession& s) {
    s.SendKey("Esc");
    int status = -1;
    ASSERT_TRUE(s.WaitExit(5000, &status)) << s.Screen();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  int bufferFd_ = -1;
};

TEST_F(TerminalKeysE2e, AtTheLongestDelayAKeyIsAnsweredLongBeforeTheDelayRunsOut) {
  StandardNetwork(999);
  PtySession s(Options());
  ASSERT_TRUE(s.WaitForRow(6, "1 - EDITOR")) << s.Screen();
  s.Pump(300);
  ASSERT_TRUE(Highlighted(s, 4));
  // Keys at several moments of the delay; each is answered within a third
  // of it (a shell that pauses first answered after 0.6 s on average).
  for (int i = 0; i < 6; ++i) {
    s.Pump(90 + 170 * i % 500);
    const bool down = i % 2 == 0;
    s.SendKey(down ? "Down" : "Up");
    EXPECT_TRUE(WaitUntil(s, [&] { return Highlighted(s, down ? 6 : 4); }, 333)) << "key " << i;
    ASSERT_TRUE(WaitUntil(s, [&] { return Highlighted(s, down ? 6 : 4); }, 2000)) << s.Screen();
  }
  EndWithEsc(s);
  EXPECT_EQ(BufferText(), "ESC");
}

// CPU time (user + system) of a process in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

TEST_F(TerminalKeysE2e, TheShortestDelayIsNoBusyLoop) {
  StandardNetwork(0);
  PtySession s(Options());
  ASSERT_TRUE(s.WaitForRow(6, "1 - EDITOR")) << s.Screen();
  s.Pump(300);
  const long before = CpuTicks(s.Pid());
  const auto start = std::chrono::steady_clock::now();
  s.Pump(1500);
  const double wallTicks = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                           static_cast<double>(sysconf(_SC_CLK_TCK));
  const long used = CpuTicks(s.Pid()) - before;
  // A loop without a wait keeps a core busy; the figure itself is in the
  // benchmark.
  EXPECT_LT(static_cast<double>(used), wallTicks / 2) << used << " ticks of CPU in " << wallTicks;
  // The ticker still runs and keys are still answered.
  s.SendKey("Down");
  EXPECT_TRUE(WaitUntil(s, [&] { return Highlighted(s, 6); }, 2000));
  EndWithEsc(s);
}

TEST_F(TerminalKeysE2e, Vt100F10IsF10NotKeypad8) {
  StandardNetwork();
  PtyOptions options = Options();
  options.env = {{"TERM", "vt100"}};
  PtySession s(options);
  ASSERT_TRUE(s.WaitForRow(6, "1 - EDITOR")) << s.Screen();
  s.Send("\x1bOx");  // vt100's kf10; keypad 8 would run choice 8
  EXPECT_TRUE(s.WaitForText("a menu shell for a small network of workstations")) << s.Screen();
  EXPECT_FALSE(s.Exited());
  EXPECT_TRUE(Untouched());
}

TEST_F(TerminalKeysE2e, AnArrowSplitLongerThanFiftyMsIsAnArrowWithEscdelay300) {
  StandardNetwork();
  PtyOptions options = Options();
  options.env = {{"ESCDELAY", "300"}};
  PtySession s(options);
  ASSERT_TRUE(s.WaitForRow(6, "1 - EDITOR")) << s.Screen();
  s.Pump(300);
  s.Send("\x1b");
  s.Pump(120);
  s.Send("[B");
  EXPECT_TRUE(WaitUntil(s, [&] { return Highlighted(s, 6); }, 2000)) << s.Screen();
  s.Pump(400);
  EXPECT_FALSE(s.Exited()) << "an Esc would have left the desk";
  EXPECT_TRUE(Untouched());
  EndWithEsc(s);
}

TEST_F(TerminalKeysE2e, APasteIsTextInAFieldAndNoKeysOutsideOne) {
  StandardNetwork();
  PtySession s(Options());
  ASSERT_TRUE(s.WaitForRow(6, "1 - EDITOR")) << s.Screen();
  // Outside a field: a pasted "1" would hand off choice 2's command.
  s.Send("\x1b[200~1\r\x1b[201~");
  s.Pump(400);
  EXPECT_FALSE(s.Exited());
  EXPECT_TRUE(Untouched());

  s.SendKey("Down");
  s.SendKey("Space");
  ASSERT_TRUE(s.WaitForRow(11, "Title: EDITOR")) << s.Screen();
  s.SendKey("Ctrl-Y");
  s.Pump(100);
  const int bells = s.Bells();
  // Line ends become blanks and do not end the field; what does not fit
  // (the title holds 20) is dropped with one bell.
  s.Send("\x1b[200~notes\r\n1\r\nmore text than fits\x1b[201~");
  EXPECT_TRUE(s.WaitForRow(11, "Title: notes 1 more text t")) << s.Row(11);
  s.Pump(100);
  EXPECT_EQ(s.Bells() - bells, 1);
  s.SendKey("Enter");
  s.SendKey("Esc");
  s.SendKey("Esc");
  EXPECT_TRUE(s.WaitForRow(6, "1 - NOTES 1 MORE TEXT T")) << s.Screen();
  EndWithEsc(s);
  EXPECT_EQ(BufferText(), "ESC");
}

}  // namespace
}  // namespace shell::testing

#endif  // DESKHALL_HAVE_VTERM
