// A platform for a tool that draws no screen of its own (newsprep) but whose
// fatal error report must be seen: the report's box on the terminal and a
// wait for a key, as on the PC. The terminal is taken over only when the
// report first shows something (its bell, a key wait, a present); a run
// without a report never touches the screen. Until then the page stays in
// memory and is copied onto the terminal when it is taken.
//
// Without a terminal to use (the constructor's flag false, or the terminal
// refused) a key read answers Enter at once (there is nobody to press a
// key) and the kept lines go to standard error at the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "terminal/platform.h"

namespace terminal {

class OnDemandTerminalPlatform final : public Platform {
 public:
  explicit OnDemandTerminalPlatform(bool useTerminal) : useTerminal_(useTerminal) {}
  ~OnDemandTerminalPlatform() override;
  OnDemandTerminalPlatform(const OnDemandTerminalPlatform&) = delete;
  OnDemandTerminalPlatform& operator=(const OnDemandTerminalPlatform&) = delete;

  // True when standard input and standard error are both a terminal: a user
  // who can read the box and press a key, not a script.
  static bool UserAtTerminal();

  VideoPage& Page() override;
  bool IsColour() const override;
  bool KeyWaiting() override;
  std::uint8_t ReadKeyByte() override;
  void PauseMs(unsigned milliseconds) override;
  void Bell() override;
  LocalTime Now() override;
  void Present() override;
  void KeepAfterExit(const std::string& line) override;

  // True once the terminal was taken over (for tests).
  bool Started() const { return terminal_ != nullptr; }

 private:
  // Takes the terminal over if it is to be used and not yet taken; false
  // when there is none.
  bool Start();

  bool useTerminal_;
  std::unique_ptr<Platform> terminal_;
  VideoPage page_;
  std::vector<std::string> kept_;
};

}  // namespace terminal
