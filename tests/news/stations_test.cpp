// Stations in the shell: the start station, set-up and retuning, the
// broadcast with its dialog, status line messages and lock, and the poll.
#include "news/stations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "sharing/change_stamp.h"
#include "sharing/rollback_journal.h"
#include "sharing/shared_lock.h"
#include "news/broadcast.h"
#include "stores/station_file.h"
#include "windows/stamp_poll.h"
#include "tests/news/news_fixture.h"
#include "tests/support/lock_probe.h"
#include "tests/support/status_line_recorder.h"

namespace news {
namespace {

using console::key::kEnter;
using console::key::kEsc;
using testing::MakeStation;
using testing::ReadStation;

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
      platform_.AdvanceMs(windows::kPollTickMs);  // a pass of 10 ms
      stations_.StationPoll();
      if (platform_.Bells() != bells) return pass;
    }
    return 0;
  }

  testsupport::TempDir dir_{testsupport::TempDir::Use::kEntered};  // station paths have at most 40 characters
  testsupport::StatusLineRecorder platform_;
  console::Console console_{platform_};
  console::StatusLine status_{console_, 19, 24, 60};
  windows::SubMenuWindow list_{console_};
  Stations stations_{console_, platform::FileSystem::Posix(), sharing::SyncPolicy{}};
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

// The set-up loads under the shared lock and, finding an item to remove,
// once more under the lock of a change. A stamp missing at the first read
// is made there; the second load must still count it as no stamp at all.
TEST_F(StationsTest, ItemsOfTodaysWeekdayGoUnlessTheStampCarriesTodaysDay) {
  platform::LocalTime now;
  now.year = 2026;
  now.month = 12;
  now.day = testing::StampDayNow();  // the day a stamp made now carries
  platform_.SetTime(now);
  console_.RefreshDate();
  const std::string today(1, static_cast<char>('0' + platform_.Now().weekday));
  const std::string tomorrow(1, static_cast<char>('0' + (platform_.Now().weekday + 1) % 7));
  enum class Stamp { kMissing, kMadeNow, kTwoDaysOld };
  struct Case {
    const char* name;
    Stamp stamp;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"no stamp", Stamp::kMissing, {"STAYS"}},
      {"stamped today", Stamp::kMadeNow, {"GOES", "STAYS"}},
      {"stamped two days ago", Stamp::kTwoDaysOld, {"STAYS"}},
  };
  for (const Case& c : cases) {
    const std::string station = dir_.File("TODAY.DAT");
    const std::string stamp = dir_.File("TODAY.FLG");
    std::filesystem::remove(stamp);
    MakeStation(station, {{today, "ANN", "GOES"}, {tomorrow, "ANN", "STAYS"}});
    if (c.stamp != Stamp::kMissing) {
      ASSERT_EQ(platform::ReplaceStampFile(stamp), platform::dos::kOk);
    }
    if (c.stamp == Stamp::kTwoDaysOld) {
      std::filesystem::last_write_time(stamp, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    }
    stations_.SetUpStation(console::PadRight(station, 40), "Today");
    std::vector<std::string> shown;
    for (const stores::NewsItem& item : ReadStation(station)) shown.push_back(console::TrimRight(item.NewsText));
    EXPECT_EQ(shown, c.kept) << c.name;
    EXPECT_EQ(stations_.Window().Count, static_cast<int>(c.kept.size())) << c.name;
    EXPECT_EQ(stations_.Window().NewsText.substr(0, c.kept[0].size()), c.kept[0]) << c.name;
    // A stamp missing at the load counts as changed at the first check.
    EXPECT_EQ(stations_.Window().KnownStamp == 0, c.stamp == Stamp::kMissing) << c.name;
  }
}

