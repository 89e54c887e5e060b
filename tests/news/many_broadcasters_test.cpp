// Many workstations on one station at once: eight processes broadcast while
// two others keep loading the station, which deletes the items that expire
// on their day. Every broadcast reported done is there exactly once, and the
// file's free chain stays consistent.
#include <sched.h>

#include <ctime>
#include <map>

#include "keyfiles/checker.h"
#include "news/stations.h"
#include "sharing/shared_lock.h"
#include "tests/news/news_fixture.h"

namespace news {
namespace {

constexpr int kBroadcasters = 8;
constexpr int kPerBroadcaster = 200;
constexpr int kLoaders = 2;
constexpr int kLoadsEach = 150;
constexpr int kExpiring = 100;

// A Thursday (weekday 4) whose day of the month differs from today's, so
// that a load on it deletes the items marked "4" even though the station is
// stamped today.
platform::LocalTime ExpiryDay() {
  platform::LocalTime day;
  day.year = 2026;
  day.month = 12;
  day.weekday = 4;
  day.day = testing::StampDayNow() == 24 ? 31 : 24;
  return day;
}

class ManyBroadcastersTest : public msgnews::MsgNewsTest {
 protected:
  ManyBroadcastersTest() {
    std::vector<stores::NewsItem> seed;
    for (int i = 0; i < kExpiring; ++i) seed.push_back({"4", "OLD", "EXPIRING " + std::to_string(i)});
    testing::MakeStation(station_, seed);
  }

  // The workstations wait between attempts at a busy lock as real ones
  // do: without pauses, eight writers that retry at once keep a writer in
  // the lock's queue all the time, and readers (who stand back for it)
  // would never get in.
  int Broadcaster(int process) {
    sharing::SetBackOffPause({});
    keyfiles::KeyFilesInit();
    terminal::HeadlessPlatform screen;
    console::Console console(screen);
    console::StatusLine status(console, 19, 24, 60);
    Stations stations(console, platform::FileSystem::Posix(), sharing::SyncPolicy{});
    for (int n = 0; n < kPerBroadcaster; ++n) {
      screen.PushText("P" + std::to_string(process) + " N" + std::to_string(n));
      screen.PushKey(console::key::kEnter);
      screen.PushText("5");
      screen.PushKey(console::key::kEnter);
      // A busy channel leaves the keys unread: the broadcast is tried again.
      for (int attempt = 0; attempt < 200000 && screen.PendingBytes() != 0; ++attempt) {
        stations.ConnectAndBroadcast(console::PadRight(station_, 40), status, "P" + std::to_string(process));
        if (screen.PendingBytes() != 0) ::sched_yield();
      }
      if (screen.PendingBytes() != 0) return 1;
    }
    return 0;
  }

  int Loader() {
    sharing::SetBackOffPause({});
    keyfiles::KeyFilesInit();
    terminal::HeadlessPlatform screen;
    screen.SetTime(ExpiryDay());
    console::Console console(screen);
    console.RefreshDate();
    Stations stations(console, platform::FileSystem::Posix(), sharing::SyncPolicy{});
    for (int i = 0; i < kLoadsEach; ++i) {
      stations.SetUpStation(console::PadRight(station_, 40), "SPORT");
      ::sched_yield();
    }
    return 0;
  }

  std::string station_ = Path("SPORT.DAT");
};

TEST_F(ManyBroadcastersTest, EveryBroadcastArrivesOnceWhileLoadsDeleteExpiredItems) {
  std::vector<pid_t> pids;
  for (int p = 0; p < kBroadcasters; ++p) pids.push_back(msgnews::Spawn([this, p] { return Broadcaster(p); }));
  for (int l = 0; l < kLoaders; ++l) pids.push_back(msgnews::Spawn([this] { return Loader(); }));
  EXPECT_EQ(msgnews::WaitAll(pids, std::chrono::seconds(240)), std::vector<int>(kBroadcasters + kLoaders, 0));

  std::string problem;
  EXPECT_TRUE(keyfiles::CheckDataFile(station_, 64, &problem)) << problem;
  std::map<std::string, int> seen;
  int expiring = 0;
  for (const stores::NewsItem& item : testing::ReadStation(station_)) {
    const std::string text = console::TrimRight(item.NewsText);
    if (item.RemoveDay == "4") {
      ++expiring;
      continue;
    }
    EXPECT_EQ(item.RemoveDay, "5");
    EXPECT_EQ(console::TrimRight(item.NewsSender), text.substr(0, text.find(' ')));
    ++seen[text];
  }
  EXPECT_LT(expiring, kExpiring);  // the loads deleted some
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kBroadcasters * kPerBroadcaster));
  for (int p = 0; p < kBroadcasters; ++p) {
    for (int n = 0; n < kPerBroadcaster; ++n) {
      EXPECT_EQ(seen["P" + std::to_string(p) + " N" + std::to_string(n)], 1) << p << " " << n;
    }
  }

  // One more load on the expiry day removes the rest of the old items.
  EXPECT_EQ(Loader(), 0);
  int left = 0;
  for (const stores::NewsItem& item : testing::ReadStation(station_)) left += item.RemoveDay == "4" ? 1 : 0;
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(keyfiles::CheckDataFile(station_, 64, &problem)) << problem;
}

}  // namespace
}  // namespace news
