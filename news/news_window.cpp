#include "news/news_window.h"

#include "platform/bytes.h"
#include "stores/news_record.h"
#include "windows/stamp_poll.h"

#include <algorithm>
#include <cstring>

namespace news {

namespace {

// Copies a counted text of at most N characters (length byte and text) from
// a station record into an item: what StoreCounted of the LoadCounted text
// writes into a fresh (zeroed) item, without a string in between.
template <std::size_t N>
void CopyCounted(std::uint8_t* to, const std::uint8_t* from) {
  const std::size_t len = std::min<std::size_t>(from[0], N);
  to[0] = static_cast<std::uint8_t>(len);
  std::memcpy(to + 1, from + 1, len);
}

}  // namespace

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

stores::StationLoadTarget NewsWindow::LoadTarget(const std::string& stationFile) {
  return stores::StationLoadTarget{[this, stationFile](const std::optional<std::uint64_t>& stamp) {
                             BeginLoad(stationFile, stamp);
                           },
                           [this](const stores::NewsRecord& record) { AddLoaded(record); }};
}

void NewsWindow::BeginLoad(const std::string& stationFile, const std::optional<std::uint64_t>& stamp) {
  Reset();
  StationFile = stationFile;
  if (stamp) LastStamp = *stamp;
  Associated = true;
  windows::StartPolling(*this);
}

void NewsWindow::AddLoaded(const stores::NewsRecord& record) {
  // The record's texts go into the item as they are (PutItem of the
  // record's fields); the fields get item 1 at the end of the load.
  Insert();
  std::uint8_t* item = CurrentItem();
  CopyCounted<1>(item + news_item::kRemoveDay, record.data() + stores::news_record::kRemoveDay);
  CopyCounted<16>(item + news_item::kSender, record.data() + stores::news_record::kSender);
  CopyCounted<40>(item + news_item::kText, record.data() + stores::news_record::kText);
}

void NewsWindow::EndLoad() {
  Next();  // from the last inserted item to the first
  AdoptItems();
  TickerPos = 1;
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
