// Stations in the shell: the start station, set-up and retuning, the
// broadcast with its dialog, status line messages and lock, and the poll.
#include "news/stations.h"

#include <unistd.h>

#include "sharing/change_stamp.h"
#include "sharing/shared_lock.h"
#include "news/broadcast.h"
#include "tests/news/news_fixture.h"

namespace news {
namespace {

using console::key::kEnter;
using console::key::kEsc;
using testing::MakeStation;
using testing::ReadStation;

// Records what the status line field shows whenever the program waits.
class RecordingPlatform : public platform::HeadlessPlatform {
 public:
  std::uint8_t ReadKeyByte() override {
    Record();
    return HeadlessPlatform::ReadKeyByte();
  }
  void Present() override {
    Record();
    HeadlessPlatform::Present();
  }
  void PauseMs(unsigned milliseconds) override {
    Record();
    pausedMs += milliseconds;
    HeadlessPlatform::PauseMs(milliseconds);
  }
  void Record() {
    const std::string text = console::TrimRight(RowText(24, 19, 78));
    if (shown.empty() || shown.back() != text) shown.push_back(text);
  }
  std::vector<std::string> shown;
  unsigned pausedMs = 0;
};

TEST(RemoveDayTest, DigitsZeroToSixStayAnythingElseIsMonday) {
  for (char c = '0'; c <= '6'; ++c) EXPECT_EQ(RemoveDayOf(c), std::string(1, c));
  for (char c : {'7', '9', 'A', 'Z', ' ', '-'}) EXPECT_EQ(RemoveDayOf(c), "1") << c;
}

TEST(StationFileNameTest, FirstFortyCharactersTrimmed) {
  EXPECT_EQ(StationFileName(console::PadRight("/net/SPORT.DAT", 40) + "COMM"), "/net/SPORT.DAT");
  EXPECT_EQ(StationFileName(std::string(60, ' ')), "");
  EXPECT_EQ(StationFileName(std::string(45, 'A')), std::string(40, 'A'));
}

class StationsTest : public ::testing::Test {
 protected:
  StationsTest() {
    keyfiles::KeyFilesInit();
    // Attempts at a busy lock without pauses: the tests poll many times.
    sharing::SetBackOffPause([](unsigned) {});
    platform::LocalTime now;
    now.year = 2026;
    now.month = 12;
    now.day = 22;
    now.weekday = 2;
    platform_.SetTime(now);
    console_.RefreshDate();
    MakeStation(dir_.File("SPORT.DAT"), {{"9", "ANN", "KICK OFF"}});
    MakeStation(dir_.File("NEWS.DAT"), {{"9", "ANN", "FIRST"}, {"9", "ANN", "SECOND"}});
    testing::FillStationList(list_, {{"Sport", dir_.File("SPORT.DAT")},
                                     {"News", dir_.File("NEWS.DAT")},
                                     {"Gone", dir_.File("GONE.DAT")},
                                     {"Empty", ""}});
  }

  ~StationsTest() override { sharing::SetBackOffPause({}); }

  void Type(const std::string& text, console::KeyCode end) {
    platform_.PushText(text);
    platform_.PushKey(end);
  }

  int PollUntilBell(int limit) {
    const int bells = platform_.Bells();
    for (int pass = 1; pass <= limit; ++pass) {
      stations_.StationPoll();
      if (platform_.Bells() != bells) return pass;
    }
    return 0;
  }

