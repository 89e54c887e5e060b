// A symbolic link planted at the name of a shared file is never written
// through: the message store's files, a station file, the user list and the
// fatal error report. Each case plants a link to a file outside the network
// and checks that no byte outside changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "keyfiles/data_file.h"
#include "stores/message_store.h"
#include "stores/message_store_files.h"
#include "stores/scramble.h"
#include "news/stations.h"
#include "terminal/headless_platform.h"
#include "platform/program_end.h"
#include "tests/support/msgnews_fixture.h"
#include "tests/tools/tools_fixture.h"
#include "tools/user_list_maker.h"
#include "windows/list_window.h"

namespace {

using tools_test::ReadAll;

class PlantedLinks : public tools_test::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    std::ofstream(victim_) << "keep";
  }

  // `name` (in the network directory) becomes a link to the outside file.
  void Plant(const std::string& name) {
    std::filesystem::remove(name);
    ASSERT_EQ(::symlink(victim_.c_str(), name.c_str()), 0) << name;
  }

  void ExpectOutsideUnchanged() {
    EXPECT_EQ(ReadAll(victim_), "keep");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(outside_.Path())) ++entries;
    EXPECT_EQ(entries, 1);
  }

  static bool IsLink(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  stores::DeliveryResult Deliver() {
    const stores::StoredLines lines{stores::PrepareLine("HELLO"), stores::PrepareLine(""),
                                       stores::PrepareLine(""), stores::PrepareLine("")};
    return stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, dir_.Path(), stores::Recipient{console::PadRight("BOB", 16),
                                                                        console::PadRight("B", 40)},
                                     console::PadRight("ALICE", 16), lines, "26.12.22 Tue", "10:00:00");
  }

  testsupport::TempDir outside_;
  std::string victim_ = outside_.File("victim");
  terminal::HeadlessPlatform platform_;
  console::Console console_{platform_};
  windows::ListWindow sender_{console_, 32, 6, 47, 2, 3, false};
};

TEST_F(PlantedLinks, StoreFilesThatAreLinksCountAsMissing) {
  struct Case {
    const char* file;
    stores::DeliveryResult result;
  };
  const Case cases[] = {{"B/Message.dat", stores::DeliveryResult::kStoreMissing},
                        {"B/Message.nx1", stores::DeliveryResult::kIndexMissing}};
  for (const Case& c : cases) {
    std::filesystem::remove_all("B");
    msgnews::MakeStore("B");
    Plant(c.file);
    EXPECT_EQ(Deliver(), c.result) << c.file;
    EXPECT_TRUE(IsLink(c.file)) << c.file;
    ExpectOutsideUnchanged();
  }
  // The owner's open of the store refuses the link as well.
  keyfiles::DataFile data;
  keyfiles::IndexFile index;
  EXPECT_FALSE(stores::OpenStore("B", data, index));
}

TEST_F(PlantedLinks, AStationThatIsALinkIsABadStation) {
  Plant("SPORT.DAT");
  news::Stations stations(console_, platform::FileSystem::Posix(), sharing::SyncPolicy{});
  stations.SetUpStation(console::PadRight("SPORT.DAT", 40), "Sport");
  EXPECT_EQ(stations.Window().TickerLine(), "Bad Station!");
  keyfiles::DataFile station;
  keyfiles::OpenFile(station, "SPORT.DAT", 64);
  EXPECT_FALSE(keyfiles::CallOK());
  EXPECT_FALSE(msgnews::Exists("SPORT.lck"));
  ExpectOutsideUnchanged();
}

TEST_F(PlantedLinks, TheUserListIsNotWrittenThroughALink) {
  for (const char* file : {"User.dat", "User.nx1"}) {
    std::filesystem::remove("User.dat");
    std::filesystem::remove("User.nx1");
    Plant(file);
    tools_test::ListAnswers answers({"ann"});
    try {
      (void)tools::MakeUserList(answers, /*syncs=*/false);
    } catch (const platform::ProgramEnd&) {
      // the refused create may end the program through the error report
    }
    EXPECT_TRUE(IsLink(file)) << file;
    ExpectOutsideUnchanged();
  }
}

TEST_F(PlantedLinks, TheErrorReportIsWrittenOnAFileOfItsOwn) {
  msgnews::MakeStore("B");
  Plant("VIRIDED.ERR");
  keyfiles::DataFile data;
  // A record length the file was not made with is fatal.
  EXPECT_THROW(keyfiles::OpenFile(data, "B/Message.dat", 100), platform::ProgramEnd);
  EXPECT_FALSE(IsLink("VIRIDED.ERR"));
  EXPECT_NE(ReadAll("VIRIDED.ERR").find("Error 1003"), std::string::npos);
  ExpectOutsideUnchanged();
}

}  // namespace
