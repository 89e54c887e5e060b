// Every change of a shared file is all or nothing: for N = 1, 2, ... until
// the change completes, the N-th file call of a delivery, an owner's
// delete, a broadcast and a removal of expired news fails (with the disk
// read error, the disk write error, or a full disk: a write that transfers
// nothing), and, in a child process, the N-th write kills the program.
// After each N the next holder of the lock finds whole files (the checker
// and the cross-check of records and keys), every message and item written
// before, the interrupted one whole or absent, and a next change succeeds.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "sharing/sync_setting.h"
#include "messaging/message_window.h"
#include "stores/scramble.h"
#include "news/stations.h"
#include "platform/stamp_file.h"
#include "sharing/rollback_journal.h"
#include "tests/news/news_fixture.h"
#include "tests/support/keyfiles_fault_file_system.h"
#include "tests/support/shared_files_check.h"

namespace sharing {
namespace {

using keyfiles_test::FaultFileSystem;
using sharedcheck::CountOf;

constexpr platform::DosCode kFullDisk = 0;  // a write that transfers nothing
constexpr int kCallLimit = 400;             // far more calls than any change makes

// One kind of change on its files: how they are made, the change itself
// (true when it reported success), and the checks after it.
struct Scenario {
  std::function<void(const std::string& root)> prepare;
  std::function<bool(const std::string& root)> change;
  // After the next holder's recovery; `reported` is the change's success.
  std::function<void(const std::string& root, bool reported, const std::string& where)> check;
};

class ChangeFaultLoopTest : public msgnews::MsgNewsTest {
 protected:
  ChangeFaultLoopTest() {
    // The fatal report goes into the current directory: the test's own.
    char* cwd = ::getcwd(nullptr, 0);
    oldCwd_ = cwd == nullptr ? "." : cwd;
    std::free(cwd);
    if (::chdir(dir_.Path().c_str()) != 0) ADD_FAILURE() << "chdir";
  }
  ~ChangeFaultLoopTest() override {
    if (::chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    ::unsetenv("DESKHALL_SYNC");
    sharing::UseSyncPolicy(sharing::SyncPolicy{});
  }

  // A fresh network directory for one run, named from the current
  // directory (a station's name has at most 40 characters).
  std::string FreshRoot(int run) {
    const std::string root = "run" + std::to_string(run);
    msgnews::MakeDir(root);
    return root;
  }

  bool Deliver(const std::string& root, const std::string& text, const std::string& time = "10:00:00") {
    return messaging::DeliverMessage(root, messaging::Recipient{console::PadRight("BOB", 16), "B"},
                                     console::PadRight("ALICE", 16),
                                     {messaging::PrepareLine(text), messaging::PrepareLine(""),
                                      messaging::PrepareLine(""), messaging::PrepareLine("")},
                                     "26.12.22 Tue", time) == messaging::DeliveryResult::kDelivered;
  }

  // A store of six messages, two of them deleted: the next delivery reuses
  // a free record (the case whose free chain broke before).
  void PrepareStore(const std::string& root) {
    msgnews::MakeStore(root + "/B");
    for (int i = 1; i <= 6; ++i) ASSERT_TRUE(Deliver(root, "OLD" + std::to_string(i), "10:00:0" + std::to_string(i)));
    for (const char* gone : {"OLD2", "OLD5"}) {
      messaging::MessageWindow window(console_);
      window.UserDir = root;
      window.MessageDir = root + "/B";
      ASSERT_EQ(window.ReloadMessages(), messaging::MessageWindow::ReloadResult::kLoaded);
      window.GoFirst();
      while (window.Current != nullptr && console::TrimRight(window.Text.substr(0, 40)) != gone) window.GoNext();
      ASSERT_TRUE(window.DeleteCurrentMessage());
    }
  }

  void CheckStore(const std::string& root, const std::vector<std::string>& kept, const std::string& where) {
    const std::string store = root + "/B";
    EXPECT_EQ(sharedcheck::StoreProblem(store), "") << where;
    EXPECT_FALSE(msgnews::Exists(store + "/Message.JNL")) << where;
    const auto texts = sharedcheck::ListedTexts(store);
    for (const auto& text : kept) EXPECT_EQ(CountOf(texts, text), 1) << where << ": " << text;
    // The next delivery succeeds and is listed.
    EXPECT_TRUE(Deliver(root, "NEXT", "11:00:00")) << where;
    EXPECT_EQ(CountOf(sharedcheck::ListedTexts(store), "NEXT"), 1) << where;
    EXPECT_EQ(sharedcheck::StoreProblem(store), "") << where << " (after the next delivery)";
  }

  Scenario Delivery() {
    return Scenario{
        [this](const std::string& root) { PrepareStore(root); },
        [this](const std::string& root) { return Deliver(root, "NEW", "10:30:00"); },
        [this](const std::string& root, bool reported, const std::string& where) {
          const auto texts = sharedcheck::ListedTexts(root + "/B");
          EXPECT_LE(CountOf(texts, "NEW"), 1) << where;
          if (reported) {
            EXPECT_EQ(CountOf(texts, "NEW"), 1) << where << ": reported delivered";
          }
          CheckStore(root, {"OLD1", "OLD3", "OLD4", "OLD6"}, where);
        }};
  }

  Scenario OwnersDelete() {
    return Scenario{
        [this](const std::string& root) { PrepareStore(root); },
        [this](const std::string& root) {
          messaging::MessageWindow window(console_);
          window.UserDir = root;
          window.MessageDir = root + "/B";
          if (window.ReloadMessages() != messaging::MessageWindow::ReloadResult::kLoaded) return false;
          window.GoFirst();  // the newest: OLD6
          return window.DeleteCurrentMessage();
        },
        [this](const std::string& root, bool reported, const std::string& where) {
          const auto texts = sharedcheck::ListedTexts(root + "/B");
          EXPECT_LE(CountOf(texts, "OLD6"), 1) << where;
          if (reported) {
            EXPECT_EQ(CountOf(texts, "OLD6"), 0) << where << ": reported deleted";
          }
          CheckStore(root, {"OLD1", "OLD3", "OLD4"}, where);
        }};
  }

  // A station of four items, the second one deleted.
  void PrepareStation(const std::string& root, const std::string& removeDay) {
    const std::string station = root + "/SPORT.DAT";
    news::testing::MakeStation(station, {{"9", "ANN", "ONE"}, {removeDay, "ANN", "TWO"}, {"9", "ANN", "THREE"},
                                         {removeDay, "ANN", "FOUR"}});
    keyfiles::DataFile file;
    keyfiles::OpenFile(file, station, news::kStationRecLen);
    keyfiles::DeleteRec(file, 2);
    keyfiles::CloseFile(file);
    // A stamp from another day of the month than the desk's today (the
    // 24th): items of today's weekday expire.
    ASSERT_EQ(platform::ReplaceStampFile(root + "/SPORT.FLG"), platform::dos::kOk);
    struct timespec times[2] = {{1577880000, 0}, {1577880000, 0}};  // 2020-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/SPORT.FLG").c_str(), times, 0), 0);
  }

  bool Broadcast(const std::string& root, const std::string& text) {
    terminal::HeadlessPlatform platform;
    platform.SetTime(platform_.Now());
    console::Console screen(platform);
    console::StatusLine status(screen, 19, 24, 60);
    news::Stations stations(screen);
    platform.PushText(text);
    platform.PushKey(console::key::kEnter);
    platform.PushKey(console::key::kEnter);
    stations.ConnectAndBroadcast(console::PadRight(root + "/SPORT.DAT", 40), status, "CARL");
    return platform.PendingBytes() == 0;
  }

  void CheckStation(const std::string& root, const std::vector<std::string>& kept, const std::string& where) {
    const std::string station = root + "/SPORT.DAT";
    std::string problem;
    EXPECT_TRUE(keyfiles::CheckDataFile(station, news::kStationRecLen, &problem)) << where << ": " << problem;
    EXPECT_FALSE(msgnews::Exists(root + "/SPORT.JNL")) << where;
    const auto texts = sharedcheck::StationTexts(station);
    for (const auto& text : kept) EXPECT_EQ(CountOf(texts, text), 1) << where << ": " << text;
    EXPECT_TRUE(Broadcast(root, "NEXT")) << where;
    EXPECT_EQ(CountOf(sharedcheck::StationTexts(station), "NEXT"), 1) << where;
    EXPECT_TRUE(keyfiles::CheckDataFile(station, news::kStationRecLen, &problem)) << where << ": " << problem;
  }

  Scenario BroadcastScenario() {
    return Scenario{
        [this](const std::string& root) { PrepareStation(root, "9"); },
        [this](const std::string& root) {
          Broadcast(root, "FLASH");
          return CountOf(sharedcheck::StationTexts(root + "/SPORT.DAT"), "FLASH") == 1;
        },
        [this](const std::string& root, bool, const std::string& where) {
          EXPECT_LE(CountOf(sharedcheck::StationTexts(root + "/SPORT.DAT"), "FLASH"), 1) << where;
          CheckStation(root, {"ONE", "THREE", "FOUR"}, where);
        }};
  }

  Scenario ExpiredRemoval() {
    return Scenario{
        [this](const std::string& root) { PrepareStation(root, "4"); },
        [this](const std::string& root) {
          news::Stations stations(console_);
          stations.SetUpStation(console::PadRight(root + "/SPORT.DAT", 40), "Sport");
          return stations.Window().Count == 2;
        },
        [this](const std::string& root, bool reported, const std::string& where) {
          const auto texts = sharedcheck::StationTexts(root + "/SPORT.DAT");
          if (reported) {
            EXPECT_EQ(CountOf(texts, "FOUR"), 0) << where;
          }
          CheckStation(root, {"ONE", "THREE"}, where);
        }};
  }

  void SetUpDesk() {
    // Thursday the 24th: the items of weekday 4 expire.
    platform::LocalTime now = platform_.Now();
    now.day = 24;
    now.weekday = 4;
    platform_.SetTime(now);
    console_.RefreshDate();
  }

  // (a) the N-th file call fails with `code`.
  void RunFaultLoop(const std::string& name, const Scenario& scenario, platform::DosCode code) {
    int run = 0;
    for (int n = 1; n <= kCallLimit; ++n) {
      const std::string where = name + ", code " + std::to_string(code) + ", call " + std::to_string(n);
      const std::string root = FreshRoot(++run);
      scenario.prepare(root);
      FaultFileSystem faults(platform::FileSystem::Posix());
      faults.Arm(FaultFileSystem::Call::kAny, n, code);
      keyfiles::UseFileSystem(faults);
      bool reported = false;
      bool ended = false;
      try {
        reported = scenario.change(root);
      } catch (const platform::ProgramEnd&) {
        ended = true;
      }
      const bool tripped = faults.Tripped();
      keyfiles::UseFileSystem(platform::FileSystem::Posix());
      keyfiles::KeyFilesInit();
      sharedcheck::AsNextHolder(root + "/B/Message.dat");
      sharedcheck::AsNextHolder(root + "/SPORT.DAT");
      scenario.check(root, reported && !ended, where);
      if (ended) {
        // The user is told: the report names the failure.
        const auto report = sharedcheck::ReadBytes("VIRIDED.ERR");
        EXPECT_NE(std::string(report.begin(), report.end()).find("Error "), std::string::npos) << where;
        ::unlink("VIRIDED.ERR");
      }
      if (HasFailure()) return;
      if (!tripped) return;  // the change ran to its end before the N-th call
    }
    ADD_FAILURE() << name << ": never completed";
  }

  // (b) the N-th write kills the program.
  void RunKillLoop(const std::string& name, const Scenario& scenario) {
    int run = 1000;
    for (int n = 1; n <= kCallLimit; ++n) {
      const std::string where = name + ", killed at write " + std::to_string(n);
      const std::string root = FreshRoot(++run);
      scenario.prepare(root);
      const pid_t child = msgnews::Spawn([&] {
        FaultFileSystem faults(platform::FileSystem::Posix());
        faults.OnWrite([n](int count) {
          if (count == n) ::raise(SIGKILL);
        });
        keyfiles::UseFileSystem(faults);
        const bool reported = scenario.change(root);
        keyfiles::UseFileSystem(platform::FileSystem::Posix());
        return reported ? 0 : 1;
      });
      const std::vector<int> codes = msgnews::WaitAll({child}, std::chrono::seconds(30));
      const bool killed = codes[0] == -1;
      sharedcheck::AsNextHolder(root + "/B/Message.dat");
      sharedcheck::AsNextHolder(root + "/SPORT.DAT");
      scenario.check(root, codes[0] == 0, where);
      if (HasFailure()) return;
      if (!killed) return;
    }
    ADD_FAILURE() << name << ": never completed";
  }

  void RunAll(const std::string& name, const Scenario& scenario) {
    for (const platform::DosCode code : {platform::dos::kDiskReadError, platform::dos::kDiskWriteError, kFullDisk}) {
      RunFaultLoop(name, scenario, code);
    }
    RunKillLoop(name, scenario);
  }

  std::string oldCwd_;
};

TEST_F(ChangeFaultLoopTest, DeliveryIsAllOrNothing) { RunAll("delivery", Delivery()); }

TEST_F(ChangeFaultLoopTest, DeliveryWithSyncsIsAllOrNothing) {
  ::setenv("DESKHALL_SYNC", "1", 1);
  sharing::UseSyncPolicy(sharing::SyncPolicy{false, true});
  RunAll("delivery with syncs", Delivery());
}

TEST_F(ChangeFaultLoopTest, OwnersDeleteIsAllOrNothing) { RunAll("delete", OwnersDelete()); }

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
