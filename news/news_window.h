// NewsWindow: the news ticker on the bottom line of the desk. It holds the
// news items of one station and scrolls them, one after the other, from
// right to left across the 47 columns 32..78 of row 24, the station's
// caption left of it.
//
// Item layout (in memory only):
//   OFFSET SIZE FIELD
//   0      2    RemoveDay   Str1
//   2      17   NewsSender  Str16
//   19     41   NewsText    Str40
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/console.h"
#include "stores/station_file.h"
#include "windows/list_window.h"

namespace news {

namespace news_item {
inline constexpr std::size_t kRemoveDay = 0;
inline constexpr std::size_t kSender = 2;
inline constexpr std::size_t kText = 19;
inline constexpr std::size_t kSize = 60;
static_assert(kText + 41 == kSize);
}  // namespace news_item

// Columns of the ticker area.
inline constexpr int kTickerWidth = 47;

class NewsWindow : public windows::ListWindow {
 public:
  // Init with left 32, top 24, width 45, line height 1, page lines 1, not
  // active; Caption "No Station!".
  explicit NewsWindow(console::Console& console);

  void NormalColours() override;
  // The first 26 characters of Caption and " ->" at column Left - 29.
  void DrawFrame() override;
  void GetItem(const std::uint8_t* item) override;
  void PutItem(std::uint8_t* item) override;

  // A station load fills the window (stores::LoadStation): each pass over
  // the file begins with its stamp (the poll state set as after a load:
  // Associated, PollCount 0, PollPeriod 100, KnownStamp := LastStamp) and
  // an empty list, and adds the items kept; EndLoad then makes item 1
  // current and starts the ticker.
  stores::StationLoadTarget LoadTarget(const std::string& stationFile);
  void BeginLoad(const std::string& stationFile, const std::optional<std::uint64_t>& stamp);
  void AddLoaded(const stores::NewsRecord& record);
  void EndLoad();

  // Advances the ticker by one character; with `on` false shows
  // "Station Is Off!" and keeps the position.
  void TickerStep(bool on);
  // The line the ticker scrolls now.
  std::string TickerLine() const;
  // Empties the window for a new set-up: no items, not associated, Caption
  // "No Station!", the poll fields as after Init.
  void Reset();

  std::string Caption = "No Station!";
  std::string StationFile;
  std::uint16_t TickerPos = 0;
  std::string RemoveDay = " ";
  std::string NewsSender;
  std::string NewsText;
};

}  // namespace news
