// The terminal platform on a real (pseudo) terminal, seen through libvterm:
// glyphs, colours, monochrome, keys, resize, and the terminal given back
// whichever way the program ends. The program under test is
// tests/e2e_driver/terminal_driver.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/cp437.h"
#include "tests/support/pty_session.h"

namespace {

using testsupport::BinaryPath;
using testsupport::PtyOptions;
using testsupport::PtySession;

// The first argument is the driver itself; the extra ones follow in the order given. The other
// settings keep the defaults of PtyOptions, so a test changes the environment, the size or
// standard output on the returned value before it opens the session.
PtyOptions DriverOptions(std::vector<std::string> args = {}) {
  PtyOptions options;
  options.argv = {BinaryPath("terminal_driver")};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  return options;
}

// Cooked here means echo, line editing and signal keys are on together, the same three bits that
// must be off while the driver runs. Settings that cannot be read count as not cooked, so a failed
// query fails the test that asked.
bool TermiosIsCooked(const PtySession& session) {
  struct termios t {};
  if (!session.Termios(&t)) return false;
  return (t.c_lflag & ECHO) != 0 && (t.c_lflag & ICANON) != 0 && (t.c_lflag & ISIG) != 0;
}

// The tests share one page of the driver: title in row 1, glyph table in rows 3 to 10, colour grid
// in rows 12 to 19, box in rows 21 to 23 and the key list in row 25. "KEYS:" is in the last row,
// so most tests wait for it before they look or type. Cell, Fg, Bg, Bold and Reverse take the
// column first, then the row, both counted from 1.
class TerminalE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // The crash cases must not leave core files behind.
    struct rlimit noCore {0, 0};
    // Resource limits are inherited by child processes, so this has to happen before a test starts
    // its driver.
    setrlimit(RLIMIT_CORE, &noCore);
  }
};

TEST_F(TerminalE2e, DrawsAllGlyphsColoursAndBoxes) {
  PtySession s(DriverOptions());
  ASSERT_TRUE(s.WaitForText("DRIVER colour")) << s.Screen();
  ASSERT_TRUE(s.WaitForRow(25, "KEYS:"));
  EXPECT_TRUE(s.AltScreen());
  // The table has 32 glyphs to a row. Byte 0xB0 is 176: 176 % 32 = 16 gives column 17, and 176 /
  // 32 = 5 gives row 8.
  for (int byte = 0; byte < 256; ++byte) {
    std::string expected;
    platform::AppendUtf8(expected, platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    EXPECT_EQ(s.Cell(1 + byte % 32, 3 + byte / 32), expected) << "byte " << byte;
  }
  // Foreground picks the column and background the row: 12 on 3 is at column 13, row 15.
  // Foregrounds 8 to 15 must arrive as colours of their own here, not as bold.
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      EXPECT_EQ(s.Fg(1 + fg, 12 + bg), fg) << "fg " << fg << " bg " << bg;
      EXPECT_EQ(s.Bg(1 + fg, 12 + bg), bg) << "fg " << fg << " bg " << bg;
    }
  }
  // Attribute 0xF0: the blink bit is not a colour.
  EXPECT_EQ(s.Fg(70, 12), 0);
  // The high half of 0xF0 is 15; without the blink bit 7 is left.
  EXPECT_EQ(s.Bg(70, 12), 7);
  EXPECT_EQ(s.Row(21).substr(0, 39), std::string(39, ' '));
  EXPECT_NE(s.Row(21).find("┌───────────────────┐"), std::string::npos) << s.Row(21);
  EXPECT_NE(s.Row(22).find("│                   │"), std::string::npos) << s.Row(22);
  EXPECT_NE(s.Row(23).find("└───────────────────┘"), std::string::npos) << s.Row(23);
  // Column 6 is the cell just after the five characters of "KEYS:".
  EXPECT_EQ(s.Cursor(), std::make_pair(6, 25));
}

