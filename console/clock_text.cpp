// The clock text (hh:mm:ss) and the date text (yy.mm.dd Weekday) from the
// platform's clock.
#include "console/console.h"
#include "platform/text.h"

namespace console {

void Console::RefreshTime() { timeText_ = platform::TimeTextOf(platform_.Now()); }

void Console::RefreshDate() { dateText_ = platform::DateTextOf(platform_.Now()); }

}  // namespace console
