// The terminal presenter and key source. This is the only file that includes
// ncurses, and it uses only its terminfo layer (setupterm, tigetstr, tiparm,
// tputs): the escape sequences come from the terminal's description, the
// decisions about what to send are our own.
//
// Output: the VideoPage is the model; `shown` remembers what the terminal
// already shows and `style` the attributes it has in force. Present sends
// only the cells that differ, changes attributes only where they differ
// from the ones in force (never a reset at the end of a frame), and sends
// the whole frame with one write(). Nothing here installs signal handlers
// per frame or changes the signal mask.
//
// Input: bytes are read from the terminal ourselves and decoded by
// KeyDecoder with the terminal's own key strings, so a lone Esc is decided
// by our own timeout (ESCDELAY, 50 ms unless set) and Ctrl-C arrives as byte
// 3 (raw mode, no signal). Bracketed paste is switched on, so pasted text
// can be told from typed keys.
//
// Giving the terminal back: the destructor, an atexit handler (std::exit
// skips the destructors of main's objects) and handlers of the fatal signals
// all restore it. The signal path uses only write and tcsetattr on bytes
// prepared in advance.
#include "terminal/terminal_platform.h"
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
#include "platform/descriptor_write.h"
#include "platform/file_change_watch.h"
#include "terminal/key_decoder.h"
#include "terminal/screen_place.h"
#include "platform/program_end.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
// term.h defines macros with everyday names (lines, columns, bell ...);
// it comes last and none of those names is used below.
#include <term.h>

namespace terminal {

namespace {

constexpr const char* kEnlargeRequest = "Please enlarge the terminal to 80 x 24";
constexpr const char* kLeaveWithEsc = "Press Esc to leave.";
constexpr const char* kLeaveWithCtrlC = "Press Ctrl-C to leave.";

// PC colour number (blue = bit 0, green = bit 1, red = bit 2) -> the
// terminal's (red = bit 0, green = bit 1, blue = bit 2).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The bracketed-paste switches for terminals whose description has none.
constexpr const char* kPasteOn = "\x1b[?2004h";
constexpr const char* kPasteOff = "\x1b[?2004l";

// xterm's Alt keys: modes 1036 (metaSendsEscape) and 1039 (altSendsEscape)
// make Alt-L arrive as ESC l instead of the 8-bit meta byte. The modes as
// they were are saved first (XTSAVE) and put back at the end (XTRESTORE),
// so a user's own setting survives the desk.
constexpr const char* kAltEscapeOn = "\x1b[?1036s\x1b[?1039s\x1b[?1036h\x1b[?1039h";
constexpr const char* kAltEscapeOff = "\x1b[?1036r\x1b[?1039r";

// Mouse reports: presses and releases (1000) in the SGR form (1006), which
// has no limit on the column.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";

// A poll that found nothing counts as an answer for this long, so that the
// several key tests of one pass of the main loop cost one system call.
constexpr std::int64_t kInputFreshUs = 1000;

enum class ColourMode { kMono, kEight, kSixteen };

std::uint64_t NowMs() { return platform::MonotonicNowMs(); }

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string ProgramName() {
  return program_invocation_short_name != nullptr && *program_invocation_short_name != '\0'
             ? program_invocation_short_name
             : "deskhall";
}

// The description that Available() loaded from /dev/tty and $TERM, kept
// for the terminal platform that opens /dev/tty next, so that the terminal
// database is read once at start-up.
TERMINAL* g_checkedTerminal = nullptr;
std::string g_checkedType;

void KeepCheckedTerminal(const char* type) {
  if (g_checkedTerminal != nullptr && g_checkedTerminal != cur_term) del_curterm(g_checkedTerminal);
  g_checkedTerminal = cur_term;
  g_checkedType = type;
}

// Makes the kept description current when it is for today's $TERM.
bool TakeCheckedTerminal() {
  const char* type = std::getenv("TERM");
  if (g_checkedTerminal == nullptr || type == nullptr || g_checkedType != type) return false;
  set_curterm(g_checkedTerminal);
  g_checkedTerminal = nullptr;
  return true;
}

std::string Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  return value;
}

// tputs writes through a function of one character; it appends to the
// frame being built (padding as the description asks, none with xon).
std::string* g_tputsTarget = nullptr;
int PutToTarget(int c) {
  g_tputsTarget->push_back(static_cast<char>(c));
  return c;
}
void Emit(std::string& out, const char* sequence) {
  if (sequence == nullptr || *sequence == '\0') return;
  g_tputsTarget = &out;
  tputs(sequence, 1, &PutToTarget);
  g_tputsTarget = nullptr;
}
void Emit(std::string& out, const std::string& sequence) { Emit(out, sequence.c_str()); }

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
    platform::WriteToDescriptor(g_restoreFd, g_restoreBytes, g_restoreLength);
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

// The terminal's key strings and the key codes they stand for. F2..F9 are
// listed so that their strings are known as keys (and swallowed) rather than
// read as the keypad keys some terminals share them with.
struct KeyCapability {
  const char* name;
  std::uint8_t code;
};
constexpr KeyCapability kKeyCapabilities[] = {
    {"kf1", 187},   {"kf2", 188},   {"kf3", 189},   {"kf4", 190},   {"kf5", 191},  {"kf6", 192},
    {"kf7", 193},   {"kf8", 194},   {"kf9", 195},   {"kf10", 196},  {"khome", 199}, {"kcuu1", 200},
    {"kpp", 201},   {"kcub1", 203}, {"kcuf1", 205}, {"kend", 207},  {"kcud1", 208}, {"knp", 209},
    {"kich1", 210}, {"kdch1", 211}, {"ka1", 199},   {"ka3", 201},   {"kc1", 207},   {"kc3", 209},
    {"kent", 13},
};

std::vector<TerminalKey> TerminfoKeys() {
  std::vector<TerminalKey> keys;
  for (const auto& capability : kKeyCapabilities) {
    const std::string sequence = Capability(capability.name);
    // Single bytes (kbs) are decoded as they are; only escape sequences
    // need the description.
    if (sequence.size() < 2 || sequence.size() > kMaxSequence || sequence[0] != '\x1b') continue;
    keys.push_back({sequence, capability.code});
  }
  return keys;
}

// The attributes the terminal has in force: colours as the terminal numbers
// them (-1: its default).
struct Style {
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  int fg = -1;
  int bg = -1;
  bool operator==(const Style&) const = default;
};

}  // namespace

