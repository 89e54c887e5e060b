#include "platform/stderr_report_screen.h"

#include "platform/descriptor_write.h"
#include "platform/local_clock.h"

namespace platform {

StderrReportScreen::~StderrReportScreen() { PrintLinesOnStderr(kept_); }

LocalTime StderrReportScreen::Now() { return LocalNow(); }

void StderrReportScreen::ShowFatalReport(const std::string& codeLine, const std::string& hint) {
  kept_.push_back(codeLine);
  kept_.push_back(hint);
}

}  // namespace platform
