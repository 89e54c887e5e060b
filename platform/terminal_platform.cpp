// The ncursesw presenter and key source. This is the only file that includes
// ncurses.
//
// Output: the VideoPage is the model; `shown` remembers what the terminal
// already shows, and Present sends only the cells that differ (then ncurses
// sends the fewest bytes for them). Input: bytes are read from the terminal
// ourselves and decoded by KeyDecoder, so a lone Esc is decided by our own
// timeout and Ctrl-C arrives as byte 3 (raw mode, no signal).
//
// Giving the terminal back: the destructor, an atexit handler (std::exit
// skips the destructors of main's objects) and handlers of the fatal signals
// all restore it. The signal path uses only write and tcsetattr on bytes
// prepared in advance.
#include "platform/terminal_platform.h"
#include "platform/local_clock.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/program_end.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
// term.h defines macros with everyday names (lines, columns, bell ...);
// it comes last and none of those names is used below.
#include <term.h>

namespace platform {

namespace {

constexpr const char* kEnlargeRequest = "Please enlarge the terminal to 80 x 25";

// PC colour number (blue = bit 0, green = bit 1, red = bit 2) -> the
// terminal's (red = bit 0, green = bit 1, blue = bit 2).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColourMode { kMono, kEight, kSixteen };

std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

std::string ProgramName() {
  return program_invocation_short_name != nullptr && *program_invocation_short_name != '\0'
             ? program_invocation_short_name
             : "deskhall";
}

std::string Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  return value;
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// --- What the signal handlers need, prepared in advance -------------------

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kFatalSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

volatile sig_atomic_t g_restoreArmed = 0;
int g_restoreFd = -1;
struct termios g_restoreTermios;
char g_restoreBytes[8192];
std::size_t g_restoreLength = 0;
struct sigaction g_previousFatal[kFatalSignalCount];
struct sigaction g_previousWinch;

volatile sig_atomic_t g_resized = 0;
int g_wakePipe[2] = {-1, -1};

extern "C" void OnFatalSignal(int signalNumber) {
  const int savedErrno = errno;
  if (g_restoreArmed != 0) {
    g_restoreArmed = 0;
    tcsetattr(g_restoreFd, TCSANOW, &g_restoreTermios);
    WriteAll(g_restoreFd, g_restoreBytes, g_restoreLength);
  }
  // Hand the signal to whoever had it before (the default action, or a
  // sanitizer's report); it is blocked until this handler returns.
  for (std::size_t i = 0; i < kFatalSignalCount; ++i) {
    if (kFatalSignals[i] == signalNumber) sigaction(signalNumber, &g_previousFatal[i], nullptr);
  }
  raise(signalNumber);
  errno = savedErrno;
}

extern "C" void OnWindowChange(int) {
  const int savedErrno = errno;
  g_resized = 1;
  if (g_wakePipe[1] >= 0) {
    const char byte = 'w';
    (void)!write(g_wakePipe[1], &byte, 1);
  }
  errno = savedErrno;
}

// The platform that has the terminal now, for the atexit handler.
struct Restorable {
  virtual void Restore() = 0;

 protected:
  ~Restorable() = default;
};
Restorable* g_active = nullptr;

void RestoreAtExit() {
  if (g_active != nullptr) g_active->Restore();
}

}  // namespace

struct TerminalPlatform::State final : Restorable {
  VideoPage page;

  int inFd = -1;
  int outFd = -1;
  int ttyFd = -1;  // for termios and the window size
  bool ownsFd = false;
  FILE* outFile = nullptr;
  FILE* inFile = nullptr;
  SCREEN* screen = nullptr;
  struct termios original {};
  bool haveOriginal = false;
  bool restored = false;

  bool unicode = true;
  ColourMode colourMode = ColourMode::kMono;
  std::array<char32_t, 256> glyphs{};  // what each byte is drawn as (UTF-8 mode)

  KeyDecoder decoder{true};
  bool inputLost = false;

  // What the terminal shows now.
  std::array<std::uint8_t, VideoPage::kCellBytes> shown{};
  bool shownValid = false;
  int shownColumn = -1, shownRow = -1;
  int shownVisible = -1;
  int shownShape = -1;
  std::string setCursorStyle;  // Ss, empty when the terminal has none
  std::string resetCursorStyle;
  bool cursorStyleChanged = false;

  int rows = 0, cols = 0;
  bool tooSmall = false;