struct TerminalPlatform::State final : Restorable {
  VideoPage page;

  int inFd = -1;
  int outFd = -1;
  int ttyFd = -1;  // for termios and the window size
  bool ownsFd = false;
  TERMINAL* terminal = nullptr;
  struct termios original {};
  bool haveOriginal = false;
  bool restored = false;
  bool screenEntered = false;  // the first frame has been written

  bool unicode = true;
  ColourMode colourMode = ColourMode::kMono;
  std::array<char32_t, 256> glyphs{};  // what each byte is drawn as (UTF-8 mode)

  // The terminal's sequences.
  std::string capCup, capClear, capSgr0, capBold, capReverse, capUnderline, capSetFg, capSetBg, capHide,
      capShow, capEnterScreen, capLeaveScreen, capEnterAcs, capLeaveAcs, capEnableAcs, capBell, capMarginsOff,
      capMarginsOn, capPasteOn, capPasteOff;
  bool ansiColours = true;  // setaf/setab (else setf/setb, numbered as the PC does)
  bool autoMargins = false;
  bool eatsNewline = false;
  std::array<char, 128> acs{};  // VT100 line-drawing letter -> the terminal's character

  KeyDecoder decoder{true};
  bool inputLost = false;
  std::int64_t lastEmptyPollUs = 0;  // when a poll last found nothing

  // What the terminal shows and has in force now.
  std::array<std::uint8_t, VideoPage::kCellBytes> shown{};
  bool shownValid = false;
  int shownColumn = -1, shownRow = -1;
  int shownVisible = -1;
  int shownShape = -1;
  Style style;
  bool styleKnown = false;
  int styleAttribute = -1;  // the page attribute `style` was made for
  bool acsOn = false;
  bool cursorKnown = false;
  int cursorRow = 0, cursorColumn = 0;
  std::string setCursorStyle;  // Ss, empty when the terminal has none
  std::string resetCursorStyle;
  bool cursorStyleChanged = false;

  TerminalOptions options;
  ScreenPlace place;
  int rows = 0, cols = 0;
  bool tooSmall = false;
  bool pageEverShown = false;  // the page has reached the screen once
  bool altEscape = false;      // the terminal has xterm's modes 1036 and 1039
  bool mouseOn = false;        // mouse reports asked for

  std::string out;  // the frame being built
  std::vector<std::string> kept;

