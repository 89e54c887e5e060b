#include "news/news_window.h"

#include "sharing/change_stamp.h"
#include "news/news_record.h"
#include "platform/bytes.h"

namespace news {

NewsWindow::NewsWindow(console::Console& console) : ListWindow(console, 32, 24, 45, 1, 1, false) {
  ItemSize = news_item::kSize;
}

void NewsWindow::NormalColours() { ListWindow::NormalColours(); }

void NewsWindow::DrawFrame() {
  FrameColours();
  console_.WriteAt(Left - 29, Top, Caption.substr(0, 26) + " ->");
}

void NewsWindow::GetItem(const std::uint8_t* item) {
  RemoveDay = platform::LoadCounted<1>(item + news_item::kRemoveDay);
  NewsSender = platform::LoadCounted<16>(item + news_item::kSender);
  NewsText = platform::LoadCounted<40>(item + news_item::kText);
}

void NewsWindow::PutItem(std::uint8_t* item) {
  platform::StoreCounted<1>(item + news_item::kRemoveDay, RemoveDay);
  platform::StoreCounted<16>(item + news_item::kSender, NewsSender);
  platform::StoreCounted<40>(item + news_item::kText, NewsText);
}

void NewsWindow::Reset() {
  ClearItems();
  ItemSize = news_item::kSize;
  Associated = false;
  PollCount = 0;
  PollPeriod = 0;
  KnownStamp = 0;
  LastStamp = 0;
  Caption = "No Station!";
  StationFile.clear();
  TickerPos = 0;
  RemoveDay.clear();
  NewsSender.clear();
  NewsText.clear();
}

bool NewsWindow::LoadStation(keyfiles::DataFile& station, const std::string& stationFile, int todayWeekday,
                             int todayDay, bool mayRemove) {
  sharing::ReadStamp(stationFile, *this);
  const int stampDay = sharing::StampDayOfMonth(LastStamp);
  ClearItems();
  ItemSize = news_item::kSize;
  Associated = true;
  PollCount = 0;
  PollPeriod = sharing::kStandardPollPeriod;
  KnownStamp = LastStamp;
  const std::int32_t records = keyfiles::FileRecCount(station);
  for (std::int32_t ref = 1; ref < records; ++ref) {
    NewsRecord record{};
    keyfiles::GetRec(station, ref, record.data());
    if (NewsRecordStatus(record) != 0) continue;  // a free record
    const NewsItem item = ReadNewsRecord(record);
    if (ItemExpires(item.RemoveDay, todayWeekday, stampDay, todayDay)) {
      if (!mayRemove) {
        ClearItems();
        return false;
      }
      keyfiles::DeleteRec(station, ref);
      keyfiles::FlushFile(station);
      continue;
    }
    RemoveDay = item.RemoveDay;
    NewsSender = item.NewsSender;
    NewsText = item.NewsText;
    Insert();
    PutItem(CurrentItem());
  }
  Next();  // from the last inserted item to the first
  AdoptItems();
  TickerPos = 1;
  return true;
}

std::string NewsWindow::TickerLine() const {
  if (Count > 0) return "From " + console::TrimRight(NewsSender) + ": " + console::TrimRight(NewsText);
  return Associated ? "No News!" : "Bad Station!";
}

void NewsWindow::TickerStep(bool on) {
  NormalColours();
  const std::string blank(kTickerWidth, ' ');
  if (!on) {
    console_.WriteAt(Left, Top, blank);
    console_.WriteAt(Left, Top, "Station Is Off!");
    return;
  }
  const std::string line = TickerLine();
  console_.WriteAt(Left, Top, blank);
  if (TickerPos < kTickerWidth + 1) {
    console_.WriteAt(Left + kTickerWidth - TickerPos, Top, line.substr(0, TickerPos));
  } else {
    const std::size_t first = TickerPos - kTickerWidth;  // 0-based start of characters TickerPos-46..TickerPos
    if (first < line.size()) console_.WriteAt(Left, Top, line.substr(first, kTickerWidth));
  }
  ++TickerPos;
  if (TickerPos >= line.size() + kTickerWidth + 1) {
    if (Count > 0) {
      Next();
      FetchCurrent();
    }
    TickerPos = 1;
    console_.WriteAt(Left, Top, blank);
  }
}

}  // namespace news