  std::vector<std::string> kept;

  void Open(int in, int out, const char* termType);
  void Restore() override;
  void UpdateRestoreBytes();
  void InstallSignalHandlers();
  void RemoveSignalHandlers();
  void SetUpColours();
  void Style(std::uint8_t attribute, attr_t* attrs, short* pair) const;
  void PutCell(int column, int row, std::uint8_t character, std::uint8_t attribute);
  void ApplySize();
  void Present();
  void ReadInput(int timeoutMs);
};

void TerminalPlatform::State::InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = &OnFatalSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFatalSignalCount; ++i) {
    sigaction(kFatalSignals[i], nullptr, &g_previousFatal[i]);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (g_previousFatal[i].sa_handler == SIG_IGN) continue;
    sigaction(kFatalSignals[i], &action, nullptr);
  }
  if (g_wakePipe[0] < 0 && pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;
  struct sigaction winch {};
  winch.sa_handler = &OnWindowChange;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, &g_previousWinch);
}

void TerminalPlatform::State::RemoveSignalHandlers() {
  for (std::size_t i = 0; i < kFatalSignalCount; ++i) {
    if (g_previousFatal[i].sa_handler == SIG_IGN) continue;
    sigaction(kFatalSignals[i], &g_previousFatal[i], nullptr);
  }
  sigaction(SIGWINCH, &g_previousWinch, nullptr);
}

// The bytes the signal path writes: leave the alternate screen, show the
// cursor, plain attributes, then the kept lines.
void TerminalPlatform::State::UpdateRestoreBytes() {
  std::string bytes = Capability("sgr0") + Capability("cnorm");
  if (cursorStyleChanged) bytes += resetCursorStyle;
  const std::string leaveAlternate = Capability("rmcup");
  if (leaveAlternate.empty()) {
    bytes += "\r\n";
  } else {
    bytes += leaveAlternate;
  }
  for (const auto& line : kept) bytes += (unicode ? Cp437ToUtf8(line) : Cp437ToAscii(line)) + "\n";
  if (bytes.size() > sizeof g_restoreBytes) bytes.resize(sizeof g_restoreBytes);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::memcpy(g_restoreBytes, bytes.data(), bytes.size());
  g_restoreLength = bytes.size();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TerminalPlatform::State::Open(int in, int out, const char* termType) {
  if (g_active != nullptr) throw std::runtime_error("only one terminal platform at a time");
  inFd = in;
  outFd = out;
  ttyFd = isatty(outFd) ? outFd : inFd;

  if (std::setlocale(LC_ALL, "") == nullptr) {
    // The locale named is not installed. If its name says UTF-8 the
    // terminal still expects UTF-8: use the built-in one for characters.
    std::setlocale(LC_ALL, "C");
    const char* name = std::getenv("LC_ALL");
    if (name == nullptr || *name == '\0') name = std::getenv("LC_CTYPE");
    if (name == nullptr || *name == '\0') name = std::getenv("LANG");
    const std::string locale = name != nullptr ? name : "";
    if (locale.find("UTF-8") != std::string::npos || locale.find("utf8") != std::string::npos ||
        locale.find("UTF8") != std::string::npos || locale.find("utf-8") != std::string::npos) {
      std::setlocale(LC_CTYPE, "C.UTF-8");
    }
  }
  // Numbers are formatted the same everywhere, whatever the locale says.
  std::setlocale(LC_NUMERIC, "C");
  const char* codeset = nl_langinfo(CODESET);
  unicode = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  decoder = KeyDecoder(unicode);

  haveOriginal = tcgetattr(ttyFd, &original) == 0;
  g_restoreFd = ttyFd;
  if (haveOriginal) g_restoreTermios = original;

  // Our own SIGWINCH and fatal-signal handlers go in first: ncurses then
  // leaves those signals alone.
  InstallSignalHandlers();

  const int outCopy = dup(outFd);
  const int inCopy = dup(inFd);
  outFile = outCopy >= 0 ? fdopen(outCopy, "w") : nullptr;
  inFile = inCopy >= 0 ? fdopen(inCopy, "r") : nullptr;
  if (outFile == nullptr || inFile == nullptr) {
    if (outFile != nullptr) fclose(outFile); else if (outCopy >= 0) close(outCopy);
    if (inFile != nullptr) fclose(inFile); else if (inCopy >= 0) close(inCopy);
    outFile = inFile = nullptr;
    RemoveSignalHandlers();
    throw std::runtime_error(ProgramName() + ": cannot use the terminal: " + std::strerror(errno));
  }
  use_tioctl(TRUE);
  screen = newterm(termType, outFile, inFile);
  if (screen == nullptr) {
    fclose(outFile);
    fclose(inFile);
    outFile = inFile = nullptr;
    RemoveSignalHandlers();
    const char* term = termType != nullptr ? termType : std::getenv("TERM");
    throw std::runtime_error(ProgramName() + ": cannot use the terminal type \"" + (term != nullptr ? term : "") +
                             "\"");
  }
  set_term(screen);
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  typeahead(-1);  // never cut a frame short because keys are waiting
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);

  SetUpColours();
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t c = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    // A glyph the locale would not draw one column wide falls back to ASCII.
    glyphs[byte] = wcwidth(static_cast<wchar_t>(c)) == 1 ? c
                                                         : static_cast<char32_t>(Cp437AsciiFallback(static_cast<std::uint8_t>(byte)));
  }
  setCursorStyle = Capability("Ss");
  resetCursorStyle = Capability("Se");
  const char* term = termType != nullptr ? termType : std::getenv("TERM");
  if (setCursorStyle.empty() && term != nullptr && std::strncmp(term, "xterm", 5) == 0) {
    // Every xterm-like terminal knows DECSCUSR even where terminfo omits it.
    setCursorStyle = "\x1b[%p1%d q";
    resetCursorStyle = "\x1b[0 q";
  }

  g_active = this;
  UpdateRestoreBytes();
  g_restoreArmed = haveOriginal ? 1 : 0;
  static bool atexitRegistered = false;
  if (!atexitRegistered) {
    atexitRegistered = true;
    std::atexit(&RestoreAtExit);
  }
  g_resized = 1;  // take the size from the terminal itself on the first present
}