  void Open(int in, int out, const char* termType);
  void ReadCapabilities(const char* termType);
  void EnterRawMode();
  void Restore() override;
  std::string LeaveBytes() const;
  void UpdateRestoreBytes();
  void InstallSignalHandlers();
  void RemoveSignalHandlers();
  Style StyleOf(std::uint8_t attribute) const;
  void SetStyle(std::uint8_t attribute);
  void ResetStyle();
  void MoveTo(int row, int column);
  void PutGlyph(std::uint8_t character);
  void PutCell(int row, int column);
  void ShowEnlargeRequest();
  void DropKeysWhileTooSmall();
  void ApplySize();
  void DrawChanges();
  void Flush();
  void Present();
  void ReadInput(int timeoutMs);
  bool fileChanged = false;  // a watched file changed during a wait
  bool InputFresh() const { return lastEmptyPollUs != 0 && NowUs() - lastEmptyPollUs < kInputFreshUs; }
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

// Leave the alternate screen with the cursor shown, plain attributes, the
// cursor's own shape and bracketed paste off.
std::string TerminalPlatform::State::LeaveBytes() const {
  std::string bytes;
  if (cursorStyleChanged) Emit(bytes, resetCursorStyle);
  Emit(bytes, capSgr0);
  Emit(bytes, capShow);
  Emit(bytes, capPasteOff);
  if (altEscape) bytes += kAltEscapeOff;
  if (mouseOn) bytes += kMouseOff;
  if (capLeaveScreen.empty()) {
    // No alternate screen: what the desk drew is cleared, as the end of a
    // run clears the PC's screen, so it stays under no command's output.
    if (!capClear.empty()) {
      Emit(bytes, capClear);
    } else {
      if (!capCup.empty() && rows > 0) Emit(bytes, tiparm(capCup.c_str(), rows - 1, 0));
      bytes += "\r\n";
    }
  } else {
    Emit(bytes, capLeaveScreen);
  }
  return bytes;
}

// The bytes the signal path writes: what leaving the screen needs, then the
// kept lines.
void TerminalPlatform::State::UpdateRestoreBytes() {
  std::string bytes = LeaveBytes();
  for (const auto& line : kept) bytes += (unicode ? platform::Cp437ToUtf8(line) : platform::Cp437ToAscii(line)) + "\n";
  if (bytes.size() > sizeof g_restoreBytes) bytes.resize(sizeof g_restoreBytes);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::memcpy(g_restoreBytes, bytes.data(), bytes.size());
  g_restoreLength = bytes.size();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TerminalPlatform::State::ReadCapabilities(const char* termType) {
  capCup = Capability("cup");
  capClear = Capability("clear");
  capSgr0 = Capability("sgr0");
  capBold = Capability("bold");
  capReverse = Capability("rev");
  capUnderline = Capability("smul");
  capHide = Capability("civis");
  capShow = Capability("cnorm");
  capEnterScreen = Capability("smcup");
  capLeaveScreen = Capability("rmcup");
  capEnterAcs = Capability("smacs");
  capLeaveAcs = Capability("rmacs");
  capEnableAcs = Capability("enacs");
  capBell = Capability("bel");
  if (capBell.empty()) capBell = "\a";
  capMarginsOff = Capability("rmam");
  capMarginsOn = Capability("smam");
  autoMargins = tigetflag("am") > 0;
  eatsNewline = tigetflag("xenl") > 0;
  // The paste switches: the description's (BE, BD) or xterm's, which other
  // terminals ignore.
  capPasteOn = Capability("BE");
  capPasteOff = Capability("BD");
  if (capPasteOn.empty() || capPasteOff.empty()) {
    capPasteOn = kPasteOn;
    capPasteOff = kPasteOff;
  }
  const std::string acsPairs = Capability("acsc");
  if (!capEnterAcs.empty() && !capLeaveAcs.empty()) {
    for (std::size_t i = 0; i + 1 < acsPairs.size(); i += 2) {
      const auto letter = static_cast<unsigned char>(acsPairs[i]);
      if (letter < acs.size()) acs[letter] = acsPairs[i + 1];
    }
  }

  colourMode = ColourMode::kMono;
  const char* noColour = std::getenv("NO_COLOR");
  const int colours = tigetnum("colors");
  capSetFg = Capability("setaf");
  capSetBg = Capability("setab");
  ansiColours = true;
  if (capSetFg.empty() || capSetBg.empty()) {
    capSetFg = Capability("setf");
    capSetBg = Capability("setb");
    ansiColours = false;
  }
  if ((noColour == nullptr || *noColour == '\0') && !capSetFg.empty() && !capSetBg.empty()) {
    if (colours >= 16) {
      colourMode = ColourMode::kSixteen;
    } else if (colours >= 8) {
      colourMode = ColourMode::kEight;
    }
  }

  setCursorStyle = Capability("Ss");
  resetCursorStyle = Capability("Se");
  const char* term = termType != nullptr ? termType : std::getenv("TERM");
  if (setCursorStyle.empty() && term != nullptr && std::strncmp(term, "xterm", 5) == 0) {
    // Every xterm-like terminal knows DECSCUSR even where terminfo omits it.
    setCursorStyle = "\x1b[%p1%d q";
    resetCursorStyle = "\x1b[0 q";
  }
  altEscape = term != nullptr && std::strncmp(term, "xterm", 5) == 0;
  mouseOn = options.mouse && !Capability("kmous").empty();
}

void TerminalPlatform::State::EnterRawMode() {
  if (!haveOriginal) return;
  struct termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(ttyFd, TCSADRAIN, &raw);
}

void TerminalPlatform::State::Open(int in, int output, const char* termType) {
  if (g_active != nullptr) throw std::runtime_error("only one terminal platform at a time");
  inFd = in;
  outFd = output;
  ttyFd = isatty(outFd) ? outFd : inFd;

  // Only the characters follow the user's locale (the terminal's encoding
  // and the glyphs' widths). The desk's texts, the causes it tells
  // (strerror), its numbers and dates stay those of the C locale whatever
  // the environment says, and no other category's files are read.
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    // The locale named is not installed. If its name says UTF-8 the
    // terminal still expects UTF-8: use the built-in one for characters.
    std::setlocale(LC_CTYPE, "C");
    const char* name = std::getenv("LC_ALL");
    if (name == nullptr || *name == '\0') name = std::getenv("LC_CTYPE");
    if (name == nullptr || *name == '\0') name = std::getenv("LANG");
    const std::string locale = name != nullptr ? name : "";
    if (locale.find("UTF-8") != std::string::npos || locale.find("utf8") != std::string::npos ||
        locale.find("UTF8") != std::string::npos || locale.find("utf-8") != std::string::npos) {
      std::setlocale(LC_CTYPE, "C.UTF-8");
    }
  }
  const char* codeset = nl_langinfo(CODESET);
  unicode = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;

  int error = 0;
  if (ownsFd && termType == nullptr && TakeCheckedTerminal()) {
    // The description that Available() loaded for this terminal and type.
  } else if (setupterm(termType, outFd, &error) != OK) {
    const char* term = termType != nullptr ? termType : std::getenv("TERM");
    throw std::runtime_error(ProgramName() + ": cannot use the terminal type \"" + (term != nullptr ? term : "") +
                             "\"");
  }
  terminal = cur_term;
  ReadCapabilities(termType);
  decoder = KeyDecoder(unicode, EscapeDelayFromEnvironment(std::getenv("ESCDELAY")));
  decoder.SetTerminalKeys(TerminfoKeys());

  for (int byte = 0; byte < 256; ++byte) {
    const char32_t c = platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    // A glyph the locale would not draw one column wide falls back to ASCII.
    glyphs[byte] = wcwidth(static_cast<wchar_t>(c)) == 1
                       ? c
                       : static_cast<char32_t>(platform::Cp437AsciiFallback(static_cast<std::uint8_t>(byte)));
  }

  haveOriginal = tcgetattr(ttyFd, &original) == 0;
  g_restoreFd = ttyFd;
  if (haveOriginal) g_restoreTermios = original;
  InstallSignalHandlers();
  EnterRawMode();

  // Sent with the first frame, in its one write.
  Emit(out, capEnterScreen);
  Emit(out, capEnableAcs);
  Emit(out, capPasteOn);
  if (altEscape) out += kAltEscapeOn;
  if (mouseOn) out += kMouseOn;

  g_active = this;
  g_resized = 1;  // take the size from the terminal itself on the first present
  ApplySize();
  UpdateRestoreBytes();
  g_restoreArmed = haveOriginal ? 1 : 0;
  static bool atexitRegistered = false;
  if (!atexitRegistered) {
    atexitRegistered = true;
    std::atexit(&RestoreAtExit);
  }
}

Style TerminalPlatform::State::StyleOf(std::uint8_t attribute) const {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;  // bit 7 (blink) is not shown
  Style want;
  switch (colourMode) {
    case ColourMode::kSixteen:
      want.fg = ansiColours ? kPcToAnsi[fg & 7] + (fg & 8) : fg;
      want.bg = ansiColours ? kPcToAnsi[bg] : bg;
      break;
    case ColourMode::kEight:
      // Bright foregrounds through bold.
      want.fg = ansiColours ? kPcToAnsi[fg & 7] : fg & 7;
      want.bg = ansiColours ? kPcToAnsi[bg] : bg;
      want.bold = (fg & 8) != 0;
      break;
    case ColourMode::kMono: {
      // Brightness of the colours (green weighs most, blue least): the
      // lighter of the two is the "ink". Black on light grey is reverse,
      // a bright foreground is bold, blue on black is the underline of the
      // monochrome adapter.
      auto luminance = [](int c) { return ((c & 2) ? 4 : 0) + ((c & 4) ? 2 : 0) + ((c & 1) ? 1 : 0); };
      want.reverse = bg != 0 && luminance(bg) >= luminance(fg & 7);
      want.bold = (fg & 8) != 0;
      want.underline = bg == 0 && (fg & 7) == 1;
      break;
    }
  }
  return want;
}

void TerminalPlatform::State::ResetStyle() {
  Emit(out, capSgr0);
  style = Style{};
  styleKnown = true;
  styleAttribute = -1;
  acsOn = false;  // every sgr0 of the terminals we know also leaves the line-drawing set
}

// Changes only what differs from the attributes in force; a reset only
// where an attribute must be switched off.
void TerminalPlatform::State::SetStyle(std::uint8_t attribute) {
  if (styleKnown && styleAttribute == attribute) return;
  const Style want = StyleOf(attribute);
  if (!styleKnown || (style.bold && !want.bold) || (style.reverse && !want.reverse) ||
      (style.underline && !want.underline) || (style.fg >= 0 && want.fg < 0) || (style.bg >= 0 && want.bg < 0)) {
    if (!styleKnown || !(style == Style{})) ResetStyle();
  }
  if (want.bold && !style.bold) Emit(out, capBold);
  if (want.reverse && !style.reverse) Emit(out, capReverse);
  if (want.underline && !style.underline) Emit(out, capUnderline);
  if (want.fg >= 0 && want.fg != style.fg) Emit(out, tiparm(capSetFg.c_str(), want.fg));
  if (want.bg >= 0 && want.bg != style.bg) Emit(out, tiparm(capSetBg.c_str(), want.bg));
  style = want;
  styleKnown = true;
  styleAttribute = attribute;
}

void TerminalPlatform::State::MoveTo(int row, int column) {
  if (cursorKnown && cursorRow == row && cursorColumn == column) return;
  Emit(out, tiparm(capCup.c_str(), row, column));
  cursorKnown = true;
  cursorRow = row;
  cursorColumn = column;
}

void TerminalPlatform::State::PutGlyph(std::uint8_t character) {
  if (unicode) {
    platform::AppendUtf8(out, glyphs[character]);
    return;
  }
  const char letter = platform::Cp437AcsLetter(character);
  const char drawn = letter != 0 ? acs[static_cast<unsigned char>(letter)] : '\0';
  if (drawn != '\0') {
    if (!acsOn) Emit(out, capEnterAcs);
    acsOn = true;
    out.push_back(drawn);
    return;
  }
  if (acsOn) Emit(out, capLeaveAcs);
  acsOn = false;
  out.push_back(platform::Cp437AsciiFallback(character));
}

// One cell of the page at (row, column), both 0-based, where the page
// stands on the terminal.
void TerminalPlatform::State::PutCell(int row, int column) {
  const int offset = VideoPage::Offset(column + 1, row + 1);
  const int terminalRow = place.TerminalRow(row + 1);
  const int terminalColumn = place.TerminalColumn(column + 1);
  if (terminalRow < 0) return;
  const bool lastCell = terminalRow == rows - 1 && terminalColumn == cols - 1;
  // The bottom right cell of a terminal that scrolls when it is written:
  // written with the margins off, or left alone when they cannot be.
  const bool marginsOff = lastCell && autoMargins && !eatsNewline;
  if (marginsOff && (capMarginsOff.empty() || capMarginsOn.empty())) return;
  MoveTo(terminalRow, terminalColumn);
  SetStyle(page.bytes[offset + 1]);
  if (marginsOff) Emit(out, capMarginsOff);
  PutGlyph(page.bytes[offset]);
  if (marginsOff) Emit(out, capMarginsOn);
  ++cursorColumn;
  // At the right margin the terminal's cursor may wait to wrap: place it
  // again before the next cell.
  if (cursorColumn >= cols) cursorKnown = false;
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
  int newRows = tigetnum("lines"), newCols = tigetnum("cols");
  if (ioctl(ttyFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    newRows = size.ws_row;
    newCols = size.ws_col;
  }
  place = ScreenPlace::For(newRows, newCols, options.centred);
  rows = place.terminalRows;
  cols = place.terminalColumns;
  tooSmall = place.tooSmall;
  // Everything is drawn again, on a cleared screen in the terminal's own
  // colours.
  ResetStyle();
  Emit(out, capClear);
  cursorKnown = false;
  shownValid = false;
  shownColumn = shownRow = shownVisible = -1;
  if (tooSmall) ShowEnlargeRequest();
}

// The request to enlarge, and how to leave instead: Esc where the program
// takes it as its way out (the page was never shown), else Ctrl-C.
void TerminalPlatform::State::ShowEnlargeRequest() {
  const std::string request = std::string(kEnlargeRequest) + " (now " + std::to_string(cols) + " x " +
                              std::to_string(rows) + ")";
  const std::string leave = options.escLeavesBeforeShown && !pageEverShown ? kLeaveWithEsc : kLeaveWithCtrlC;
  MoveTo(0, 0);
  out += request.substr(0, static_cast<std::size_t>(cols));
  if (rows > 1) {
    MoveTo(1, 0);
    out += leave.substr(0, static_cast<std::size_t>(cols));
  }
  cursorKnown = false;
  Emit(out, capHide);
}

// While the page cannot be shown a key would act blind: it is dropped.
// Ctrl-C stays, and so does Esc while the page was never shown, where the
// program takes it as its way out.
void TerminalPlatform::State::DropKeysWhileTooSmall() {
  decoder.DropQueuedKeysButInterrupt(options.escLeavesBeforeShown && !pageEverShown);
}

void TerminalPlatform::State::DrawChanges() {
  const VideoPage& p = page;
  const bool visible = !p.CursorHidden();
  const int column = place.TerminalColumn(std::clamp<int>(p.cursorColumn, 1, VideoPage::kColumns));
  // A cursor on the page row not shown rests on the first row shown.
  const int row = std::max(place.TerminalRow(std::clamp<int>(p.cursorRow, 1, VideoPage::kRows)), place.top);
  // A tall cursor (more than half the cell) is a block, else an underline.
  const int shape = (p.cursorShape.end & 0x0F) - (p.cursorShape.start & 0x0F) >= 3 ? 1 : 3;
  const bool cellsSame = shownValid && std::memcmp(shown.data(), p.bytes.data(), shown.size()) == 0;
  if (cellsSame && column == shownColumn && row == shownRow && (visible ? 1 : 0) == shownVisible &&
      (!visible || shape == shownShape || setCursorStyle.empty())) {
    return;  // no change
  }
  // The cursor is hidden while cells are drawn only where it was hidden
  // anyway; drawing moves it, the last placement puts it back.
  for (int r = 0; r < VideoPage::kRows; ++r) {
    const int terminalRow = place.TerminalRow(r + 1);
    for (int c = 0; c < VideoPage::kColumns; ++c) {
      const int offset = VideoPage::Offset(c + 1, r + 1);
      if (shownValid && shown[offset] == p.bytes[offset] && shown[offset + 1] == p.bytes[offset + 1]) continue;
      // A short gap of unchanged cells in the attributes in force is
      // cheaper to write again than to jump (cursor in terminal columns,
      // g in page columns).
      const int terminalColumn = place.TerminalColumn(c + 1);
      if (shownValid && cursorKnown && terminalRow >= 0 && cursorRow == terminalRow && terminalColumn > cursorColumn &&
          terminalColumn - cursorColumn <= 3) {
        const int gapFirst = cursorColumn - place.left;
        bool sameStyle = gapFirst >= 0;
        for (int g = std::max(gapFirst, 0); g < c; ++g) {
          if (p.bytes[VideoPage::Offset(g + 1, r + 1) + 1] != styleAttribute) sameStyle = false;
        }
        if (sameStyle) {
          for (int g = gapFirst; g < c; ++g) PutCell(r, g);
        }
      }
      PutCell(r, c);
      shown[offset] = p.bytes[offset];
      shown[offset + 1] = p.bytes[offset + 1];
    }
  }
  shownValid = true;
  pageEverShown = true;
  if ((visible ? 1 : 0) != shownVisible) {
    Emit(out, visible ? capShow : capHide);
    shownVisible = visible ? 1 : 0;
  }
  MoveTo(row, column);
  shownColumn = column;
  shownRow = row;
  if (visible && shape != shownShape && !setCursorStyle.empty()) {
    const char* sequence = tiparm(setCursorStyle.c_str(), shape);
    if (sequence != nullptr) out += sequence;
    shownShape = shape;
    if (!cursorStyleChanged) {
      cursorStyleChanged = true;
      UpdateRestoreBytes();
    }
  }
}

// The frame in one write.
void TerminalPlatform::State::Flush() {
  if (out.empty()) return;
  platform::WriteToDescriptor(outFd, out.data(), out.size());
  out.clear();
  screenEntered = true;
}

void TerminalPlatform::State::Present() {
  if (restored) return;
  if (g_resized != 0) ApplySize();
  if (!tooSmall) DrawChanges();
  // Keys queued before the terminal became too small act no more either.
  if (tooSmall) DropKeysWhileTooSmall();
  Flush();
}

// Waits up to timeoutMs (0: just looks, -1: until something comes) for keys
// or a resize and feeds what came to the decoder.
void TerminalPlatform::State::ReadInput(int timeoutMs) {
  // Once the terminal is gone only the wake pipe is watched, so that waits
  // still last as long as asked.
  pollfd fds[3] = {{inputLost ? -1 : inFd, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}, {platform::FileChangeDescriptor(), POLLIN, 0}};
  const int ready = poll(fds, 3, timeoutMs);
  if (ready > 0 && (fds[2].revents & POLLIN) != 0 && platform::DrainFileChanges()) fileChanged = true;
  lastEmptyPollUs = 0;
  if (ready > 0 && !inputLost && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    char buffer[4096];
    const ssize_t n = read(inFd, buffer, sizeof buffer);
    if (n > 0) {
      const std::uint64_t now = NowMs();
      decoder.Advance(now);
      decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), now);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      inputLost = true;  // the terminal went away
    }
  } else if (ready == 0) {
    lastEmptyPollUs = NowUs();
  }
  decoder.Advance(NowMs());
  // While the page cannot be shown (the terminal too small), a key would
  // act blind: every key typed meanwhile is dropped, Ctrl-C alone stays
  // (Present follows a new size first, and drops them then).
  if (g_resized != 0) {
    Present();
  } else if (tooSmall) {
    DropKeysWhileTooSmall();
  }
}

