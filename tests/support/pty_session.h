// End-to-end harness: runs a real program on a pseudo-terminal and reads what
// it draws through libvterm, a real terminal emulator, so that a test checks
// what a user would see (characters, colours, cursor, bells).
//
// Only built when libvterm is found (DESKHALL_HAVE_VTERM). Every wait has a
// timeout; nothing here blocks without one.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace testsupport {

struct PtyOptions {
  // argv[0] is the program's path (see BinaryPath); no PATH search.
  std::vector<std::string> argv;
  // Working directory of the child; empty = the test's own.
  std::string cwd;
  // Added to (or replacing in) the inherited environment. TERM is
  // xterm-256color and LC_ALL is C.UTF-8 unless given here; a value of "" is
  // kept as empty, use unsetEnv to remove a variable.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unsetEnv;
  int rows = 25, cols = 80;
  // Parent fds passed to the child at the same number (all other fds above 2
  // are closed in the child).
  std::vector<int> inheritFds;
  // When >= 0: the child's standard output goes to this fd instead of the
  // pty (as in cmd=$(deskhall ...)); the pty stays its controlling terminal.
  int stdoutFd = -1;
  // The same for standard error.
  int stderrFd = -1;
};

class PtySession {
 public:
  // forkpty + exec. The child's controlling terminal is the pty.
  explicit PtySession(const PtyOptions& options);
  // Kills the child and its process group (SIGKILL) if it is still running
  // and reaps it.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Raw bytes to the program, as typed.
  void Send(const std::string& bytes);
  // One key as xterm sends it: "Esc", "Enter", "Up", "Down", "Left",
  // "Right", "PgUp", "PgDn", "Home", "End", "Insert", "Delete", "F1".."F10",
  // "Backspace", "Tab", "Alt-A".."Alt-Z", "Ctrl-A".."Ctrl-Z", "Space", or a
  // single character. "Esc" is followed by a short wait so that the program
  // sees a lone Esc and not the start of a sequence. Unknown names fail the
  // test (ADD_FAILURE) and send nothing.
  void SendKey(const std::string& name);

  // Wait (pumping output) until the text shows anywhere on the screen / in
  // the given row (1-based). False on timeout. After a match the rest of
  // the frame is read as well (output until it pauses for 5 ms, at most
  // 50 ms), so the checks that follow see a whole frame.
  bool WaitForText(const std::string& utf8, int timeoutMs = 5000);
  bool WaitForRow(int row, const std::string& utf8Substring, int timeoutMs = 5000);
  // Reads and feeds output for ms milliseconds.
  void Pump(int ms);

  // Row 1..rows as UTF-8, every column (blank cells as spaces, trailing
  // blanks kept).
  std::string Row(int row) const;
  // All rows joined with '\n'.
  std::string Screen() const;
  // The text of one cell (1-based column, row) as UTF-8; " " when empty.
  std::string Cell(int col, int row) const;
  // Colours of a cell as PC colour numbers (0 black, 1 blue, 2 green,
  // 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8..15 the bright
  // ones), so that Fg == (attr & 0x0F) and Bg == (attr >> 4 & 7) for what the
  // program drew. -1 for the terminal's default colour or a colour outside
  // the 16.
  int Fg(int col, int row) const;
  int Bg(int col, int row) const;
  bool Bold(int col, int row) const;
  bool Reverse(int col, int row) const;
  bool Underline(int col, int row) const;
  // Cursor position, 1-based (col, row), and whether it is shown.
  std::pair<int, int> Cursor() const;
  bool CursorVisible() const;
  // libvterm's cursor shape: 1 block, 2 underline, 3 bar.
  int CursorShape() const;
  // True while the program has the alternate screen selected.
  bool AltScreen() const;
  int Bells() const;

  // waitpid with a timeout, pumping output meanwhile. True once the child
  // has exited; *status (may be null) gets the waitpid status.
  bool WaitExit(int timeoutMs, int* status);
  bool Exited() const { return exited_; }
  // Every byte the program wrote to the pty.
  const std::string& RawOutput() const { return raw_; }
  // Sets the pty's window size (the child gets SIGWINCH) and the emulator's.
  void Resize(int rows, int cols);
  // The pty's current termios (the settings the program left).
  bool Termios(struct termios* out) const;
  pid_t Pid() const { return pid_; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

 private:
  void Feed(const char* data, std::size_t size);
  void Settle();
  bool ReadOnce(int timeoutMs);

  pid_t pid_ = -1;
  int master_ = -1;
  int rows_ = 25, cols_ = 80;
  bool exited_ = false;
  int status_ = 0;
  int bells_ = 0;
  bool cursorVisible_ = true;
  int cursorShape_ = 1;
  bool altScreen_ = false;
  std::string raw_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;

  friend struct PtySessionCallbacks;
};

// Path of a built program: "deskhall" -> DESKHALL_BINARY_DIR/shell/deskhall,
// "terminal_driver" -> .../tests/e2e_driver/terminal_driver, any other name
// -> DESKHALL_BINARY_DIR/tools/<name>.
std::string BinaryPath(const std::string& program);

}  // namespace testsupport