void TerminalPlatform::State::SetUpColours() {
  const char* noColour = std::getenv("NO_COLOR");
  colourMode = ColourMode::kMono;
  if ((noColour != nullptr && *noColour != '\0') || !has_colors()) return;
  if (start_color() != OK) return;
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    colourMode = ColourMode::kSixteen;
    // Pair 0 (not used by the page) is the terminal's own colours: the
    // reset at the end of each frame is then shortest, and what lies
    // outside the desk keeps the terminal's look.
    use_default_colors();
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        init_pair(static_cast<short>(1 + fg + 16 * bg), static_cast<short>(kPcToCurses[fg & 7] + (fg & 8)),
                  kPcToCurses[bg]);
      }
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // Pair fg + 8 * bg; bright foregrounds through bold. Pair 0 is black
    // on black, sent as explicit colours.
    colourMode = ColourMode::kEight;
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    for (int pair = 1; pair < 64; ++pair) init_pair(static_cast<short>(pair), kPcToCurses[pair & 7], kPcToCurses[pair >> 3]);
  }
}

void TerminalPlatform::State::Style(std::uint8_t attribute, attr_t* attrs, short* pair) const {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;  // bit 7 (blink) is not shown
  *attrs = A_NORMAL;
  *pair = 0;
  switch (colourMode) {
    case ColourMode::kSixteen:
      *pair = static_cast<short>(1 + fg + 16 * bg);
      break;
    case ColourMode::kEight:
      *pair = static_cast<short>((fg & 7) + 8 * bg);
      if ((fg & 8) != 0) *attrs |= A_BOLD;
      break;
    case ColourMode::kMono: {
      // Brightness of the colours (green weighs most, blue least): the
      // lighter of the two is the "ink". Black on light grey is reverse,
      // a bright foreground is bold, blue on black is the underline of the
      // monochrome adapter.
      auto luminance = [](int c) { return ((c & 2) ? 4 : 0) + ((c & 4) ? 2 : 0) + ((c & 1) ? 1 : 0); };
      if (bg != 0 && luminance(bg) >= luminance(fg & 7)) *attrs |= A_REVERSE;
      if ((fg & 8) != 0) *attrs |= A_BOLD;
      if (bg == 0 && (fg & 7) == 1) *attrs |= A_UNDERLINE;
      break;
    }
  }
}

