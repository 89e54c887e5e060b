// Broadcasting one news item to a station: the news dialog and the record
// it writes.
#pragma once

#include <optional>
#include <string>

#include "news/news_window.h"
#include "stores/news_record.h"

namespace news {

// The removal day the dialog stores for what was typed: a digit 0..6 stays,
// anything else (7, a letter, nothing) becomes "1" (Monday).
std::string RemoveDayOf(char typed);

// Asks for the text (40 characters) and the removal weekday and leaves them,
// with `userName`, in the window's NewsText, RemoveDay and NewsSender.
void NewsDialog(NewsWindow& window, const std::string& userName);

// NewsDialog; when a text was given, the news record it makes. The
// window's current-item fields are as before the dialog afterwards, so the
// ticker goes on with its own item.
std::optional<NewsRecord> AskNewsItem(NewsWindow& window, const std::string& userName);

}  // namespace news
