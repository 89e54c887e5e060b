/*
 * Gathers the report in memory for the destructor to print; a cause appears only if ShowCause ran
 * before ShowFatalReport.
 */
#include "platform/stderr_report_screen.h"

#include "platform/cp437.h"
#include "platform/descriptor_write.h"
#include "platform/local_clock.h"

namespace platform {

StderrReportScreen::~StderrReportScreen() { PrintLinesOnStderr(kept_); }

LocalTime StderrReportScreen::Now() { return LocalNow(); }

void StderrReportScreen::ShowFatalReport(const std::string& codeLine, const std::string& hint) {
  kept_.push_back(codeLine);
  kept_.push_back(hint);
  // With no cause set, the report stays two lines, without a blank third.
  if (!cause_.empty()) kept_.push_back(cause_);
}

void StderrReportScreen::ShowCause(const std::string& cause) { cause_ = ControlBytesVisible(cause); }

}  // namespace platform
