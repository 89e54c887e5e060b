// A platform for programs that draw no screen (newsprep, userprep fed by a
// script) but must still be able to show the keyed-file engine's fatal
// error report: the page stays in memory, a key read answers Enter at once
// (there is nobody to press a key), the clock is the machine's, and the
// lines kept for after the end are printed on standard error when the
// platform goes away.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

class StderrPlatform final : public Platform {
 public:
  StderrPlatform() = default;
  ~StderrPlatform() override;
  StderrPlatform(const StderrPlatform&) = delete;
  StderrPlatform& operator=(const StderrPlatform&) = delete;

  VideoPage& Page() override { return page_; }
  bool IsColour() const override { return false; }
  bool KeyWaiting() override { return true; }
  std::uint8_t ReadKeyByte() override { return 13; }
  bool WaitForKeyMs(unsigned) override { return true; }
  void PauseMs(unsigned) override {}
  void Bell() override {}
  LocalTime Now() override;
  void Present() override {}
  void KeepAfterExit(const std::string& line) override { kept_.push_back(line); }

 private:
  VideoPage page_;
  std::vector<std::string> kept_;
};

}  // namespace platform
