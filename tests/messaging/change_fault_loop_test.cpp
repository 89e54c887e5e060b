// Every change of a message store is all or nothing: under the loops of
// tests/support/change_fault_loop.h (the N-th file call fails, or the N-th
// write kills the program) a delivery and an owner's delete leave whole
// files to the next holder of the lock (the checker and the cross-check of
// records and keys), every message written before, the interrupted one
// whole or absent, and a next delivery succeeds. The stations' changes:
// tests/news/station_fault_loop_test.cpp.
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
#include "tests/support/change_fault_loop.h"
#include "tests/support/shared_files_check.h"

namespace sharing {
namespace {

using changeloop::Scenario;
using sharedcheck::CountOf;

class ChangeFaultLoopTest : public changeloop::ChangeFaultLoop {
 protected:
  bool Deliver(const std::string& root, const std::string& text, const std::string& time = "10:00:00",
               platform::FileSystem& files = platform::FileSystem::Posix()) {
    return stores::DeliverMessage(
               files, Sync(), root, stores::Recipient{console::PadRight("BOB", 16), "B"},
               console::PadRight("ALICE", 16),
               {stores::PrepareLine(text), stores::PrepareLine(""), stores::PrepareLine(""), stores::PrepareLine("")},
               "26.12.22 Tue", time) == stores::DeliveryResult::kDelivered;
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
    EXPECT_FALSE(msgnews::JournalInFlight(store + "/Message.JNL")) << where;
    const auto texts = sharedcheck::ListedTexts(store);
    for (const auto& text : kept) EXPECT_EQ(CountOf(texts, text), 1) << where << ": " << text;
    // The next delivery succeeds and is listed.
    EXPECT_TRUE(Deliver(root, "NEXT", "11:00:00")) << where;
    EXPECT_EQ(CountOf(sharedcheck::ListedTexts(store), "NEXT"), 1) << where;
    EXPECT_EQ(sharedcheck::StoreProblem(store), "") << where << " (after the next delivery)";
  }

  Scenario Delivery() {
    return Scenario{[this](const std::string& root) { PrepareStore(root); },
                    [this](platform::FileSystem& files, const std::string& root) {
                      return Deliver(root, "NEW", "10:30:00", files);
                    },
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
    return Scenario{[this](const std::string& root) { PrepareStore(root); },
                    [this](platform::FileSystem& files, const std::string& root) {
                      messaging::MessageWindow window(console_);
                      window.UserDir = root;
                      window.MessageDir = root + "/B";
                      window.Files = &files;
                      window.Sync = Sync();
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

};

TEST_F(ChangeFaultLoopTest, DeliveryIsAllOrNothing) { RunAll("delivery", Delivery()); }

TEST_F(ChangeFaultLoopTest, DeliveryWithSyncsIsAllOrNothing) {
  ::setenv("DESKHALL_SYNC", "1", 1);
  UseSyncPolicy(sharing::SyncPolicy{false, true});
  RunAll("delivery with syncs", Delivery());
}

TEST_F(ChangeFaultLoopTest, OwnersDeleteIsAllOrNothing) { RunAll("delete", OwnersDelete()); }

}  // namespace
}  // namespace sharing
