// What a delivery means for the windows: the sender's own store checked
// sooner, and the owner's reload of a store that the engine cannot open.
#include <unistd.h>

#include "messaging/message_window.h"
#include "messaging/send_dialog.h"
#include "platform/program_end.h"
#include "stores/message_store.h"
#include "stores/scramble.h"
#include "tests/support/msgnews_fixture.h"
#include "windows/stamp_poll.h"

namespace messaging {
namespace {

std::string Name16(const std::string& name) { return console::PadRight(name, 16); }

stores::StoredLines Lines(const std::string& first) {
  return {stores::PrepareLine(first), stores::PrepareLine(""), stores::PrepareLine(""), stores::PrepareLine("")};
}

class MessageStoreTest : public msgnews::MsgNewsTest {
 protected:
  MessageStoreTest() { msgnews::MakeStore(Path("B")); }

  windows::ListWindow sender_{console_, 32, 6, 47, 2, 3, false};
};

TEST_F(MessageStoreTest, DeliveryToAnotherBringsTheSendersOwnCheckForward) {
  sender_.PollPeriod = windows::kStandardPollPeriod;
  ASSERT_EQ(stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, dir_.Path(), stores::Recipient{Name16("BOB"), console::PadRight("B", 40)}, Name16("ALICE"),
                           Lines("hello bob"), "26.12.22 Tue", "10:00:00"),
            stores::DeliveryResult::kDelivered);
  NoteDelivery(sender_, stores::DeliveryResult::kDelivered, /*toSelf=*/false);
  EXPECT_EQ(sender_.PollCount, 55);  // the sender's own check brought forward
}

TEST_F(MessageStoreTest, SendingToOneselfChecksAtTheNextPoll) {
  sender_.PollPeriod = windows::kStandardPollPeriod;
  const auto result = stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, dir_.Path(), stores::Recipient{Name16("ALICE"), console::PadRight("B", 40)},
                                     Name16("ALICE"), Lines("me"), "26.12.22 Tue", "10:00:00");
  ASSERT_EQ(result, stores::DeliveryResult::kDelivered);
  NoteDelivery(sender_, result, /*toSelf=*/true);
  EXPECT_EQ(sender_.PollCount, sender_.PollPeriod);
}

// The owner's reload of a store damaged so that the engine ends the
// program reaches the store through its own directory handle, and the
// report names the store as it was opened, user directory and field
// joined. The reload runs in a process of its own: the report ends the
// program, which gives back the store's lock as the process ends.
TEST_F(MessageStoreTest, FatalReportNamesTheStoreByTheNameItWasOpenedBy) {
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
  msgnews::MakeStoreOfAnotherRecordLength("users/B");
  std::remove("VIRIDED.ERR");
  const pid_t child = msgnews::Spawn([&] {
    try {
      MessageWindow window(console_);
      window.UserDir = "users";
      window.MessageDir = "users/B";
      window.ReloadMessages();
    } catch (const platform::ProgramEnd&) {
      return keyfiles::StatusCode() == 1003 ? 7 : 8;
    }
    return 0;
  });
  EXPECT_EQ(msgnews::WaitAll({child}, std::chrono::seconds(20)), std::vector<int>{7});
  EXPECT_EQ(msgnews::ReportedFile(), "File: users/B/Message.dat");
  keyfiles::KeyFilesInit();
  ASSERT_EQ(::chdir(previous), 0);
}

}  // namespace
}  // namespace messaging
