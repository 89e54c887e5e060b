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
  // The dialog leaves its answers in the window's current-item fields, and
  // there they stay: the ticker builds its line from them, so it scrolls the
  // text just typed (after Esc, the own name and no text) in place of its
  // current item until it moves on to the next item, whose GetItem puts the
  // fields back, or until the window is rebuilt. A broadcast to the station
  // on display is rebuilt at the next pass; after one to another station
  // that check finds no change and the window keeps scrolling.
  NewsDialog(window, userName);
  const stores::NewsItem typed{window.RemoveDay, window.NewsSender, window.NewsText};
  if (console::TrimRight(typed.NewsText).empty()) return std::nullopt;
  return stores::BuildNewsRecord(typed);
}

}  // namespace news
