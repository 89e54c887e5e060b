// The fixture of the messaging and news tests: the shared files' fixture
// (tests/support/shared_files_fixture.h) with a headless console whose
// clock shows Tuesday 22 December 2026, 10:00.
#pragma once

#include "console/console.h"
#include "terminal/headless_platform.h"
#include "tests/support/shared_files_fixture.h"
#include "tests/support/status_line_recorder.h"

namespace msgnews {

class MsgNewsTest : public SharedFilesTest {
 protected:
  MsgNewsTest() {
    platform::LocalTime now;
    now.year = 2026;
    now.month = 12;
    now.day = 22;
    now.weekday = 2;  // Tuesday
    now.hour = 10;
    platform_.SetTime(now);
    console_.RefreshDate();
    console_.RefreshTime();
  }

  testsupport::StatusLineRecorder platform_;
  console::Console console_{platform_};
};

}  // namespace msgnews