void TerminalPlatform::State::Restore() {
  if (restored) return;
  restored = true;
  g_restoreArmed = 0;
  // Nothing was ever shown: the screen was never taken, there is nothing to
  // give back but the terminal's modes.
  std::string text = screenEntered ? LeaveBytes() : std::string();
  if (haveOriginal) tcsetattr(ttyFd, TCSADRAIN, &original);
  for (const auto& line : kept) text += (unicode ? platform::Cp437ToUtf8(line) : platform::Cp437ToAscii(line)) + "\n";
  platform::WriteToDescriptor(outFd, text.data(), text.size());
  out.clear();
  if (terminal != nullptr) {
    del_curterm(terminal);
    terminal = nullptr;
  }
  RemoveSignalHandlers();
  if (ownsFd) close(inFd);
  g_active = nullptr;
}

namespace {

// Why the desk cannot start without a controlling terminal, and how a
// user gets one: a command run over ssh, or through su or runuser, has
// none unless asked for.
std::string NoTerminalText(int error) {
  return ProgramName() + ": no terminal (/dev/tty): " + std::strerror(error) +
         "; start it in a terminal (ssh -t HOST ..., su -P USER -c ..., or runuser -P -u USER ...)";
}

// The fallback to try for a terminal type this machine's terminfo lacks
// (newer emulators over ssh): the xterm entry every emulator follows.
std::string UnknownTypeText(const std::string& term) {
  return ProgramName() + ": unknown terminal type \"" + term +
         "\": no terminfo entry here; try TERM=xterm-256color, or install the terminal's entry";
}

}  // namespace

