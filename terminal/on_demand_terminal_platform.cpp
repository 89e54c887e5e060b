/*
 * Holds the page and the exit lines in memory until a bell, a key call or a present runs Start,
 * which creates the real terminal and hands both over. Later calls are forwarded to it. Start
 * makes a single attempt, so after a failure it keeps returning false and callers get the answers
 * for no terminal.
 */
#include "terminal/on_demand_terminal_platform.h"

#include <unistd.h>

#include <stdexcept>

#include "platform/descriptor_write.h"
#include "platform/local_clock.h"
#include "terminal/terminal_platform.h"

namespace terminal {

OnDemandTerminalPlatform::~OnDemandTerminalPlatform() {
  // The terminal prints its kept lines when it is given back.
  terminal_.reset();
  platform::PrintLinesOnStderr(kept_);
}

bool OnDemandTerminalPlatform::UserAtTerminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1; }

bool OnDemandTerminalPlatform::Start() {
  if (terminal_ != nullptr) return true;
  if (!useTerminal_) return false;
  useTerminal_ = false;  // one try
  std::string reason;
  if (!TerminalPlatform::Available(&reason)) return false;
  try {
    terminal_ = std::make_unique<TerminalPlatform>();
  } catch (const std::runtime_error&) {
    return false;
  }
  // Page returns the terminal's own page from here on; a reference taken earlier still names
  // page_, and drawing through it no longer reaches the screen.
  terminal_->Page() = page_;
  for (const std::string& line : kept_) terminal_->KeepAfterExit(line);
  // Without this the destructor would print the same lines a second time.
  kept_.clear();
  return true;
}

VideoPage& OnDemandTerminalPlatform::Page() { return terminal_ != nullptr ? terminal_->Page() : page_; }

bool OnDemandTerminalPlatform::IsColour() const { return terminal_ != nullptr && terminal_->IsColour(); }

// True without a terminal, so that a loop polling for a key moves on to ReadKeyByte and gets its
// 13.
bool OnDemandTerminalPlatform::KeyWaiting() { return Start() ? terminal_->KeyWaiting() : true; }

std::uint8_t OnDemandTerminalPlatform::ReadKeyByte() { return Start() ? terminal_->ReadKeyByte() : 13; }

void OnDemandTerminalPlatform::PauseMs(unsigned milliseconds) {
  if (terminal_ != nullptr) terminal_->PauseMs(milliseconds);
}

void OnDemandTerminalPlatform::Bell() {
  if (Start()) terminal_->Bell();
}

LocalTime OnDemandTerminalPlatform::Now() { return platform::LocalNow(); }

void OnDemandTerminalPlatform::Present() {
  if (Start()) terminal_->Present();
}

void OnDemandTerminalPlatform::KeepAfterExit(const std::string& line) {
  if (terminal_ != nullptr) {
    terminal_->KeepAfterExit(line);
  } else {
    kept_.push_back(line);
  }
}

}  // namespace terminal