TEST_F(TerminalE2e, KeysArriveAsDosBytes) {
  // Read as the main loop does (key test, pause) and by a blocking read.
  for (const bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking read" : "key test and pause");
    PtySession s(DriverOptions(blocking ? std::vector<std::string>{"--blocking"} : std::vector<std::string>{}));
    ASSERT_TRUE(s.WaitForRow(25, "KEYS:"));
    struct termios running {};
    // Read only after the key row shows, when the driver has already switched the terminal over.
    ASSERT_TRUE(s.Termios(&running));
    EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode while running";
    for (const char* key : {"F1", "F10", "Up", "Alt-L", "Enter", "Backspace", "Esc", "Ctrl-Y", "Home", "End",
                            "Insert", "Delete", "PgUp", "PgDn"}) {
      s.SendKey(key);
    }
    // The numbers follow the order of the list above. Keys without a character give 0 and a scan
    // code, as F1 gives 0 59; Enter, Backspace, Esc and Ctrl-Y give one byte each: 13, 8, 27 and
    // 25.
    EXPECT_TRUE(s.WaitForRow(25, "KEYS: 0 59 0 68 0 72 0 38 13 8 27 25 0 71 0 79 0 82 0 83 0 73 0 81")) << s.Row(25);
    // A lone Esc is a key within about 50 ms, without any further byte.
    s.Send("\x1b");
    // The 0 81 of PgDn in front ties this 27 to the new Esc, since the row already holds a 27 from
    // the list.
    EXPECT_TRUE(s.WaitForRow(25, " 0 81 27", 2000)) << s.Row(25);
  }
}

TEST_F(TerminalE2e, SequenceSplitAcrossWritesIsOneKey) {
  PtySession s(DriverOptions());
  ASSERT_TRUE(s.WaitForRow(25, "KEYS:"));
  // Together the two writes make ESC [ 2 1 ~, which is F10 or 0 68. The gap of 15 ms is shorter
  // than the 50 ms or so after which an Esc counts as a key alone.
  s.Send("\x1b[2");
  s.Pump(15);
  s.Send("1~");
  s.Send("\x1b[99~x");  // unknown sequence: nothing but the x
  EXPECT_TRUE(s.WaitForRow(25, "KEYS: 0 68 120")) << s.Row(25);
  s.Pump(100);
  EXPECT_NE(s.Row(25).find("KEYS: 0 68 120 "), std::string::npos) << s.Row(25);
}

TEST_F(TerminalE2e, CtrlCIsByteThreeAndItsMessageStaysReadable) {
  PtySession s(DriverOptions());
  ASSERT_TRUE(s.WaitForRow(25, "KEYS:"));
  s.SendKey("Ctrl-C");
  int status = 0;
  ASSERT_TRUE(s.WaitExit(5000, &status));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not by reading byte 3";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Text written on the alternate screen is gone once that screen is left, so the message must
  // stand on the normal one.
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.WaitForText("Program terminated by user!", 1000)) << s.Screen();
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(TermiosIsCooked(s));
}

TEST_F(TerminalE2e, TerminalIsGivenBackWhicheverWayTheProgramEnds) {
  // The signal cases expect the process to die of the signal itself. A handler that restored the
  // terminal and then exited normally would hide the cause from the parent and fail here.
  struct Case {
    const char* end;
    int signal;  // 0: a normal exit with code 0
  };
  for (const Case c : {Case{"return", 0}, Case{"exit", 0}, Case{"sigterm", SIGTERM}, Case{"segv", SIGSEGV}}) {
    SCOPED_TRACE(c.end);
    PtySession s(DriverOptions({std::string("--end=") + c.end}));
    ASSERT_TRUE(s.WaitForRow(25, "KEYS:"));
    s.SendKey("s");  // a changed cursor shape must be put back as well
    s.SendKey("q");
    int status = 0;
    ASSERT_TRUE(s.WaitExit(5000, &status));
    if (c.signal == 0) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else if (c.signal == SIGSEGV && !(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV)) {
      // Under AddressSanitizer the fault is handed on to its report, which
      // ends with abort or an exit code.
      EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == SIGABRT : WEXITSTATUS(status) != 0) << status;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.signal);
    }
    EXPECT_FALSE(s.AltScreen());
    EXPECT_TRUE(s.WaitForText(std::string("Driver ended → ") + c.end, 1000)) << s.Screen();
    EXPECT_TRUE(TermiosIsCooked(s));
    EXPECT_TRUE(s.CursorVisible());
  }
}

