// The station window: loading with deletions, the ticker's positions and
// its cycle through the items, the caption.
#include "news/news_window.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "keyfiles/checker.h"
#include "platform/bytes.h"
#include "tests/news/news_fixture.h"

namespace news {
namespace {

using testing::MakeStation;
using testing::ReadStation;

class NewsWindowTest : public msgnews::MsgNewsTest {
 protected:
  void Load(const std::string& path, int weekday, int day) {
    ASSERT_EQ(stores::LoadStation(Files(), Sync(), path, weekday, day, window_.LoadTarget(path)),
              stores::StationLoad::kLoaded);
    window_.EndLoad();
  }
  std::string Area() const { return platform_.RowText(24, 32, 78); }

  NewsWindow window_{console_};
};

TEST_F(NewsWindowTest, LoadDeletesItemsOfTodaysWeekdayUnlessStampedToday) {
  const std::string path = Path("SPORT.DAT");
  MakeStation(path, {{"2", "A", "ONE"}, {"3", "B", "TWO"}, {"2", "C", "THREE"}, {"9", "D", "FOUR"}});
  ASSERT_EQ(platform::ReplaceStampFile(Path("SPORT.FLG")), platform::dos::kOk);
  const int stampDay = testing::StampDayNow();
  // Stamped on a day with today's number: nothing goes.
  Load(path, 2, stampDay);
  EXPECT_EQ(window_.Count, 4);
  // Another day with weekday 2: the items of weekday 2 go.
  Load(path, 2, stampDay % 28 + 1);
  EXPECT_EQ(window_.Count, 2);
  EXPECT_TRUE(window_.Associated);
  EXPECT_EQ(window_.PollPeriod, 100);
  EXPECT_EQ(window_.TickerPos, 1);
  EXPECT_EQ(window_.NewsText, "TWO");  // the first item is current
  const auto left = ReadStation(path);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].NewsText, "TWO");
  EXPECT_EQ(left[1].NewsText, "FOUR");
  std::string problem;
  EXPECT_TRUE(keyfiles::CheckDataFile(path, 64, &problem)) << problem;
}

TEST_F(NewsWindowTest, MissingStampCountsAsNoStamp) {
  const std::string path = Path("NEW.DAT");
  MakeStation(path, {{"2", "A", "ONE"}, {"3", "B", "TWO"}});
  Load(path, 2, testing::StampDayNow());
  EXPECT_EQ(window_.Count, 1);
  EXPECT_EQ(window_.KnownStamp, 0u);
  EXPECT_TRUE(msgnews::Exists(Path("NEW.FLG")));  // made during the load
}

TEST_F(NewsWindowTest, TickerEntersAtTheRightAndLeavesAtTheLeft) {
  const std::string path = Path("ONE.DAT");
  MakeStation(path, {{"9", "BOB", "HI"}});  // "From BOB: HI", 12 characters
  Load(path, 0, 1);
  const std::string line = "From BOB: HI";
  ASSERT_EQ(window_.TickerLine(), line);
  struct Case {
    int step;  // 1-based step of the ticker
    int column;
    std::string shown;
  };
  const Case cases[] = {
      {1, 78, "F"},
      {2, 77, "Fr"},
      {12, 67, line},
      {13, 66, line},  // shorter than the position: the whole line moves on
      {47, 32, line},
      {48, 32, line.substr(1)},
      {58, 32, line.substr(11)},
      {59, 32, ""},  // past its end; the next step starts again
      {60, 78, "F"},
  };
  int step = 0;
  for (const Case& c : cases) {
    while (step < c.step) {
      window_.TickerStep(true);
      ++step;
    }
    const std::string expected = std::string(static_cast<std::size_t>(c.column - 32), ' ') + c.shown;
    EXPECT_EQ(Area(), console::PadRight(expected, 47)) << "step " << c.step;
  }
}

TEST_F(NewsWindowTest, ItemsCycleInRecordOrderAndOffKeepsThePosition) {
  const std::string path = Path("THREE.DAT");
  MakeStation(path, {{"9", "A", "ONE"}, {"9", "B", "TWO"}, {"9", "C", "THREE"}});
  Load(path, 0, 1);
  std::vector<std::string> order;
  for (int item = 0; item < 5; ++item) {
    order.push_back(console::TrimRight(window_.NewsText));
    const std::size_t steps = window_.TickerLine().size() + 47;
    for (std::size_t i = 0; i < steps; ++i) window_.TickerStep(true);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"ONE", "TWO", "THREE", "ONE", "TWO"}));
  window_.TickerStep(true);
  const std::uint16_t position = window_.TickerPos;
  window_.TickerStep(false);
  EXPECT_EQ(Area(), console::PadRight("Station Is Off!", 47));
  EXPECT_EQ(window_.TickerPos, position);
}

TEST_F(NewsWindowTest, LinesOfEmptyStationsAndEmptyFields) {
  EXPECT_EQ(window_.TickerLine(), "Bad Station!");
  MakeStation(Path("EMPTY.DAT"), {});
  Load(Path("EMPTY.DAT"), 0, 1);
  EXPECT_EQ(window_.TickerLine(), "No News!");
  MakeStation(Path("BLANK.DAT"), {{"", "", ""}});
  Load(Path("BLANK.DAT"), 0, 1);
  EXPECT_EQ(window_.TickerLine(), "From : ");
}