// A journal beside the station that cannot be rolled back or used (a
// link, a FIFO, one whose saved range lies past what a file can hold):
// the station is shown as it was, its expired item kept, and the status
// line tells the journal and the cause once; a reload with the same cause
// tells nothing, and the same refusal after a sound load is told again.
TEST_F(StationsTest, ARefusedJournalIsToldOnceAndTheStationShownAsItWas) {
  const std::string today(1, static_cast<char>('0' + platform_.Now().weekday));
  const std::string station = dir_.File("TODAY.DAT");
  const std::string journal = dir_.File("TODAY.JNL");
  stations_.UseStatusLine(&status_);
  sharing::Journal pastTheEnd;
  pastTheEnd.files = {{"TODAY.DAT", 128}};
  pastTheEnd.entries = {{0, 0x8000000000000000ULL, {1, 2, 3, 4}}};
  const struct {
    const char* what;
    std::function<bool()> plant;
    const char* cause;
  } cases[] = {
      {"a link", [&] { return ::symlink("SPORT.DAT", journal.c_str()) == 0; }, "symbolic link"},
      {"a FIFO", [&] { return ::mkfifo(journal.c_str(), 0666) == 0; }, "is a FIFO, not a regular file"},
      {"past the end",
       [&] {
         const auto bytes = sharing::EncodeJournal(pastTheEnd);
         std::ofstream(journal, std::ios::binary)
             .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
         return true;
       },
       "past what a file can hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(journal);
    MakeStation(station, {{today, "ANN", "GOES"}, {today, "ANN", "ALSO"}});
    ASSERT_TRUE(c.plant());
    const auto load = [&] { stations_.SetUpStation(console::PadRight(station, 40), "Today"); };
    platform_.shown.clear();
    load();
    EXPECT_EQ(stations_.Window().Count, 2) << "shown as it was";
    EXPECT_EQ(ReadStation(station).size(), 2u);
    ASSERT_TRUE(status_.NoticePending());
    testsupport::PlayToldTexts(status_, platform_);
    EXPECT_TRUE(platform_.Showed("News shown as it was: the journal ")) << platform_.shown.front();
    EXPECT_TRUE(platform_.Showed("TODAY.JNL"));
    EXPECT_TRUE(platform_.Showed(c.cause));
    // The same cause at the next loads: nothing told.
    load();
    stations_.StationPoll();
    EXPECT_FALSE(status_.NoticePending());
    // Cleared, the expired items go and nothing is told; planted again,
    // it is told again.
    std::filesystem::remove(journal);
    load();
    EXPECT_FALSE(status_.NoticePending());
    EXPECT_EQ(stations_.Window().Count, 0);
    MakeStation(station, {{today, "ANN", "GOES"}});
    std::filesystem::remove(journal);  // the empty one the change kept
    ASSERT_TRUE(c.plant());
    load();
    EXPECT_TRUE(status_.NoticePending());
    testsupport::PlayToldTexts(status_, platform_);
  }
  std::filesystem::remove(journal);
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
  EXPECT_EQ(stations_.Window().TickerLine(), "From ANN: KICK OFF");  // its own item, until the rebuild
  EXPECT_EQ(PollUntilBell(1), 1);
  // Rebuilt: the ticker starts again with the first item, the new one
  // among the others.
  EXPECT_EQ(stations_.Window().Count, 2);
  EXPECT_EQ(stations_.Window().TickerPos, 1);
  EXPECT_EQ(stations_.Window().TickerLine(), "From ANN: KICK OFF");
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
      {"one", kEnter, "7", true, "1"},
      {"two", kEnter, "x", true, "1"},
      {"three", kEnter, "", true, "1"},
      {"four", kEnter, "0", true, "0"},
      {"four", kEnter, "6", true, "6"},  // the same text twice: two records
      {"typed", kEsc, "3", false, "3"},  // Esc drops the text
      {"     ", kEnter, "3", false, "3"},  // blanks only
  };
  const std::string ownLine = stations_.Window().TickerLine();
  const std::string ownDay = stations_.Window().RemoveDay;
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
    // The window's current-item fields are its own item's again: the
    // ticker scrolls that, whether the dialog's text was written or not.
    EXPECT_EQ(stations_.Window().TickerLine(), ownLine) << c.text;
    EXPECT_EQ(stations_.Window().RemoveDay, ownDay) << c.text;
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

// A station at the most items a desk loads: a broadcast that would make it
// longer is refused and told, the station kept byte for byte; a free
// record is still reused; a station past the limit takes nothing either.
TEST_F(StationsTest, AFullStationRefusesTheBroadcastAndKeepsTheStation) {
  const std::string station = dir_.File("FULL.DAT");
  MakeStation(station, std::vector<stores::NewsItem>(stores::kMaxStationItems, {"9", "ANN", "OLD"}));
  const std::string full = msgnews::ReadFileBytes(station);
  const auto post = [&](const char* text, std::string* why) {
    return stores::PostNewsItem(platform::FileSystem::Posix(), sharing::SyncPolicy{}, station,
                                stores::BuildNewsRecord({"9", "BOB", text}), why);
  };
  std::string why;
  EXPECT_EQ(post("ONE TOO MANY", &why), stores::PostResult::kFull);
  EXPECT_EQ(why, station + " is full: it holds 32767 news items, the most a desk loads");
  EXPECT_EQ(msgnews::ReadFileBytes(station), full);
  EXPECT_FALSE(msgnews::JournalInFlight(dir_.File("FULL.JNL")));
  // From the desk: no dialog, the cause on the status line.
  testing::FillStationList(list_, {{"Full", station}});
  stations_.ConnectAndBroadcast(list_, status_, "BOB");
  testsupport::PlayToldTexts(status_, platform_);
  EXPECT_FALSE(platform_.Showed("Connected!"));
  EXPECT_TRUE(platform_.Showed("Not broadcast: " + station.substr(0, 20))) << ::testing::PrintToString(platform_.shown);
  EXPECT_TRUE(platform_.Showed("the most a desk loads")) << ::testing::PrintToString(platform_.shown);
  EXPECT_EQ(msgnews::ReadFileBytes(station), full);
  // One item gone: its record takes the next one, the file no longer.
  {
    keyfiles::DataFile file;
    keyfiles::OpenFile(file, station, stores::kStationRecLen);
    keyfiles::DeleteRec(file, 5);
    keyfiles::CloseFile(file);
  }
  EXPECT_EQ(post("REUSED", &why), stores::PostResult::kPosted) << why;
  EXPECT_EQ(msgnews::ReadFileBytes(station).size(), full.size());
  EXPECT_EQ(post("NOW FULL", &why), stores::PostResult::kFull);
  // A station grown past the limit elsewhere: refused, its length told.
  {
    keyfiles::DataFile file;
    keyfiles::OpenFile(file, station, stores::kStationRecLen);
    keyfiles::DataRef ref = 0;
    keyfiles::AddRec(file, ref, stores::BuildNewsRecord({"9", "ANN", "PAST"}).data());
    keyfiles::CloseFile(file);
  }
  const std::string past = msgnews::ReadFileBytes(station);
  EXPECT_EQ(post("PAST", &why), stores::PostResult::kFull);
  EXPECT_EQ(why, station + " holds 32768 records, more than 32767 news items, the most a desk loads");
  EXPECT_EQ(msgnews::ReadFileBytes(station), past);
}

TEST_F(StationsTest, MissingStationFileOrEmptyPath) {
  list_.GoNext();
  list_.GoNext();
  stations_.ConnectAndBroadcast(list_, status_, "BOB");  // the file is missing
  testsupport::PlayToldTexts(status_, platform_);
  EXPECT_TRUE(msgnews::Exists(dir_.File("GONE.lck")));   // the lock was taken
  EXPECT_TRUE(testsupport::LockFree(dir_.File("GONE.DAT")));  // and given back
  EXPECT_FALSE(msgnews::Exists(dir_.File("GONE.DAT")));
  // No dialog; the user is told why, the text scrolling through the field.
  EXPECT_FALSE(platform_.Showed("Connected!"));
  EXPECT_TRUE(platform_.Showed("Not broadcast: no station (" + dir_.File("GONE.DAT").substr(0, 2))) << ::testing::PrintToString(platform_.shown);
  EXPECT_TRUE(platform_.Showed("GONE.DAT: No such file or directory)")) << ::testing::PrintToString(platform_.shown);
  list_.GoNext();
  platform_.shown.clear();
  platform_.pausedMs = 0;
  stations_.ConnectAndBroadcast(list_, status_, "BOB");  // an empty path: nothing at all
  EXPECT_TRUE(platform_.shown.empty());
  EXPECT_EQ(platform_.pausedMs, 0u);
}

// An entry without a path names no station, whatever its command text
// holds: Insert on it shows nothing, asks nothing and writes nothing. The
// command texts name a real station, relative to the test's folder.
TEST_F(StationsTest, InsertOnAnEntryWithoutAPathShowsNothing) {
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    std::string comm;
  };
  const Case cases[] = {
      {"blank path, blank command", std::string(40, ' '), std::string(20, ' ')},
      {"blank path, a command", std::string(40, ' '), console::PadRight("SPORT.DAT", 20)},
      {"empty path, a command", "", console::PadRight("SPORT.DAT", 20)},  // an entry cut short, then edited
      {"empty path, empty command", "", ""},
  };
  Type("news", kEnter);
  Type("5", kEnter);
  for (const Case& c : cases) {
    list_.GoFirst();
    list_.Path = c.path;
    list_.Comm = c.comm;
    platform_.shown.clear();
    stations_.ConnectAndBroadcast(list_, status_, "BOB");
    EXPECT_EQ(platform_.shown, std::vector<std::string>{}) << c.name;
    EXPECT_EQ(platform_.PendingBytes(), 7u) << c.name;  // no dialog took the keys
    EXPECT_EQ(ReadStation("SPORT.DAT").size(), 1u) << c.name;
    EXPECT_FALSE(msgnews::Exists("SPORT.lck")) << c.name;
  }
  ASSERT_EQ(::chdir(previous), 0);
}

