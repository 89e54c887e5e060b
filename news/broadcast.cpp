#include "news/broadcast.h"

#include "console/line_editor.h"
#include "stores/news_record.h"

namespace news {

void NewsDialog(NewsWindow& window, const std::string& userName) {
  console::Console& screen = window.Screen();
  screen.SaveScreen();
  window.HighlightColours();
  screen.DrawBox(15, 10, 65, 13);
  screen.WriteAt(16, 11, "News   : ");
  screen.WriteAt(16, 12, "Remove :   (0=Sun .. 6=Sat)");
  const std::set<console::KeyCode> terminators{console::key::kEnter, console::key::kEsc};

  std::string text;
  if (console::EditLine(screen, text, 25, 11, 40, terminators) == console::key::kEnter) {
    text = console::PadRight(console::UpperCase(text), 40);
  } else {
    text.clear();  // Esc drops what was typed
  }
  std::string day = " ";
  char typed = ' ';
  if (console::EditLine(screen, day, 25, 12, 1, terminators) == console::key::kEnter && !day.empty()) {
    typed = console::UpperCase(day.substr(0, 1))[0];
  }
  window.RemoveDay = stores::RemoveDayOf(typed);
  window.NewsSender = userName.substr(0, 16);
  window.NewsText = text.substr(0, 40);
  screen.RestoreScreen();
}

std::optional<stores::NewsRecord> AskNewsItem(NewsWindow& window, const std::string& userName) {
  // The dialog leaves its answers in the window's current-item fields; the
  // ticker builds its line from those fields, so they get the current item
  // back at once: the ticker keeps scrolling its own item, whichever station
  // the broadcast went to. One to the station on display is rebuilt at the
  // next pass and so shows there.
  const stores::NewsItem shown{window.RemoveDay, window.NewsSender, window.NewsText};
  NewsDialog(window, userName);
  const stores::NewsItem typed{window.RemoveDay, window.NewsSender, window.NewsText};
  window.RemoveDay = shown.RemoveDay;
  window.NewsSender = shown.NewsSender;
  window.NewsText = shown.NewsText;
  if (console::TrimRight(typed.NewsText).empty()) return std::nullopt;
  return stores::BuildNewsRecord(typed);
}

}  // namespace news
