// Many workstations at once on one directory: eight processes deliver into
// one store at the same time; every delivery reported done is there and the
// files stay consistent, while the owner's desk keeps listing it. A writer killed while it holds the lock leaves it
// free.
#include <sched.h>
#include <unistd.h>

#include <set>

#include "keyfiles/checker.h"
#include "stores/message_store.h"
#include "stores/message_store_files.h"
#include "messaging/message_window.h"
#include "stores/scramble.h"
#include "sharing/shared_lock.h"
#include "tests/support/lock_probe.h"
#include "tests/support/msgnews_fixture.h"

namespace messaging {
namespace {

constexpr int kProcesses = 8;
constexpr int kPerProcess = 200;
constexpr int kOwnerReloads = 300;

class ManyWorkstationsTest : public msgnews::MsgNewsTest {
 protected:
  ManyWorkstationsTest() { msgnews::MakeStore(Path("B")); }

  // One workstation: delivers its messages, trying a busy store again (the
  // shell itself skips it; the test wants to see all of them arrive).
  // Exit code 0 when every delivery was reported done.
  int Workstation(int process) {
    keyfiles::KeyFilesInit();
    windows::ListWindow sender(console_, 32, 6, 47, 2, 3, false);
    for (int n = 0; n < kPerProcess; ++n) {
      const stores::StoredLines lines{stores::PrepareLine("P" + std::to_string(process) + " N" + std::to_string(n)), stores::PrepareLine(""),
                              stores::PrepareLine(""), stores::PrepareLine("")};
      // The same time in every process: many equal keys.
      char time[16];
      std::snprintf(time, sizeof time, "10:%02d:%02d", n / 60, n % 60);
      stores::DeliveryResult result = stores::DeliveryResult::kLockBusy;
      for (int attempt = 0; attempt < 200000 && result == stores::DeliveryResult::kLockBusy; ++attempt) {
        result = stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, dir_.Path(), stores::Recipient{console::PadRight("BOB", 16), "B"},
                                console::PadRight("P" + std::to_string(process), 16), lines, "26.12.22 Tue", time);
        if (result == stores::DeliveryResult::kLockBusy) ::sched_yield();
      }
      if (result != stores::DeliveryResult::kDelivered) return 1;
    }
    return 0;
  }

  // The owner's desk reloading its list meanwhile: every listing it gets is
  // whole (as many messages as the store says, none twice) and never
  // shrinks. Exit code 0 when so.
  int Owner() {
    keyfiles::KeyFilesInit();
    MessageWindow window(console_);
    window.UserDir = dir_.Path();
    window.MessageDir = dir_.Path() + "/B";
    int previous = 0;
    for (int i = 0; i < kOwnerReloads; ++i) {
      const MessageWindow::ReloadResult result = window.ReloadMessages();
      if (result == MessageWindow::ReloadResult::kNoStore) return 1;
      if (result == MessageWindow::ReloadResult::kLockBusy) {
        ::sched_yield();
        continue;
      }
      if (window.Count < previous) return 2;
      previous = window.Count;
      std::set<std::string> texts;
      window.GoFirst();
      for (int n = 0; n < window.Count; ++n, window.GoNext()) texts.insert(window.Text);
      if (static_cast<int>(texts.size()) != window.Count) return 3;
    }
    return 0;
  }
};

TEST_F(ManyWorkstationsTest, EightProcessesDeliver200EachIntoOneStore) {
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcesses; ++p) pids.push_back(msgnews::Spawn([this, p] { return Workstation(p); }));
  pids.push_back(msgnews::Spawn([this] { return Owner(); }));
  const std::vector<int> codes = msgnews::WaitAll(pids, std::chrono::seconds(240));
  EXPECT_EQ(codes, std::vector<int>(kProcesses + 1, 0));

  std::string problem;
  EXPECT_TRUE(keyfiles::CheckDataFile(Path("B/Message.dat"), 224, &problem)) << problem;
  EXPECT_TRUE(keyfiles::CheckIndex(Path("B/Message.nx1"), 16, true, &problem)) << problem;

  keyfiles::DataFile data;
  keyfiles::IndexFile index;
  ASSERT_TRUE(stores::OpenStore(Path("B"), data, index));
  EXPECT_EQ(keyfiles::UsedRecCount(data), kProcesses * kPerProcess);
  std::set<std::string> seen;
  std::string previousKey = "\xFF";
  keyfiles::DataRef previousRef = 0x7FFFFFFF;
  stores::ListMessages(data, index, [&](const stores::MessageEntry& entry) {
    const std::string text = console::TrimRight(entry.Text);
    EXPECT_TRUE(seen.insert(text).second) << "twice: " << text;
    EXPECT_EQ(console::TrimRight(entry.Sender), text.substr(0, text.find(' ')));
    // Newest first; equal keys by descending record number.
    const std::string key = stores::MessageKey(entry.Date, entry.Time);
    EXPECT_TRUE(key < previousKey || (key == previousKey && entry.RecNo < previousRef)) << key;
    previousKey = key;
    previousRef = entry.RecNo;
  });
  stores::CloseStore(data, index);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProcesses * kPerProcess));
  for (int p = 0; p < kProcesses; ++p) {
    for (int n = 0; n < kPerProcess; ++n) {
      EXPECT_EQ(seen.count("P" + std::to_string(p) + " N" + std::to_string(n)), 1u) << p << " " << n;
    }
  }
}

TEST_F(ManyWorkstationsTest, WriterKilledInTheMiddleLeavesTheLockFree) {
  // A writer that delivers without end is killed at some moment of its work.
  const pid_t writer = msgnews::Spawn([this] {
    keyfiles::KeyFilesInit();
    windows::ListWindow sender(console_, 32, 6, 47, 2, 3, false);
    for (int n = 0;; ++n) {
      stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, dir_.Path(), stores::Recipient{"BOB", "B"}, "KILLED", {stores::PrepareLine("x"), stores::PrepareLine(""), stores::PrepareLine(""),
                                                                      stores::PrepareLine("")},
                     "26.12.22 Tue", "10:00:00");
    }
    return 0;
  });
  // Let it work until its deliveries show.
  for (int i = 0; i < 2000 && msgnews::FileSize(Path("B/Message.dat")) < 224 * 20; ++i) ::usleep(1000);
  ::kill(writer, SIGKILL);
  EXPECT_EQ(msgnews::WaitAll({writer}, std::chrono::seconds(20)), std::vector<int>{-1});
  EXPECT_NE(testsupport::TakeLock(Path("B/Message.dat"), 1), nullptr);
}

}  // namespace
}  // namespace messaging
