/*
 * Runs a program in its own pseudo-terminal and keeps a libvterm picture of what it draws, which
 * tests read by columns and rows counted from 1. The constructor forks the child and sets up the
 * emulator. From then on all output comes in through ReadOnce, which hands it to Feed; pumping,
 * waiting, sending and waiting for the exit all go through it. The picture moves on only during
 * those calls, so the getters show the state as of the last read. Callbacks from libvterm keep the
 * cursor, bell and alternate screen state and write the emulator's answers back to the program.
 */
#ifdef DESKHALL_HAVE_VTERM

#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "platform/cp437.h"

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Taken from the steady clock, so a change of the system time cannot stretch or cut a wait.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The terminal's palette index (ANSI order: red before blue) as the PC's
// colour number (blue in bit 0, red in bit 2).
int PcColourFromVterm(const VTermColor& colour, bool isForeground) {
  // -1 stands for a colour without a PC number: the terminal's default, a direct RGB colour, or a
  // palette index of 16 and up.
  if (isForeground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  const int index = colour.indexed.idx;
  if (index >= 16) return -1;
  static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The low three bits go through the table and bit 3, the bright bit, is kept: index 9 (bright
  // red) gives 4 | 8 = 12.
  return kAnsiToPc[index & 7] | (index & 8);
}

// What xterm sends for a named key (normal cursor-key mode).
const std::map<std::string, std::string>& KeyTable() {
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> t = {
        {"Esc", "\x1b"},         {"Enter", "\r"},         {"Up", "\x1b[A"},        {"Down", "\x1b[B"},
        {"Right", "\x1b[C"},     {"Left", "\x1b[D"},      {"Home", "\x1b[H"},      {"End", "\x1b[F"},
        {"PgUp", "\x1b[5~"},     {"PgDn", "\x1b[6~"},     {"Insert", "\x1b[2~"},   {"Delete", "\x1b[3~"},
        {"F1", "\x1bOP"},        {"F2", "\x1bOQ"},        {"F3", "\x1bOR"},        {"F4", "\x1bOS"},
        {"F5", "\x1b[15~"},      {"F6", "\x1b[17~"},      {"F7", "\x1b[18~"},      {"F8", "\x1b[19~"},
        {"F9", "\x1b[20~"},      {"F10", "\x1b[21~"},     {"Backspace", "\x7f"},   {"Tab", "\t"},
        {"Space", " "},
    };
    for (char c = 'A'; c <= 'Z'; ++c) {
      // Alt is sent as an escape before the lower-case letter, Ctrl as the letter's place in the
      // alphabet. Ctrl-M is thus byte 13, the same as Enter, and Ctrl-I the same as Tab.
      t[std::string("Alt-") + c] = std::string("\x1b") + static_cast<char>(c - 'A' + 'a');
      t[std::string("Ctrl-") + c] = std::string(1, static_cast<char>(c - 'A' + 1));
    }
    return t;
  }();
  return table;
}

}  // namespace