TEST_F(TerminalE2e, MonochromeKeepsHighlightsApart) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
  };
  for (const Case& c : {Case{"NO_COLOR", {{"NO_COLOR", "1"}}}, Case{"vt100", {{"TERM", "vt100"}}}}) {
    SCOPED_TRACE(c.name);
    PtyOptions options = DriverOptions();
    options.env = c.env;
    PtySession s(options);
    ASSERT_TRUE(s.WaitForRow(25, "KEYS:")) << s.Screen();
    EXPECT_TRUE(s.WaitForText("DRIVER mono")) << s.Screen();
    // NORMAL (0x07), BRIGHT (0x0F) and REVERS (0x70) look three ways.
    EXPECT_FALSE(s.Reverse(40, 12));
    EXPECT_FALSE(s.Bold(40, 12));
    EXPECT_FALSE(s.Reverse(50, 12));
    EXPECT_TRUE(s.Bold(50, 12));
    EXPECT_TRUE(s.Reverse(60, 12));
    EXPECT_FALSE(s.Bold(60, 12));
    // No colour is sent at all.
    EXPECT_EQ(s.Fg(1, 12 + 1), -1);
    // With colours this cell would be foreground 0 on background 1; -1 stands for the terminal's
    // default colour.
    EXPECT_EQ(s.Bg(1, 12 + 1), -1);
  }
}

TEST_F(TerminalE2e, EightColourTerminalShowsBrightAsBold) {
  PtyOptions options = DriverOptions();
  options.env = {{"TERM", "xterm"}};
  PtySession s(options);
  ASSERT_TRUE(s.WaitForRow(25, "KEYS:")) << s.Screen();
  EXPECT_TRUE(s.WaitForText("DRIVER colour"));
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      // With eight colours the bright bit moves to bold: foreground 12 shows as colour 4 in bold,
      // foreground 4 as colour 4 without it.
      EXPECT_EQ(s.Fg(1 + fg, 12 + bg), fg & 7) << "fg " << fg << " bg " << bg;
      EXPECT_EQ(s.Bold(1 + fg, 12 + bg), (fg & 8) != 0) << "fg " << fg << " bg " << bg;
      EXPECT_EQ(s.Bg(1 + fg, 12 + bg), bg) << "fg " << fg << " bg " << bg;
    }
  }
}

TEST_F(TerminalE2e, EmptyNoColorStillMeansColour) {
  PtyOptions options = DriverOptions();
  // Set but empty counts as not set; the value "1" in the monochrome test switches colour off.
  options.env = {{"NO_COLOR", ""}};
  PtySession s(options);
  EXPECT_TRUE(s.WaitForText("DRIVER colour")) << s.Screen();
}

TEST_F(TerminalE2e, LocaleWithoutUtf8FallsBackToLineDrawingAndAscii) {
  PtyOptions options = DriverOptions();
  // LC_ALL overrides the other locale variables, so whatever the test run inherited does not
  // matter.
  options.env = {{"LC_ALL", "C"}};
  PtySession s(options);
  ASSERT_TRUE(s.WaitForRow(25, "KEYS:")) << s.Screen();
  EXPECT_TRUE(s.WaitForText("DRIVER colour")) << s.Screen();
  // The box through the terminal's line-drawing set, which libvterm shows as
  // the same Unicode lines.
  EXPECT_NE(s.Row(21).find("┌───────────────────┐"), std::string::npos) << s.Row(21);
  EXPECT_EQ(s.Cell(1 + 0x82 % 32, 3 + 0x82 / 32), "e");  // é
  EXPECT_EQ(s.Cell(1 + 0x1A, 3), ">");                  // →
  EXPECT_EQ(s.Cell(1 + 0xE9 % 32, 3 + 0xE9 / 32), "O");  // Θ
  // In UTF-8, 0xE2 begins the characters U+2000 to U+2FFF, among them the box lines, the shades
  // and the arrows.
  EXPECT_EQ(s.RawOutput().find("\xe2"), std::string::npos) << "no UTF-8 was sent";
}

