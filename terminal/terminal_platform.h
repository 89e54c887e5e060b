// The real platform: draws the VideoPage on the controlling terminal with the
// sequences its terminfo description (ncurses) gives, one write() per frame,
// and reads its keyboard as DOS key bytes.
//
// Construction takes over the terminal (/dev/tty, so that standard output
// stays free for the hand-off text); destruction gives it back exactly as it
// was and then prints the lines kept with KeepAfterExit. The terminal is also
// given back when the process dies of a signal or ends through std::exit.
//
// One instance at a time. The constructors throw std::runtime_error (its
// text a message for the user) when the terminal cannot be used; Available
// tells beforehand. ReadKeyByte ends the program (ProgramEnd, code 0) when
// the terminal has gone away, instead of waiting for ever.
#pragma once

#include <memory>
#include <string>

#include "terminal/platform.h"

namespace terminal {

// How the page is placed and which ways out the terminal offers.
struct TerminalOptions {
  // In a terminal larger than the page, the page stands in its middle
  // (false: at the top left corner).
  bool centred = true;
  // While the terminal is too small and the page has never been shown, Esc
  // is kept as a key (the program's way out) and the request says so;
  // otherwise only Ctrl-C is.
  bool escLeavesBeforeShown = false;
  // The mouse reported to the program (SGR mode) where the terminal's
  // description has a mouse (kmous); false leaves it to the terminal (its
  // own selection), as a program that takes no clicks wants.
  bool mouse = false;
};

class TerminalPlatform final : public Platform {
 public:
  explicit TerminalPlatform(const TerminalOptions& options = {});
  // Draws on the given terminal fds instead (not owned; input and output
  // may be the same pty), as terminal type `terminalType` ("" = $TERM).
  // For benchmarks and tests that watch the bytes sent.
  TerminalPlatform(int inputFd, int outputFd, const std::string& terminalType, const TerminalOptions& options = {});
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // False (with a reason) when there is no terminal to draw on.
  static bool Available(std::string* reason);

  VideoPage& Page() override;
  bool IsColour() const override;
  bool KeyWaiting() override;
  std::uint8_t ReadKeyByte() override;
  bool WaitForKeyMs(unsigned milliseconds) override;
  void PauseMs(unsigned milliseconds) override;
  std::uint64_t MonotonicMs() override;
  int WatchFile(const std::string& path) override;
  void UnwatchFile(int watch) override;
  bool TakeFileChange(int watch) override;
  bool WatchCovers(int watch) override;
  void AcceptPaste(bool accept) override;
  bool TakeMouse(MouseEvent* event) override;
  bool MouseReported() const override;
  std::uint32_t LastKeyPaste() const override;
  void Bell() override;
  LocalTime Now() override;
  void Present() override;
  void KeepAfterExit(const std::string& line) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace terminal