// libvterm takes plain function pointers, so these are static and get their session back from the
// user pointer given at registration. Returning 1 tells libvterm that the event was handled.
struct PtySessionCallbacks {
  static int Bell(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
  }
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtySession*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        self->cursorVisible_ = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        self->cursorShape_ = value->number;
        break;
      case VTERM_PROP_ALTSCREEN:
        self->altScreen_ = value->boolean != 0;
        break;
      default:
        break;
    }
    return 1;
  }
  static void Output(const char* bytes, std::size_t length, void* user) {
    // Answers to the program's queries (device attributes, cursor reports).
    auto* self = static_cast<PtySession*>(user);
    std::size_t done = 0;
    // One write may take only part of an answer, so the loop goes on from what is done; an error
    // ends it.
    while (done < length) {
      const ssize_t n = write(self->master_, bytes + done, length - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
};

namespace {
VTermScreenCallbacks MakeScreenCallbacks() {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = &PtySessionCallbacks::SetTermProp;
  callbacks.bell = &PtySessionCallbacks::Bell;
  return callbacks;
}
// Kept at namespace scope because libvterm stores the pointer to this table, not a copy, and uses
// it for as long as a session lives.
const VTermScreenCallbacks kScreenCallbacks = MakeScreenCallbacks();
}  // namespace

PtySession::PtySession(const PtyOptions& options) : rows_(options.rows), cols_(options.cols) {
  // Everything the child needs is built before fork.
  std::map<std::string, std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq != nullptr) environment[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  // The order decides who wins: the inherited environment, then these two, then options.env, and
  // last unsetEnv, which removes a name even if options.env has set it.
  environment["TERM"] = "xterm-256color";
  environment["LC_ALL"] = "C.UTF-8";
  for (const auto& [name, value] : options.env) environment[name] = value;
  for (const auto& name : options.unsetEnv) environment.erase(name);
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into envStrings, as argv's do into argStrings, so neither vector may
  // change before execve.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = options.argv;
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  if (argStrings.empty()) {
    ADD_FAILURE() << "PtySession: empty argv";
    // With no child started, this makes WaitExit return at once and the destructor skip its kill.
    exited_ = true;
    return;
  }
  // Bounds the closing loop in the child: a limit of 1048576 gives 4096, one of 100 gives 256, and
  // an unknown one gives 1024.
  const long maxFd = std::max(256L, sysconf(_SC_OPEN_MAX) > 0 ? std::min(sysconf(_SC_OPEN_MAX), 4096L) : 1024L);

  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    ADD_FAILURE() << "forkpty failed: " << std::strerror(errno);
    exited_ = true;
    return;
  }
  if (pid_ == 0) {
    // Done before the loop below, which would otherwise close the descriptors to be copied.
    // Without these options 1 and 2 stay on the pty.
    if (options.stdoutFd >= 0) dup2(options.stdoutFd, 1);
    if (options.stderrFd >= 0) dup2(options.stderrFd, 2);
    for (long fd = 3; fd < maxFd; ++fd) {
      if (std::find(options.inheritFds.begin(), options.inheritFds.end(), fd) != options.inheritFds.end()) {
        // Clears close-on-exec, so that a descriptor the test wants to pass on survives execve;
        // the others are closed.
        fcntl(static_cast<int>(fd), F_SETFD, 0);
      } else {
        close(static_cast<int>(fd));
      }
    }
    // _exit leaves without running the test process's exit handlers or flushing the stdio buffers
    // copied by fork.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // execve does not search PATH, so argv[0] has to be a path, and a relative one counts from
    // options.cwd.
    execve(argv[0], argv.data(), envp.data());
    const char message[] = "PtySession: exec failed\r\n";
    (void)!write(2, message, sizeof message - 1);
    _exit(127);
  }
  // Non-blocking, so that a full pty makes write return EAGAIN and Send can read output in
  // between.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtySessionCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  // libvterm wants the screen reset before its first use.
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  // A child that has been waited for is left alone, because its process number may by then belong
  // to another process.
  if (pid_ > 0 && !exited_) {
    // The child leads its own session and process group: whatever it
    // started on the pty goes with it.
    kill(-pid_, SIGKILL);
    // Reaches the child also when it has not yet become leader of its own group and the kill above
    // found no such group.
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (vt_ != nullptr) vterm_free(vt_);
  if (master_ >= 0) close(master_);
}

void PtySession::Feed(const char* data, std::size_t size) {
  raw_.append(data, size);
  vterm_input_write(vt_, data, size);
  vterm_screen_flush_damage(screen_);
}

// True only when bytes were read and fed to the screen; a timeout, an error and a closed pty all
// give false. That is why loops on ReadOnce(0) drain what is there and stop.
bool PtySession::ReadOnce(int timeoutMs) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  // A negative timeout would make poll wait without end, hence the lower bound of 0.
  const int ready = poll(&p, 1, std::max(0, timeoutMs));
  if (ready <= 0) return false;
  if ((p.revents & POLLIN) == 0) {
    // The other side is closed (the child ended); nothing more to read.
    if (timeoutMs > 0) usleep(static_cast<useconds_t>(std::min(timeoutMs, 10)) * 1000);
    return false;
  }
  char buffer[65536];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) {
    // Once the child has gone, poll returns at once each time; the short sleep keeps the waiting
    // loops from spinning. A timeout of 0 skips it, so draining stays quick.
    if (timeoutMs > 0) usleep(static_cast<useconds_t>(std::min(timeoutMs, 10)) * 1000);
    return false;
  }
  Feed(buffer, static_cast<std::size_t>(n));
  return true;
}

// Reads at least once, even for 0 ms, and waits in slices of at most 20 ms; what is still queued
// at the end is read as well.
void PtySession::Pump(int ms) {
  const auto start = Clock::now();
  long long left = ms;
  do {
    ReadOnce(static_cast<int>(std::min<long long>(left, 20)));
    left = ms - MsSince(start);
  } while (left > 0);
  while (ReadOnce(0)) {
  }
}

// A frame may reach the pty in several writes; once a wait has matched, the
// rest of that frame is read too (until the output pauses for a moment), so
// that what the test checks next is a whole frame.
void PtySession::Settle() {
  const auto start = Clock::now();
  // Ends at the first 5 ms without output, and after about 50 ms even if the program keeps
  // drawing.
  while (ReadOnce(5) && MsSince(start) < 50) {
  }
}

// Writes and reads in turn, since a child blocked on its own output would never take the input.
// After 5 seconds or a hard error the rest is given up and reported as a test failure, without an
// exception.
void PtySession::Send(const std::string& bytes) {
  const auto start = Clock::now();
  std::size_t done = 0;
  while (done < bytes.size() && MsSince(start) < 5000) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    } else {
      ReadOnce(10);  // the child may be waiting for us to read its output
    }
  }
  if (done < bytes.size()) ADD_FAILURE() << "PtySession::Send: could not write " << bytes.size() - done << " bytes";
}