bool TerminalPlatform::Available(std::string* reason) {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (reason != nullptr) *reason = NoTerminalText(errno);
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    close(fd);
    if (reason != nullptr) *reason = ProgramName() + ": no terminal type (TERM is not set); try TERM=xterm-256color";
    return false;
  }
  int error = 0;
  if (setupterm(term, fd, &error) != OK) {
    close(fd);
    if (reason != nullptr) *reason = UnknownTypeText(term);
    return false;
  }
  // The desk needs a terminal that can place the cursor (not "dumb").
  const bool addressable = !Capability("cup").empty();
  close(fd);
  if (addressable) {
    KeepCheckedTerminal(term);
  } else {
    del_curterm(cur_term);
  }
  if (!addressable) {
    if (reason != nullptr) *reason = ProgramName() + ": the terminal type \"" + term + "\" cannot place the cursor";
    return false;
  }
  return true;
}

TerminalPlatform::TerminalPlatform(const TerminalOptions& options) : state_(std::make_unique<State>()) {
  state_->options = options;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(NoTerminalText(errno));
  state_->ownsFd = true;
  try {
    state_->Open(fd, fd, nullptr);
  } catch (...) {
    close(fd);
    throw;
  }
}

TerminalPlatform::TerminalPlatform(int inputFd, int outputFd, const std::string& terminalType,
                                   const TerminalOptions& options)
    : state_(std::make_unique<State>()) {
  state_->options = options;
  state_->Open(inputFd, outputFd, terminalType.empty() ? nullptr : terminalType.c_str());
}

