// Broadcasting one news item to a station: the news dialog and the record
// it writes.
#pragma once

#include <optional>
#include <string>

#include "news/news_window.h"
#include "stores/news_record.h"

namespace news {

// Asks for the text (40 characters) and the removal weekday and leaves them,
// with `userName`, in the window's NewsText, RemoveDay and NewsSender.
void NewsDialog(NewsWindow& window, const std::string& userName);

// NewsDialog; when a text was given, the news record it makes. The
// window's current-item fields keep the dialog's answers, so the ticker
// scrolls them in place of its current item until it moves on to the next
// item or the window is rebuilt.
std::optional<stores::NewsRecord> AskNewsItem(NewsWindow& window, const std::string& userName);

}  // namespace news
