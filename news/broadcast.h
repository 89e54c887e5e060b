// Broadcasting one news item to a station: the news dialog and the record
// it writes.
#pragma once

#include <string>

#include "keyfiles/data_file.h"
#include "news/news_window.h"

namespace news {

// The removal day the dialog stores for what was typed: a digit 0..6 stays,
// anything else (7, a letter, nothing) becomes "1" (Monday).
std::string RemoveDayOf(char typed);

// Asks for the text (40 characters) and the removal weekday and leaves them,
// with `userName`, in the window's NewsText, RemoveDay and NewsSender.
void NewsDialog(NewsWindow& window, const std::string& userName);

// NewsDialog; when a text was given, adds a news record to the open station
// file, flushes it, stamps the station and makes the window check its stamp
// at the next pass. The window's current-item fields keep the dialog's
// answers, so the ticker scrolls them in place of its current item until it
// moves on to the next item or the window is rebuilt. The caller holds the
// station's lock and closes the file.
// True when a record was written.
bool Broadcast(keyfiles::DataFile& station, const std::string& stationFile, NewsWindow& window,
               const std::string& userName);

}  // namespace news