void TerminalPlatform::State::PutCell(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  Style(attribute, &attrs, &pair);
  if (unicode) {
    wchar_t text[2] = {static_cast<wchar_t>(glyphs[character]), 0};
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cell);
  } else {
    const char acs = Cp437AcsLetter(character);
    const chtype glyph = acs != 0 ? NCURSES_ACS(acs) : static_cast<chtype>(static_cast<unsigned char>(Cp437AsciiFallback(character)));
    mvwaddch(stdscr, row, column, glyph | attrs | COLOR_PAIR(pair));
  }
}

// Follows the terminal's size after a SIGWINCH (or at start).
void TerminalPlatform::State::ApplySize() {
  g_resized = 0;
  if (g_wakePipe[0] >= 0) {
    char drain[64];
    while (read(g_wakePipe[0], drain, sizeof drain) > 0) {
    }
  }
  struct winsize size {};
  int newRows = LINES, newCols = COLS;
  if (ioctl(ttyFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    newRows = size.ws_row;
    newCols = size.ws_col;
  }
  rows = newRows;
  cols = newCols;
  if (rows != LINES || cols != COLS) resize_term(rows, cols);
  tooSmall = rows < VideoPage::kRows || cols < VideoPage::kColumns;
  // Everything is drawn again, on a cleared screen.
  werase(stdscr);
  clearok(curscr, TRUE);
  shownValid = false;
  shownColumn = shownRow = shownVisible = -1;
  if (tooSmall) {
    std::string request = std::string(kEnlargeRequest) + " (now " + std::to_string(cols) + " x " +
                          std::to_string(rows) + ")";
    attr_t attrs = A_NORMAL;
    short pair = 0;
    Style(0x07, &attrs, &pair);
    wattr_set(stdscr, attrs, pair, nullptr);
    mvwaddnstr(stdscr, 0, 0, request.c_str(), cols);
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
  }
}

void TerminalPlatform::State::Present() {
  if (restored) return;
  if (g_resized != 0) ApplySize();
  if (tooSmall) return;
  const VideoPage& p = page;
  const bool visible = !p.CursorHidden();
  const int column = std::clamp<int>(p.cursorColumn, 1, VideoPage::kColumns) - 1;
  const int row = std::clamp<int>(p.cursorRow, 1, VideoPage::kRows) - 1;
  // A tall cursor (more than half the cell) is a block, else an underline.
  const int shape = (p.cursorShape.end & 0x0F) - (p.cursorShape.start & 0x0F) >= 3 ? 1 : 3;
  const bool cellsSame = shownValid && std::memcmp(shown.data(), p.bytes.data(), shown.size()) == 0;
  if (cellsSame && column == shownColumn && row == shownRow && (visible ? 1 : 0) == shownVisible &&
      (!visible || shape == shownShape || setCursorStyle.empty())) {
    return;  // no change
  }
  for (int r = 0; r < VideoPage::kRows; ++r) {
    for (int c = 0; c < VideoPage::kColumns; ++c) {
      const int offset = VideoPage::Offset(c + 1, r + 1);
      if (shownValid && shown[offset] == p.bytes[offset] && shown[offset + 1] == p.bytes[offset + 1]) continue;
      PutCell(c, r, p.bytes[offset], p.bytes[offset + 1]);
      shown[offset] = p.bytes[offset];
      shown[offset + 1] = p.bytes[offset + 1];
    }
  }
  shownValid = true;
  if ((visible ? 1 : 0) != shownVisible) {
    curs_set(visible ? 1 : 0);
    shownVisible = visible ? 1 : 0;
  }
  wmove(stdscr, row, column);
  shownColumn = column;
  shownRow = row;
  wnoutrefresh(stdscr);
  doupdate();
  if (visible && shape != shownShape && !setCursorStyle.empty()) {
    const char* sequence = tiparm(setCursorStyle.c_str(), shape);
    if (sequence != nullptr) WriteAll(outFd, sequence, std::strlen(sequence));
    shownShape = shape;
    if (!cursorStyleChanged) {
      cursorStyleChanged = true;
      UpdateRestoreBytes();
    }
  }
}

// Waits up to timeoutMs (0: just looks) for keys or a resize and feeds what
// came to the decoder.
void TerminalPlatform::State::ReadInput(int timeoutMs) {
  // Once the terminal is gone only the wake pipe is watched, so that waits
  // still last as long as asked.
  pollfd fds[2] = {{inputLost ? -1 : inFd, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
  const int ready = poll(fds, 2, timeoutMs);
  if (ready > 0 && !inputLost && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    char buffer[512];
    const ssize_t n = read(inFd, buffer, sizeof buffer);
    if (n > 0) {
      const std::uint64_t now = NowMs();
      decoder.Advance(now);
      decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), now);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      inputLost = true;  // the terminal went away
    }
  }
  decoder.Advance(NowMs());
}

void TerminalPlatform::State::Restore() {
  if (restored) return;
  restored = true;
  g_restoreArmed = 0;
  if (cursorStyleChanged) {
    WriteAll(outFd, resetCursorStyle.data(), resetCursorStyle.size());
  }
  endwin();
  if (haveOriginal) tcsetattr(ttyFd, TCSADRAIN, &original);
  std::string text;
  for (const auto& line : kept) text += (unicode ? Cp437ToUtf8(line) : Cp437ToAscii(line)) + "\n";
  WriteAll(outFd, text.data(), text.size());
  delscreen(screen);
  screen = nullptr;
  fclose(outFile);
  fclose(inFile);
  outFile = inFile = nullptr;
  RemoveSignalHandlers();
  if (ownsFd) close(inFd);
  g_active = nullptr;
}

bool TerminalPlatform::Available(std::string* reason) {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (reason != nullptr) *reason = ProgramName() + ": no terminal (/dev/tty): " + std::strerror(errno);
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    close(fd);
    if (reason != nullptr) *reason = ProgramName() + ": no terminal type (TERM is not set)";
    return false;
  }
  int error = 0;
  if (setupterm(term, fd, &error) != OK) {
    close(fd);
    if (reason != nullptr) *reason = ProgramName() + ": unknown terminal type \"" + term + "\"";
    return false;
  }
  // The desk needs a terminal that can place the cursor (not "dumb").
  const bool addressable = !Capability("cup").empty();
  del_curterm(cur_term);
  close(fd);
  if (!addressable) {
    if (reason != nullptr) *reason = ProgramName() + ": the terminal type \"" + term + "\" cannot place the cursor";
    return false;
  }
  return true;
}