TerminalPlatform::~TerminalPlatform() { state_->Restore(); }

VideoPage& TerminalPlatform::Page() { return state_->page; }
bool TerminalPlatform::IsColour() const { return state_->colourMode != ColourMode::kMono; }

bool TerminalPlatform::KeyWaiting() {
  state_->Present();
  // Keys already queued need no look at the terminal, nor does a look that
  // has just found nothing.
  if (!state_->decoder.HasKeyByte()) {
    if (state_->InputFresh()) {
      state_->decoder.Advance(NowMs());
    } else {
      state_->ReadInput(0);
    }
  }
  if (g_resized != 0) state_->Present();
  return state_->decoder.HasKeyByte();
}

std::uint8_t TerminalPlatform::ReadKeyByte() {
  state_->Present();
  for (;;) {
    if (state_->decoder.HasKeyByte()) return state_->decoder.TakeKeyByte();
    // A terminal that is gone sends no more keys: end instead of waiting
    // for ever.
    if (state_->inputLost) platform::EndProgram(0);
    state_->ReadInput(state_->decoder.MsUntilDecision(NowMs()));
    // A blocking key read is no listener of the mouse.
    state_->decoder.DropMouse();
    if (g_resized != 0) state_->Present();
  }
}

bool TerminalPlatform::WaitForKeyMs(unsigned milliseconds) {
  state_->Present();
  const std::uint64_t end = NowMs() + milliseconds;
  state_->fileChanged = false;
  for (;;) {
    if (state_->decoder.HasKeyByte()) return true;
    const std::uint64_t now = NowMs();
    if (now >= end || state_->fileChanged || state_->decoder.MouseWaiting()) return KeyWaiting();
    int timeout = static_cast<int>(end - now);
    // A sequence begun is decided on time, so that a lone Esc is a key
    // before the wait is over.
    const int decision = state_->decoder.MsUntilDecision(now);
    if (decision >= 0 && decision < timeout) timeout = decision;
    state_->ReadInput(timeout);
    if (g_resized != 0) state_->Present();
  }
}