void PtySession::SendKey(const std::string& name) {
  const auto& table = KeyTable();
  const auto it = table.find(name);
  if (it != table.end()) {
    Send(it->second);
    // An escape also begins the Alt and arrow keys: with an "x" right behind it, the program could
    // take the two for Alt-X.
    if (name == "Esc") Pump(150);  // let the program's lone-Esc timeout pass
    return;
  }
  if (name.size() == 1) {
    Send(name);
    return;
  }
  ADD_FAILURE() << "PtySession::SendKey: unknown key name '" << name << "'";
}

// Looks at the screen before the time, so text already there matches even with a timeout of 0.
// Rows are joined by newlines, so text running over a row's end matches only if utf8 has the
// newline too.
bool PtySession::WaitForText(const std::string& utf8, int timeoutMs) {
  const auto start = Clock::now();
  for (;;) {
    while (ReadOnce(0)) {
    }
    if (Screen().find(utf8) != std::string::npos) {
      Settle();
      return true;
    }
    const long long left = timeoutMs - MsSince(start);
    if (left <= 0) return false;
    ReadOnce(static_cast<int>(std::min<long long>(left, 20)));
  }
}

bool PtySession::WaitForRow(int row, const std::string& utf8Substring, int timeoutMs) {
  const auto start = Clock::now();
  for (;;) {
    while (ReadOnce(0)) {
    }
    if (Row(row).find(utf8Substring) != std::string::npos) {
      Settle();
      return true;
    }
    const long long left = timeoutMs - MsSince(start);
    if (left <= 0) return false;
    ReadOnce(static_cast<int>(std::min<long long>(left, 20)));
  }
}

std::string PtySession::Cell(int col, int row) const {
  VTermScreenCell cell{};
  // A position off the screen gives "", which differs from the " " of a blank cell.
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return "";
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  std::string out;
  // Zero is a cell with nothing in it, and all bits set marks the right half of a wide character.
  // Both become a space, so a wide character takes up two places in Row, as on the screen.
  if (cell.chars[0] == 0 || cell.chars[0] == 0xFFFFFFFFu) return " ";
  // Combining marks follow their base character in the same cell, so one cell may give several
  // code points.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    platform::AppendUtf8(out, static_cast<char32_t>(cell.chars[i]));
  }
  return out;
}

std::string PtySession::Row(int row) const {
  std::string out;
  for (int col = 1; col <= cols_; ++col) out += Cell(col, row);
  return out;
}

std::string PtySession::Screen() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) out.push_back('\n');
    out += Row(row);
  }
  return out;
}

int PtySession::Fg(int col, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  // The colour is the one set for the cell, not swapped for reverse video; a test of what is seen
  // has to ask Reverse too.
  return PcColourFromVterm(cell.fg, true);
}

int PtySession::Bg(int col, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return PcColourFromVterm(cell.bg, false);
}

bool PtySession::Bold(int col, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell.attrs.bold != 0;
}

bool PtySession::Reverse(int col, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell.attrs.reverse != 0;
}

bool PtySession::Underline(int col, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell.attrs.underline != 0;
}

std::pair<int, int> PtySession::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // libvterm counts from 0, and the pair is column first: the top left corner is {1, 1}.
  return {pos.col + 1, pos.row + 1};
}

bool PtySession::CursorVisible() const { return cursorVisible_; }
int PtySession::CursorShape() const { return cursorShape_; }
bool PtySession::AltScreen() const { return altScreen_; }
int PtySession::Bells() const { return bells_; }

// False means that the child is still running when the time is up, and the call may be repeated.
// The status is the raw one from waitpid, to be taken apart with WIFEXITED and the like; it is
// kept, so later calls give it again.
bool PtySession::WaitExit(int timeoutMs, int* status) {
  const auto start = Clock::now();
  while (!exited_) {
    const pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      break;
    }
    if (r < 0 && errno != EINTR) {
      exited_ = true;
      break;
    }
    const long long left = timeoutMs - MsSince(start);
    if (left <= 0) return false;
    // Reading goes on during the wait, because a child stuck on a full pty could not end.
    ReadOnce(static_cast<int>(std::min<long long>(left, 20)));
  }
  // Whatever the program wrote last is still in the pty.
  while (ReadOnce(0)) {
  }
  if (status != nullptr) *status = status_;
  return true;
}

void PtySession::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator gets its new size before the ioctl, which signals the program with SIGWINCH, so
  // that the redraw meets a screen of the right size.
  vterm_set_size(vt_, rows, cols);
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &size);
}

// On Linux, asking the master side gives the settings of the program's side, so a test can see the
// mode the program has set.
bool PtySession::Termios(struct termios* out) const { return master_ >= 0 && tcgetattr(master_, out) == 0; }

std::string BinaryPath(const std::string& program) {
  const std::string root = DESKHALL_BINARY_DIR;
  if (program == "deskhall") return root + "/shell/deskhall";
  if (program == "terminal_driver") return root + "/tests/e2e_driver/terminal_driver";
  // Any other name is taken to be a tool; whether the file exists shows only when it is started.
  return root + "/tools/" + program;
}

}  // namespace testsupport

#endif  // DESKHALL_HAVE_VTERM