TerminalPlatform::TerminalPlatform() : state_(std::make_unique<State>()) {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(ProgramName() + ": no terminal (/dev/tty): " + std::strerror(errno));
  state_->ownsFd = true;
  try {
    state_->Open(fd, fd, nullptr);
  } catch (...) {
    close(fd);
    throw;
  }
}

TerminalPlatform::TerminalPlatform(int inputFd, int outputFd, const std::string& terminalType)
    : state_(std::make_unique<State>()) {
  state_->Open(inputFd, outputFd, terminalType.empty() ? nullptr : terminalType.c_str());
}

TerminalPlatform::~TerminalPlatform() { state_->Restore(); }

VideoPage& TerminalPlatform::Page() { return state_->page; }
bool TerminalPlatform::IsColour() const { return state_->colourMode != ColourMode::kMono; }

bool TerminalPlatform::KeyWaiting() {
  state_->Present();
  state_->ReadInput(0);
  if (g_resized != 0) state_->Present();
  return state_->decoder.HasKeyByte();
}

std::uint8_t TerminalPlatform::ReadKeyByte() {
  state_->Present();
  for (;;) {
    if (state_->decoder.HasKeyByte()) return state_->decoder.TakeKeyByte();
    // A terminal that is gone sends no more keys: end instead of waiting
    // for ever.
    if (state_->inputLost) EndProgram(0);
    state_->ReadInput(state_->decoder.MsUntilDecision(NowMs()));
    if (g_resized != 0) state_->Present();
  }
}

void TerminalPlatform::PauseMs(unsigned milliseconds) {
  state_->Present();
  const std::uint64_t end = NowMs() + milliseconds;
  for (std::uint64_t now = NowMs(); now < end; now = NowMs()) {
    // Keys that come meanwhile stay queued for the next read.
    state_->ReadInput(static_cast<int>(end - now));
    if (g_resized != 0) state_->Present();
  }
}

void TerminalPlatform::Bell() {
  if (!state_->restored) beep();
}

LocalTime TerminalPlatform::Now() { return LocalNow(); }

void TerminalPlatform::Present() { state_->Present(); }

void TerminalPlatform::KeepAfterExit(const std::string& line) {
  state_->kept.push_back(line);
  state_->UpdateRestoreBytes();
}

}  // namespace platform
