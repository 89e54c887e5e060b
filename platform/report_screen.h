// Where the keyed-file engine's fatal error report is shown: the clock the
// report is dated by, and the showing of its two lines. Defined below the
// engine and the console alike, so that the engine needs no screen: a
// program with a screen shows the report's box (console::ErrorBox), one
// without prints the lines on standard error (StderrReportScreen).
#pragma once

#include <string>

#include "platform/local_clock.h"

namespace platform {

class ReportScreen {
 public:
  virtual ~ReportScreen() = default;

  // The local time the report file is dated by.
  virtual LocalTime Now() = 0;
  // Shows the report: `codeLine` is the code and its text ("1003: Data
  // File created with different record size"), `hint` names the report
  // file or says it could not be made. Returns once the user has seen it
  // (a key pressed, where there is somebody to press one); the two lines
  // stay readable after the program has ended.
  virtual void ShowFatalReport(const std::string& codeLine, const std::string& hint) = 0;
  // The cause in words, where the code alone does not say it (a journal
  // that cannot be rolled back, and why); told before ShowFatalReport.
  // A screen with a box has no room for it (the program's line on
  // standard error carries it): by default it is not shown.
  virtual void ShowCause(const std::string& cause) { (void)cause; }
};

}  // namespace platform