void TerminalPlatform::PauseMs(unsigned milliseconds) {
  state_->Present();
  const std::uint64_t end = NowMs() + milliseconds;
  for (std::uint64_t now = NowMs(); now < end; now = NowMs()) {
    // Keys that come meanwhile stay queued for the next read; the mouse
    // is not listened to.
    state_->ReadInput(static_cast<int>(end - now));
    state_->decoder.DropMouse();
    if (g_resized != 0) state_->Present();
  }
}

std::uint64_t TerminalPlatform::MonotonicMs() { return NowMs(); }

int TerminalPlatform::WatchFile(const std::string& path) { return platform::WatchFileChanges(path); }

void TerminalPlatform::UnwatchFile(int watch) { platform::UnwatchFileChanges(watch); }

bool TerminalPlatform::TakeFileChange(int watch) { return platform::TakeFileChange(watch); }

bool TerminalPlatform::WatchCovers(int watch) { return platform::IsFileWatchCovered(watch); }

void TerminalPlatform::AcceptPaste(bool accept) { state_->decoder.SetAcceptPaste(accept); }

// A terminal that went away reports nothing more: a wait for the mouse
// ends in a key read, which ends the program.
bool TerminalPlatform::MouseReported() const { return state_->mouseOn && !state_->inputLost; }