  testsupport::TempDir dir_{testsupport::TempDir::Use::kEntered};  // station paths have at most 40 characters
  RecordingPlatform platform_;
  console::Console console_{platform_};
  console::StatusLine status_{console_, 19, 24, 60};
  windows::SubMenuWindow list_{console_};
  Stations stations_{console_};
};

TEST_F(StationsTest, StartStationCountsInEightBits) {
  struct Case {
    std::uint16_t start;
    int index;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{9, 4}, Case{0, 4}, Case{257, 1}}) {
    list_.GoFirst();
    Stations::MoveToStartStation(list_, c.start);
    EXPECT_EQ(list_.CurIndex, c.index) << c.start;
  }
}

TEST_F(StationsTest, SetUpShowsTheStationOrItsStationlessTexts) {
  stations_.SetUpStation(list_);
  stations_.DrawDesk();
  NewsWindow& window = stations_.Window();
  EXPECT_TRUE(window.Associated);
  EXPECT_EQ(platform_.RowText(24, 3, 31), console::PadRight("Sport", 26) + " ->");
  EXPECT_EQ(window.TickerLine(), "From ANN: KICK OFF");
  list_.GoNext();
  list_.GoNext();  // a station whose file is missing
  stations_.Retune(list_);
  EXPECT_FALSE(window.Associated);
  EXPECT_EQ(window.Caption, "No Station!");
  EXPECT_EQ(window.TickerLine(), "Bad Station!");
  EXPECT_FALSE(msgnews::Exists(dir_.File("GONE.lck")));  // no lock file beside a missing station
  for (int i = 0; i < 300; ++i) stations_.StationPoll();
  EXPECT_EQ(platform_.Bells(), 0);  // a station that failed to open is not polled
  list_.GoNext();  // an empty path
  stations_.Retune(list_);
  EXPECT_EQ(window.Caption, "No Station!");
}

TEST_F(StationsTest, RetuneStartsWithTheFirstItemOfTheNewStation) {
  stations_.SetUpStation(list_);
  for (int i = 0; i < 30; ++i) stations_.TickerStep(true);
  list_.GoNext();
  stations_.Retune(list_);
  EXPECT_EQ(stations_.Window().TickerPos, 1);
  EXPECT_EQ(stations_.Window().NewsText, "FIRST");
  EXPECT_EQ(platform_.RowText(24, 3, 31).substr(0, 4), "News");
}

TEST_F(StationsTest, BroadcastToTheStationOnDisplayShowsAtTheNextPass) {
  stations_.SetUpStation(list_);
  PollUntilBell(300);  // the stamp made at the first load
  Type("goal!", kEnter);
  Type("5", kEnter);
  stations_.ConnectAndBroadcast(list_, status_, console::PadRight("BOB", 16));
  EXPECT_EQ(platform_.PendingBytes(), 0u);
  ASSERT_GE(platform_.shown.size(), 2u);
  EXPECT_EQ(platform_.shown[0], "Connecting to Station ...");
  EXPECT_EQ(platform_.shown[1], "Connected! Ready for broadcast!");
  EXPECT_EQ(console_.SavedScreens(), 0u);
  const auto items = ReadStation(dir_.File("SPORT.DAT"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].RemoveDay, "5");
  EXPECT_EQ(items[1].NewsSender, console::PadRight("BOB", 16));
  EXPECT_EQ(items[1].NewsText, console::PadRight("GOAL!", 40));
  EXPECT_EQ(PollUntilBell(1), 1);
  EXPECT_EQ(stations_.Window().Count, 2);
  EXPECT_EQ(stations_.Window().TickerPos, 1);
}

TEST_F(StationsTest, DialogDayRuleAndTextsThatWriteNothing) {
  stations_.SetUpStation(list_);
  struct Case {
    std::string text;
    console::KeyCode textEnd;
    std::string day;  // typed into the day field, then Enter
    bool written;
    std::string removeDay;
  };
  const Case cases[] = {
      {"one", kEnter, "7", true, "1"},     {"two", kEnter, "x", true, "1"}, {"three", kEnter, "", true, "1"},
      {"four", kEnter, "0", true, "0"},    {"four", kEnter, "6", true, "6"},  // the same text twice: two records
      {"typed", kEsc, "3", false, "3"},   // Esc drops the text
      {"     ", kEnter, "3", false, "3"},  // blanks only
  };
  std::size_t expected = 1;
  for (const Case& c : cases) {
    Type(c.text, c.textEnd);
    Type(c.day, kEnter);
    stations_.ConnectAndBroadcast(list_, status_, "BOB");
    if (c.written) ++expected;
    const auto items = ReadStation(dir_.File("SPORT.DAT"));
    ASSERT_EQ(items.size(), expected) << c.text;
    if (c.written) {
      EXPECT_EQ(items.back().RemoveDay, c.removeDay);
    }
    // The window keeps its own current item whatever the dialog got.
    EXPECT_EQ(stations_.Window().TickerLine(), "From ANN: KICK OFF") << c.text;
  }
  // The dialog itself leaves its answers in the window's fields: after Esc
  // on the text, the own name, no text, and the day typed.
  NewsWindow window(console_);
  Type("typed", kEsc);
  Type("3", kEnter);
  NewsDialog(window, "BOB");
  EXPECT_EQ(window.NewsSender, "BOB");
  EXPECT_EQ(window.NewsText, "");
  EXPECT_EQ(window.RemoveDay, "3");
}

TEST_F(StationsTest, BusyChannelShowsItsMessageForHalfASecond) {
  stations_.SetUpStation(list_);
  const std::string station = dir_.File("SPORT.DAT");
  msgnews::LockHolder other(station);
  ASSERT_TRUE(other.Holding());
  Type("lost", kEnter);
  stations_.ConnectAndBroadcast(list_, status_, "BOB");
  // The connecting text reached the screen before the lock was tried.
  EXPECT_EQ(platform_.shown,
            (std::vector<std::string>{"Connecting to Station ...", "Broadcast channel in use! Try again!"}));
  EXPECT_EQ(platform_.pausedMs, 500u);
  EXPECT_EQ(platform_.PendingBytes(), 5u);  // no dialog
  EXPECT_EQ(ReadStation(station).size(), 1u);
  EXPECT_EQ(other.Free(), 0);
}

TEST_F(StationsTest, MissingStationFileOrEmptyPath) {
  list_.GoNext();
  list_.GoNext();
  stations_.ConnectAndBroadcast(list_, status_, "BOB");  // the file is missing
  EXPECT_TRUE(msgnews::Exists(dir_.File("GONE.lck")));   // the lock was taken
  EXPECT_FALSE(sharing::Holding(dir_.File("GONE.DAT")));  // and given back
  EXPECT_FALSE(msgnews::Exists(dir_.File("GONE.DAT")));
  EXPECT_EQ(platform_.pausedMs, 0u);
  list_.GoNext();
  platform_.shown.clear();
  stations_.ConnectAndBroadcast(list_, status_, "BOB");  // an empty path: nothing at all
  EXPECT_TRUE(platform_.shown.empty());
  EXPECT_EQ(platform_.pausedMs, 0u);
}

TEST_F(StationsTest, BroadcastToAnotherStationLeavesTheDisplayAlone) {
  stations_.SetUpStation(list_);
  PollUntilBell(300);
  list_.GoNext();  // the highlight moves without Enter
  Type("elsewhere", kEnter);
  Type("2", kEnter);
  stations_.ConnectAndBroadcast(list_, status_, "BOB");
  EXPECT_EQ(ReadStation(dir_.File("NEWS.DAT")).size(), 3u);
  EXPECT_EQ(PollUntilBell(300), 0);
  EXPECT_EQ(stations_.Window().Caption.substr(0, 5), "Sport");
  // The window on display goes on with its own item: the text sent to the
  // other station never shows on this ticker.
  EXPECT_EQ(stations_.Window().TickerLine(), "From ANN: KICK OFF");
  for (int step = 0; step < 120; ++step) {
    stations_.TickerStep(true);
    EXPECT_EQ(platform_.RowText(24, 32, 78).find("ELSEWHERE"), std::string::npos) << step;
  }
}

TEST_F(StationsTest, OtherWorkstationsBroadcastShowsWithin101PassesAfterTheLock) {
  stations_.SetUpStation(list_);
  PollUntilBell(300);
  const std::string station = dir_.File("SPORT.DAT");
  // Broadcast on another workstation, then keep the lock a while.
  msgnews::LockHolder other(station, [&] {
    RecordingPlatform platform;
    console::Console screen(platform);
    console::StatusLine status(screen, 19, 24, 60);
    Stations elsewhere(screen);
    platform.PushText("from afar");
    platform.PushKey(kEnter);
    platform.PushKey(kEnter);
    elsewhere.ConnectAndBroadcast(console::PadRight(station, 40), status, "CARL");
    return platform.PendingBytes() == 0;
  });
  ASSERT_TRUE(other.Holding());
  EXPECT_EQ(PollUntilBell(300), 0);  // seen, but the load waits for the lock
  EXPECT_EQ(stations_.Window().Count, 1);
  EXPECT_EQ(other.Free(), 0);
  EXPECT_EQ(PollUntilBell(1), 1);
  EXPECT_EQ(stations_.Window().Count, 2);
}

}  // namespace
}  // namespace news
