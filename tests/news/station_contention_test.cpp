// Many workstations at once: readers that load a station as fast as they
// can never make a broadcast fail. The message stores' case:
// tests/messaging/change_contention_test.cpp.
#include <unistd.h>

#include "console/status_line.h"
#include "keyfiles/checker.h"
#include "news/stations.h"
#include "tests/news/news_fixture.h"
#include "tests/support/change_contention.h"
#include "tests/support/shared_files_check.h"

namespace sharing {
namespace {

using changeloop::kPerWriter;
using changeloop::kWriters;
using sharedcheck::CountOf;

// Readers keep loading one station while writers broadcast to it; the codes they return and the
// final contents of the file decide the result. The type adds nothing to its base but the suite's
// name.
class ChangeContentionTest : public changeloop::ContentionTest {};

TEST_F(ChangeContentionTest, StationLoadsNeverTurnAwayABroadcast) {
  const std::string station = "SPORT.DAT";
  ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);  // a station name has at most 40 characters
  news::testing::MakeStation(station, {{"9", "ANN", "FIRST"}});
  // Returns 2 when not one load succeeded, so that a reader shut out for the whole run does not
  // count as a success.
  const auto reader = [&] {
    long loads = 0;
    news::Stations stations(console_, platform::FileSystem::Posix(), sharing::SyncPolicy{});
    while (!Stopped()) {
      stations.SetUpStation(console::PadRight(station, 40), "Sport");
      if (!stations.Window().Associated) continue;  // busy: tried again
      ++loads;
    }
    return loads > 0 ? 0 : 2;
  };
  const auto writer = [&](int w) {
    int refused = 0;
    for (int i = 0; i < kPerWriter; ++i) {
      // A new screen for each broadcast keeps the unread keys of a refused one from reaching the
      // next dialog.
      terminal::HeadlessPlatform platform;
      console::Console screen(platform);
      console::StatusLine status(screen, 19, 24, 60);
      news::Stations stations(screen, platform::FileSystem::Posix(), sharing::SyncPolicy{});
      platform.PushText("B" + std::to_string(w) + "N" + std::to_string(i));
      platform.PushKey(console::key::kEnter);
      // The first Enter ends the text; this one accepts the day field as it stands.
      platform.PushKey(console::key::kEnter);
      stations.ConnectAndBroadcast(console::PadRight(station, 40), status, "CARL");
      if (platform.PendingBytes() != 0) ++refused;  // the dialog never ran
    }
    return refused;
  };
  const std::vector<int> codes = RunWithReaders(reader, writer);
  for (int code : codes) EXPECT_EQ(code, 0) << "broadcasts refused";
  std::string problem;
  EXPECT_TRUE(keyfiles::CheckDataFile(station, stores::kStationRecLen, &problem)) << problem;
  const auto texts = sharedcheck::StationTexts(station);
  // The extra one is the seed item FIRST.
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(kWriters * kPerWriter + 1));
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kPerWriter; ++i) {
      // The N keeps the numbers apart: writer 1, item 11 gives B1N11, while writer 11, item 1
      // gives B11N1. The capitals matter too, as the dialog stores its text in upper case.
      const std::string text = "B" + std::to_string(w) + "N" + std::to_string(i);
      ASSERT_EQ(CountOf(texts, text), 1) << text;
    }
  }
}

}  // namespace
}  // namespace sharing
