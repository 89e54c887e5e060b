// A headless platform that records what the desk's status line field
// (row 24, columns 19-78) shows whenever the program waits: at each key
// read, each presented frame and each pause, one entry per change of text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/status_line.h"
#include "platform/text.h"
#include "terminal/headless_platform.h"

namespace testsupport {

class StatusLineRecorder : public terminal::HeadlessPlatform {
 public:
  std::uint8_t ReadKeyByte() override {
    Record();
    return HeadlessPlatform::ReadKeyByte();
  }
  void Present() override {
    Record();
    HeadlessPlatform::Present();
  }
  void PauseMs(unsigned milliseconds) override {
    Record();
    pausedMs += milliseconds;
    HeadlessPlatform::PauseMs(milliseconds);
  }
  // Whether some text shown holds `part`.
  bool Showed(const std::string& part) const {
    return std::any_of(shown.begin(), shown.end(),
                       [&](const std::string& text) { return text.find(part) != std::string::npos; });
  }

  std::vector<std::string> shown;
  unsigned pausedMs = 0;

 private:
  void Record() {
    const std::string text = platform::TrimRight(RowText(24, 19, 78));
    if (shown.empty() || shown.back() != text) shown.push_back(text);
  }
};

// Shows the texts told on `line` to their end as the main loop's passes
// would, a pass every 50 ms of the headless clock (bounded).
inline void PlayToldTexts(console::StatusLine& line, StatusLineRecorder& platform) {
  for (int pass = 0; pass < 10000 && line.NoticePending(); ++pass) {
    line.NoticeStep(platform.MonotonicMs());
    platform.Present();
    platform.AdvanceMs(50);
  }
}

}  // namespace testsupport