TEST_F(TerminalE2e, SmallTerminalAsksToBeEnlargedAndResizeRedraws) {
  // Also while the program waits in a blocking key read.
  for (const bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking read" : "key test and pause");
    PtySession s(DriverOptions(blocking ? std::vector<std::string>{"--blocking"} : std::vector<std::string>{}));
    ASSERT_TRUE(s.WaitForRow(25, "KEYS:"));
    // Resize takes rows first, then columns, the reverse of Cell.
    s.Resize(20, 70);
    EXPECT_TRUE(s.WaitForText("Please enlarge the terminal to 80 x 24")) << s.Screen();
    EXPECT_NE(s.Row(2).find("Press Ctrl-C to leave."), std::string::npos) << s.Screen();
    EXPECT_EQ(s.Screen().find("DRIVER"), std::string::npos);
    // A key typed while nothing can be seen would act blind: it is dropped.
    s.SendKey("a");
    s.SendKey("Down");
    // The driver must read both keys while the page is still hidden; after the resize they would
    // count as typed in sight.
    s.Pump(200);
    // 100 x 30: the page stands in the middle, 10 columns and 2 rows in
    // (the odd spare row below), the rest blank.
    s.Resize(30, 100);
    EXPECT_TRUE(s.WaitForText("DRIVER colour")) << s.Screen();
    s.SendKey("b");
    // Row 25 of the page plus 2 rows of margin. With 98 straight after the label, neither the 97
    // of "a" nor the codes of Down were kept.
    EXPECT_TRUE(s.WaitForRow(27, "KEYS: 98")) << s.Row(27);
    EXPECT_EQ(s.Row(27).find("97"), std::string::npos) << s.Row(27);
    EXPECT_EQ(s.Screen().find("Please enlarge"), std::string::npos);
    EXPECT_EQ(s.Row(3).find("DRIVER colour"), 10u) << s.Row(3);
    // The glyph from column 17, row 8, moved by 10 columns and 2 rows.
    EXPECT_EQ(s.Cell(11 + 0xB0 % 32, 5 + 0xB0 / 32), "░");
    for (const int blank : {1, 2, 28, 29, 30}) EXPECT_EQ(s.Row(blank), std::string(100, ' ')) << blank;
    EXPECT_EQ(s.Row(27).substr(0, 10), std::string(10, ' '));
    EXPECT_EQ(s.Row(27).substr(90), std::string(10, ' '));
  }
}

TEST_F(TerminalE2e, StartedSmallItWaitsForTheSize) {
  for (const char* term : {"xterm-256color", "xterm"}) {
    SCOPED_TRACE(term);
    PtyOptions options = DriverOptions();
    options.rows = 23;
    options.env = {{"TERM", term}};
    PtySession s(options);
    EXPECT_TRUE(s.WaitForText("Please enlarge the terminal to 80 x 24 (now 80 x 23)")) << s.Screen();
    EXPECT_NE(s.Row(2).find("Press Ctrl-C to leave."), std::string::npos) << s.Screen();
    // Readable: not black on black.
    EXPECT_NE(s.Fg(1, 1), 0);
    // 80 x 24 shows the page without its first row.
    s.Resize(24, 80);
    // One row short, the page moves up by one: the key row is at 24, the glyph table starts in row
    // 2 and the title is cut off.
    EXPECT_TRUE(s.WaitForRow(24, "KEYS:")) << s.Screen();
    EXPECT_EQ(s.Cell(1 + 0xB0 % 32, 2 + 0xB0 / 32), "░");
    EXPECT_EQ(s.Screen().find("DRIVER"), std::string::npos);
    s.Resize(25, 80);
    EXPECT_TRUE(s.WaitForText("DRIVER colour")) << s.Screen();
  }
}