// The item bytes a record of `item` gives: the fields counted, the rest 0.
std::vector<std::uint8_t> ItemBytes(const stores::NewsItem& item) {
  std::vector<std::uint8_t> bytes(news_item::kSize, 0);
  platform::StoreCounted<1>(bytes.data() + news_item::kRemoveDay, item.RemoveDay);
  platform::StoreCounted<16>(bytes.data() + news_item::kSender, item.NewsSender);
  platform::StoreCounted<40>(bytes.data() + news_item::kText, item.NewsText);
  return bytes;
}

TEST_F(NewsWindowTest, ReloadsOfOtherSizesShowExactlyTheLastStation) {
  // One window loaded again and again keeps its item storage from load to
  // load; whatever it held before, it shows exactly the items of the last
  // load, in record order, item 1 current. Sizes around the runs the
  // station is read in (64 records) and the blocks of the read-ahead.
  auto itemsOf = [](int n, const std::string& tag) {
    std::vector<stores::NewsItem> items;
    for (int i = 0; i < n; ++i) {
      // Texts of every length, so that a longer text of an earlier load
      // would show behind a shorter one.
      items.push_back({"9", tag + std::to_string(i % 7), std::string(static_cast<std::size_t>(i % 41), 'A' + i % 26)});
    }
    return items;
  };
  struct Case {
    const char* what;
    std::vector<stores::NewsItem> items;  // the station's records in order
    std::vector<int> freed;       // records (1-based) deleted after it is made
    std::size_t tail;             // bytes of a cut-off record after the last one
  };
  const Case cases[] = {
      {"a hundred", itemsOf(100, "S"), {}, 0},
      {"more, across runs and blocks", itemsOf(2000, "B"), {}, 0},
      {"fewer", itemsOf(3, "F"), {}, 0},
      {"none", {}, {}, 0},
      {"exactly one run", itemsOf(64, "R"), {}, 0},
      {"one run and one", itemsOf(65, "O"), {}, 0},
      {"free records among them", itemsOf(300, "H"), {1, 2, 64, 65, 66, 200, 300}, 0},
      {"a cut-off record at the end", itemsOf(130, "C"), {}, 40},
      {"only free records", itemsOf(5, "X"), {1, 2, 3, 4, 5}, 0},
      {"one again", itemsOf(1, "L"), {}, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = Path("S" + std::to_string(n++) + ".DAT");
    MakeStation(path, c.items);
    std::vector<stores::NewsItem> expected;
    {
      keyfiles::DataFile station;
      keyfiles::OpenFile(station, path, stores::kStationRecLen);
      for (const int ref : c.freed) keyfiles::DeleteRec(station, ref);
      keyfiles::CloseFile(station);
      for (std::size_t i = 0; i < c.items.size(); ++i) {
        if (std::find(c.freed.begin(), c.freed.end(), static_cast<int>(i) + 1) == c.freed.end())
          expected.push_back(c.items[i]);
      }
    }
    if (c.tail > 0) {
      std::FILE* f = std::fopen(path.c_str(), "ab");
      ASSERT_NE(f, nullptr);
      const std::string tail(c.tail, '\x07');
      std::fwrite(tail.data(), 1, tail.size(), f);
      std::fclose(f);
    }
    Load(path, 9, 1);  // weekday 9: nothing expires
    ASSERT_EQ(window_.Count, static_cast<std::int32_t>(expected.size())) << c.what;
    EXPECT_TRUE(window_.Associated) << c.what;
    EXPECT_EQ(window_.StationFile, path) << c.what;
    if (expected.empty()) {
      EXPECT_EQ(window_.Current, nullptr) << c.what;
      EXPECT_EQ(window_.TickerLine(), "No News!") << c.what;
      continue;
    }
    EXPECT_EQ(window_.CurIndex, 1) << c.what;
    EXPECT_EQ(window_.NewsText, expected.front().NewsText) << c.what;
    window_.GoFirst();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::vector<std::uint8_t> bytes(window_.CurrentItem(), window_.CurrentItem() + news_item::kSize);
      ASSERT_EQ(bytes, ItemBytes(expected[i])) << c.what << ", item " << i + 1;
      window_.Next();
    }
    EXPECT_EQ(window_.Current, window_.FirstItem) << c.what;  // the ring closes after Count items
  }
}

TEST_F(NewsWindowTest, CaptionIsNotClearedFirst) {
  window_.Caption = std::string(26, 'X') + "MORE";
  window_.DrawFrame();
  EXPECT_EQ(platform_.RowText(24, 3, 31), std::string(26, 'X') + " ->");
  window_.Caption = "No Station!";
  window_.DrawFrame();
  EXPECT_EQ(platform_.RowText(24, 3, 31), "No Station! ->" + std::string(12, 'X') + " ->");
}

}  // namespace
}  // namespace news