TEST_F(StationsTest, BroadcastToAnotherStationLeavesTheTickerOnItsOwnItem) {
  list_.GoNext();
  stations_.Retune(list_);  // News: FIRST, SECOND
  PollUntilBell(300);
  for (int step = 0; step < 10; ++step) stations_.TickerStep(true);
  const std::uint16_t position = stations_.Window().TickerPos;
  NewsWindow& window = stations_.Window();
  const std::string own = window.TickerLine();
  ASSERT_EQ(own, "From ANN: FIRST");
  list_.GoPrev();  // the highlight moves to Sport without Enter
  Type("elsewhere", kEnter);
  Type("2", kEnter);
  stations_.ConnectAndBroadcast(list_, status_, "BOB");
  const auto sport = ReadStation(dir_.File("SPORT.DAT"));
  ASSERT_EQ(sport.size(), 2u);
  EXPECT_EQ(sport[1].NewsText, console::PadRight("ELSEWHERE", 40));
  EXPECT_EQ(ReadStation(dir_.File("NEWS.DAT")).size(), 2u);
  // The window on display checks its own stamp at the next pass and finds
  // no change: no bell, no rebuild.
  EXPECT_EQ(PollUntilBell(1), 0);
  EXPECT_EQ(window.Caption.substr(0, 4), "News");
  EXPECT_EQ(window.Count, 2);
  // It keeps scrolling its own item from where it was; the broadcast text
  // never shows on it.
  EXPECT_EQ(window.TickerPos, position);
  EXPECT_EQ(window.TickerLine(), own);
  bool shown = false;
  for (std::size_t step = position; step < own.size() + kTickerWidth; ++step) {
    stations_.TickerStep(true);
    shown = shown || platform_.RowText(24, 32, 78).find("ELSEWHERE") != std::string::npos;
  }
  EXPECT_FALSE(shown);
  stations_.TickerStep(true);
  EXPECT_EQ(window.TickerPos, 1);
  EXPECT_EQ(window.TickerLine(), "From ANN: SECOND");
}

