// The desk: its two colour pairs, the desk frame of five boxes, the title
// bar with date, user name and clock.
#pragma once

#include <string>

#include "console/console.h"

namespace console {

void DeskColours(Console& console);
void LineColours(Console& console, bool highlight);
void DrawDeskFrame(Console& console);
// DrawDeskFrame, the title text with the user's name, ShowDate, UpdateClock.
void DrawTitle(Console& console, const std::string& userName);
void ShowDate(Console& console);
// Refreshes and shows the clock; shows the new date at 00:00:00; leaves the
// cursor on the clock's last digit.
void UpdateClock(Console& console);

}  // namespace console
