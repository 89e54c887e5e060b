// The report screen of a program that draws no screen (newspost, msgpost,
// deskcheck, userprep fed by a script): the machine's clock, no box and no
// key wait, and the report's lines printed on standard error when the
// object goes away, after whatever the program wrote itself.
#pragma once

#include <string>
#include <vector>

#include "platform/report_screen.h"

namespace platform {

class StderrReportScreen final : public ReportScreen {
 public:
  StderrReportScreen() = default;
  ~StderrReportScreen() override;
  StderrReportScreen(const StderrReportScreen&) = delete;
  StderrReportScreen& operator=(const StderrReportScreen&) = delete;

  LocalTime Now() override;
  void ShowFatalReport(const std::string& codeLine, const std::string& hint) override;
  // Kept as a line of its own after the report's two (no byte of it a
  // control code).
  void ShowCause(const std::string& cause) override;

  // The lines to be printed at the end, in order.
  const std::vector<std::string>& KeptLines() const { return kept_; }

 private:
  std::vector<std::string> kept_;
  std::string cause_;
};

}  // namespace platform