TEST_F(StationsTest, OtherWorkstationsBroadcastShowsWithin101PassesAfterTheLock) {
  stations_.SetUpStation(list_);
  PollUntilBell(300);
  const std::string station = dir_.File("SPORT.DAT");
  // Broadcast on another workstation, then keep the lock a while.
  msgnews::LockHolder other(station, [&] {
    testsupport::StatusLineRecorder platform;
    console::Console screen(platform);
    console::StatusLine status(screen, 19, 24, 60);
    Stations elsewhere(screen, platform::FileSystem::Posix(), sharing::SyncPolicy{});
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

// The station's stamp is read through its directory held between checks:
// held at the first check after tuning in, and held afresh when the
// directory was replaced (removed and made anew: the stamp is missing from
// the held one; renamed away: the comparison made every 64th check; a
// watch that ended: at the next check) or when the station is tuned in
// again.
class HeldStationDirectoryTest : public StationsTest {
 protected:
  HeldStationDirectoryTest() {
    std::filesystem::create_directory("news");
    MakeStation("news/A.DAT", {{"9", "ANN", "FIRST"}});
  }

  void TuneIn() { stations_.SetUpStation(console::PadRight("news/A.DAT", 40), "A"); }

  // A new station in a new directory of the same name, with a stamp; the
  // old directory removed, or kept under `oldName`.
  static void ReplaceNews(const std::string& oldName) {
    if (oldName.empty()) {
      std::filesystem::remove_all("news");
    } else {
      std::filesystem::rename("news", oldName);
    }
    std::filesystem::create_directory("news");
    MakeStation("news/A.DAT", {{"9", "ANN", "ANEW"}, {"9", "ANN", "MORE"}});
    ASSERT_EQ(sharing::RenewStamp(platform::FileSystem::Posix(), "news/A.DAT", false), platform::dos::kOk);
  }
};

TEST_F(HeldStationDirectoryTest, ReplacedDirectoryIsHeldAfreshAndTuningInHoldsItAgain) {
  TuneIn();
  PollUntilBell(300);  // the stamp made at the load: one change
  // Renamed away, another in its place: the checks go on reading the held
  // one (nothing changed there), until the comparison finds the new one.
  ReplaceNews("news.old");
  EXPECT_EQ(PollUntilBell(10 * 101), 0);
  const int passes = PollUntilBell(64 * 101);
  EXPECT_GT(passes, 0);
  EXPECT_EQ(stations_.Window().Count, 2);

  // Removed and made anew: the held one has no stamp, so the check after
  // that holds the new one and sees its stamp.
  ReplaceNews("");
  EXPECT_GT(PollUntilBell(2 * 101 + 1), 0);
  EXPECT_EQ(stations_.Window().Count, 2);

  // Renamed away again, then tuned in: the first check holds what the
  // path names now, and a change there shows at the check after it.
  ReplaceNews("news.older");
  TuneIn();
  EXPECT_EQ(PollUntilBell(101), 0);  // the load read the new one's stamp
  ASSERT_EQ(sharing::RenewStamp(platform::FileSystem::Posix(), "news/A.DAT", false), platform::dos::kOk);
  EXPECT_EQ(PollUntilBell(101), 101);
}

TEST_F(HeldStationDirectoryTest, EndedWatchHasTheDirectoryComparedAtTheNextCheck) {
  platform_.EnableFileWatches(true);
  TuneIn();
  platform_.SignalFileChange("news/A.FLG");
  EXPECT_EQ(PollUntilBell(1), 1);  // the stamp made at the load; the directory held
  ReplaceNews("news.old");
  EXPECT_EQ(PollUntilBell(300), 0);  // watched: nothing is read
  platform_.DropFileWatch("news/A.FLG");  // as when the directory is moved away
  EXPECT_EQ(PollUntilBell(1), 1);
  EXPECT_EQ(stations_.Window().Count, 2);
  // Watched again, through the path: its changes are told again.
  EXPECT_EQ(platform_.WatchedFiles(), std::vector<std::string>{"news/A.FLG"});
  EXPECT_EQ(PollUntilBell(500), 0);
  platform_.SignalFileChange("news/A.FLG");
  EXPECT_EQ(PollUntilBell(1), 0);  // told, but the same stamp
}

}  // namespace
}  // namespace news