TEST_F(TerminalE2e, OnlyChangedCellsAreSent) {
  PtySession s(DriverOptions());
  ASSERT_TRUE(s.WaitForRow(25, "KEYS:"));
  // Lets the start-up output finish, so that it is not counted as the answer to the key.
  s.Pump(100);
  const std::size_t before = s.RawOutput().size();
  s.SendKey("a");
  ASSERT_TRUE(s.WaitForRow(25, "KEYS: 97"));
  s.Pump(100);
  // Three cells change (" 97") and the cursor moves: a few dozen bytes, not
  // a row or a screen.
  EXPECT_LT(s.RawOutput().size() - before, 40u) << "sent " << s.RawOutput().size() - before << " bytes";
}

TEST_F(TerminalE2e, BellCursorVisibilityAndShape) {
  PtySession s(DriverOptions());
  ASSERT_TRUE(s.WaitForRow(25, "KEYS:"));
  EXPECT_TRUE(s.CursorVisible());
  s.SendKey("b");
  ASSERT_TRUE(s.WaitForRow(25, "KEYS: 98"));
  // The key row can show before the bell or cursor codes have been read, hence a short pump before
  // each check.
  s.Pump(50);
  // Counted from the start of the session, so start-up must not ring either.
  EXPECT_EQ(s.Bells(), 1);
  EXPECT_EQ(s.CursorShape(), 2) << "underline for scan lines 6..7";
  s.SendKey("s");
  ASSERT_TRUE(s.WaitForRow(25, "KEYS: 98 115"));
  s.Pump(50);
  EXPECT_EQ(s.CursorShape(), 1) << "block for scan lines 0..7";
  s.SendKey("h");
  ASSERT_TRUE(s.WaitForRow(25, "KEYS: 98 115 104"));
  s.Pump(50);
  EXPECT_FALSE(s.CursorVisible());
}

TEST_F(TerminalE2e, StandardOutputStaysFreeForTheHandOff) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  PtyOptions options = DriverOptions({"--stdout=HANDOFF"});
  options.stdoutFd = out[1];
  PtySession s(options);
  // The driver has its own copy by now. If this one stayed open, the read loop below would never
  // see the end of the pipe and would hang.
  close(out[1]);
  ASSERT_TRUE(s.WaitForText("DRIVER colour")) << "drawn on the terminal, not on standard output";
  s.SendKey("q");
  ASSERT_TRUE(s.WaitExit(5000, nullptr));
  std::string captured;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) captured.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  // Compared as a whole: a single drawing code on standard output would fail it.
  EXPECT_EQ(captured, "HANDOFF\n");
}

TEST_F(TerminalE2e, UnusableTerminalTypeIsReportedNotCrashed) {
  struct Case {
    const char* term;  // nullptr: TERM not set
    const char* reason;
  };
  for (const Case c : {Case{"no-such-terminal-type", "terminal_driver: unknown terminal type \"no-such-terminal-type\""},
                       Case{"dumb", "terminal_driver: the terminal type \"dumb\" cannot place the cursor"},
                       Case{nullptr, "terminal_driver: no terminal type (TERM is not set)"}}) {
    SCOPED_TRACE(c.reason);
    PtyOptions options = DriverOptions();
    if (c.term != nullptr) {
      options.env = {{"TERM", c.term}};
    } else {
      // Removed rather than set to an empty value, because the expected message is about a missing
      // variable.
      options.unsetEnv = {"TERM"};
    }
    PtySession s(options);
    int status = 0;
    ASSERT_TRUE(s.WaitExit(5000, &status));
    EXPECT_TRUE(WIFEXITED(status));
    // Searched in the raw bytes, so it does not matter where on the screen the line landed.
    EXPECT_NE(s.RawOutput().find(c.reason), std::string::npos) << s.RawOutput();
    EXPECT_TRUE(TermiosIsCooked(s));
  }
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
