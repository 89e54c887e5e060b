// Every change of a station is all or nothing: a broadcast and a removal
// of expired news under the loops of tests/support/change_fault_loop.h.
// After each N the station is whole, every item written before is there,
// the interrupted one whole or absent, and a next broadcast succeeds.
#include <fcntl.h>
#include <sys/stat.h>

#include "console/status_line.h"
#include "news/stations.h"
#include "platform/stamp_file.h"
#include "tests/news/news_fixture.h"
#include "tests/support/change_fault_loop.h"
#include "tests/support/shared_files_check.h"

namespace sharing {
namespace {

using changeloop::Scenario;
using sharedcheck::CountOf;

// A scenario is three functions: one builds the station under a root, one makes the change through
// the file system it is handed and returns whether the station shows it, and one checks what is
// left. The check's own broadcast goes through the plain file system.
class ChangeFaultLoopTest : public changeloop::ChangeFaultLoop {
 protected:
  // A station of four items, the second one deleted.
  void PrepareStation(const std::string& root, const std::string& removeDay) {
    const std::string station = root + "/SPORT.DAT";
    // With removeDay "4" the item FOUR expires on the desk's Thursday; with "9", which is no
    // weekday, nothing does.
    news::testing::MakeStation(station, {{"9", "ANN", "ONE"}, {removeDay, "ANN", "TWO"}, {"9", "ANN", "THREE"},
                                         {removeDay, "ANN", "FOUR"}});
    keyfiles::DataFile file;
    keyfiles::OpenFile(file, station, stores::kStationRecLen);
    // Record numbers start at 1, so this frees TWO and leaves ONE, THREE and FOUR live. The change
    // then meets a station that already has a free record.
    keyfiles::DeleteRec(file, 2);
    keyfiles::CloseFile(file);
    // A stamp from another day of the month than the desk's today (the
    // 24th): items of today's weekday expire.
    ASSERT_EQ(platform::ReplaceStampFile(root + "/SPORT.FLG"), platform::dos::kOk);
    // This is noon UTC, so the stamp's local day of the month is 1 or 2 in any time zone and
    // cannot equal 24. A stamp left at the current time would keep the expired items whenever the
    // test ran on a 24th.
    struct timespec times[2] = {{1577880000, 0}, {1577880000, 0}};  // 2020-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/SPORT.FLG").c_str(), times, 0), 0);
  }

  bool Broadcast(const std::string& root, const std::string& text,
                 platform::FileSystem& files = platform::FileSystem::Posix()) {
    terminal::HeadlessPlatform platform;
    platform.SetTime(platform_.Now());
    console::Console screen(platform);
    console::StatusLine status(screen, 19, 24, 60);
    news::Stations stations(screen, files, Sync());
    platform.PushText(text);
    platform.PushKey(console::key::kEnter);
    platform.PushKey(console::key::kEnter);
    stations.ConnectAndBroadcast(console::PadRight(root + "/SPORT.DAT", 40), status, "CARL");
    // True means that the dialog took the keys, not that the item reached the file; the callers
    // count the text in the station for that.
    return platform.PendingBytes() == 0;
  }

  void CheckStation(const std::string& root, const std::vector<std::string>& kept, const std::string& where) {
    const std::string station = root + "/SPORT.DAT";
    std::string problem;
    // Checked before the broadcast below, which writes to the station and could hide what the
    // interrupted change left.
    EXPECT_TRUE(keyfiles::CheckDataFile(station, stores::kStationRecLen, &problem)) << where << ": " << problem;
    EXPECT_FALSE(msgnews::JournalInFlight(root + "/SPORT.JNL")) << where;
    const auto texts = sharedcheck::StationTexts(station);
    for (const auto& text : kept) EXPECT_EQ(CountOf(texts, text), 1) << where << ": " << text;
    EXPECT_TRUE(Broadcast(root, "NEXT")) << where;
    EXPECT_EQ(CountOf(sharedcheck::StationTexts(station), "NEXT"), 1) << where;
    EXPECT_TRUE(keyfiles::CheckDataFile(station, stores::kStationRecLen, &problem)) << where << ": " << problem;
  }

  Scenario BroadcastScenario() {
    return Scenario{[this](const std::string& root) { PrepareStation(root, "9"); },
                    [this](platform::FileSystem& files, const std::string& root) {
                      Broadcast(root, "FLASH", files);
                      return CountOf(sharedcheck::StationTexts(root + "/SPORT.DAT"), "FLASH") == 1;
                    },
                    [this](const std::string& root, bool, const std::string& where) {
                      // An interrupted broadcast may leave 0 or 1 copies; 2 would mean that it was
                      // applied twice.
                      EXPECT_LE(CountOf(sharedcheck::StationTexts(root + "/SPORT.DAT"), "FLASH"), 1) << where;
                      CheckStation(root, {"ONE", "THREE", "FOUR"}, where);
                    }};
  }

  Scenario ExpiredRemoval() {
    return Scenario{[this](const std::string& root) { PrepareStation(root, "4"); },
                    [this](platform::FileSystem& files, const std::string& root) {
                      news::Stations stations(console_, files, Sync());
                      stations.SetUpStation(console::PadRight(root + "/SPORT.DAT", 40), "Sport");
                      // Three items are live before the load, and removing FOUR leaves ONE and
                      // THREE. A load that still shows FOUR counts 3 and gives false.
                      return stations.Window().Count == 2;
                    },
                    [this](const std::string& root, bool reported, const std::string& where) {
                      const auto texts = sharedcheck::StationTexts(root + "/SPORT.DAT");
                      // Without a reported removal FOUR may be there or gone, so it is not in the
                      // kept list below either.
                      if (reported) {
                        EXPECT_EQ(CountOf(texts, "FOUR"), 0) << where;
                      }
                      CheckStation(root, {"ONE", "THREE"}, where);
                    }};
  }

  // Must run before RunAll: the expiry of the prepared items depends on this date, and Broadcast
  // copies it from platform_ to its own screen.
  void SetUpDesk() {
    // Thursday the 24th: the items of weekday 4 expire.
    platform::LocalTime now = platform_.Now();
    now.day = 24;
    now.weekday = 4;
    platform_.SetTime(now);
    console_.RefreshDate();
  }

};

TEST_F(ChangeFaultLoopTest, BroadcastIsAllOrNothing) {
  SetUpDesk();
  RunAll("broadcast", BroadcastScenario());
}

TEST_F(ChangeFaultLoopTest, ExpiredNewsRemovalIsAllOrNothing) {
  SetUpDesk();
  RunAll("expired news", ExpiredRemoval());
}

}  // namespace
}  // namespace sharing