bool TerminalPlatform::TakeMouse(MouseEvent* event) {
  MouseReport report;
  while (state_->decoder.TakeMouse(&report)) {
    // Presses only, no motion; the left button and the wheel.
    if (!report.press || (report.button & 32) != 0) continue;
    MouseEvent use;
    if ((report.button & 64) != 0) {
      if ((report.button & 3) > 1) continue;
      use.kind = (report.button & 3) == 0 ? MouseEvent::Kind::kWheelUp : MouseEvent::Kind::kWheelDown;
    } else if ((report.button & 3) == 0) {
      use.kind = MouseEvent::Kind::kClick;
    } else {
      continue;
    }
    const auto cell = state_->place.PageCell(report.row - 1, report.column - 1);
    if (!cell) continue;  // beside the page, or the terminal too small
    use.column = cell->first;
    use.row = cell->second;
    *event = use;
    return true;
  }
  return false;
}

std::uint32_t TerminalPlatform::LastKeyPaste() const { return state_->decoder.LastKeyPaste(); }

void TerminalPlatform::Bell() {
  // Sent with the next frame: the program presents whenever it waits.
  if (!state_->restored) Emit(state_->out, state_->capBell);
}

LocalTime TerminalPlatform::Now() { return platform::LocalNow(); }

void TerminalPlatform::Present() { state_->Present(); }

void TerminalPlatform::KeepAfterExit(const std::string& line) {
  state_->kept.push_back(line);
  state_->UpdateRestoreBytes();
}

}  // namespace terminal
