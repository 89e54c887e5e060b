// The keyed-file engine's fatal error report on a console: a bell, the
// double-lined box " Ravad Oredav Error " on rows 18..23 with the code line
// and the hint, a wait for any key, line 24 cleared, and the two lines kept
// readable after the terminal is given back. The report is dated by the
// console's platform clock.
#pragma once

#include <string>

#include "console/console.h"
#include "platform/report_screen.h"

namespace console {

class ErrorBox final : public platform::ReportScreen {
 public:
  explicit ErrorBox(Console& console) : console_(console) {}

  platform::LocalTime Now() override { return console_.Platform().Now(); }
  void ShowFatalReport(const std::string& codeLine, const std::string& hint) override;

 private:
  Console& console_;
};

}  // namespace console
