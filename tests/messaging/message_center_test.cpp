// The message center in the shell: the recipient list from the user list,
// the send dialog driven by keys, the poll with bell and reload, and a
// reload that waits for a busy lock.
#include "messaging/message_center.h"
#include "stores/user_list.h"

#include <unistd.h>

#include "keyfiles/data_file.h"
#include "keyfiles/index_file.h"
#include "sharing/change_stamp.h"
#include "stores/message_store.h"
#include "stores/scramble.h"
#include "sharing/shared_lock.h"
#include "platform/bytes.h"
#include "windows/stamp_poll.h"
#include "tests/support/msgnews_fixture.h"

namespace messaging {
namespace {

using console::key::kDown;
using console::key::kEnter;
using console::key::kEsc;
using console::key::kSpace;

class MessageCenterTest : public msgnews::MsgNewsTest {
 protected:
  MessageCenterTest() {
    MakeUserList({{"CARL", "C"}, {"ALICE", "A"}, {"BOB", "B"}});
    msgnews::MakeStore(Path("A"));
    msgnews::MakeStore(Path("B"));
    msgnews::MakeStore(Path("C"));
    stores::UserList users;
    EXPECT_TRUE(stores::ReadUserList(dir_.Path(), {stores::ReadNames::kYes}, &users));
    center_.BuildRecipientList(users);
  }

  void StartAs(const std::string& name, const std::string& field) {
    center_.BuildMessageCenter(*network_, console::PadRight(field, 40), console::PadRight(name, 16));
    center_.DrawDesk();
  }

  int StoreCount(const std::string& dir) {
    keyfiles::DataFile data;
    keyfiles::OpenFile(data, Path(dir + "/Message.dat"), 224);
    const int count = keyfiles::UsedRecCount(data);
    keyfiles::CloseFile(data);
    return count;
  }

  // Passes of the main loop's poll until the bell rings, at most `limit`.
  int PollUntilBell(int limit) {
    const int bells = platform_.Bells();
    for (int pass = 1; pass <= limit; ++pass) {
      platform_.AdvanceMs(windows::kPollTickMs);  // a pass of 10 ms
      center_.Poll();
      if (platform_.Bells() != bells) return pass;
    }
    return 0;
  }

  console::StatusLine status_{console_, 19, 24, 60};
  std::unique_ptr<stores::Network> network_ = stores::Network::Open(platform::FileSystem::Posix(), dir_.Path());
  MessageCenter center_{console_};
};

TEST_F(MessageCenterTest, RecipientListIsInNameOrder) {
  UserListWindow& list = center_.Recipients();
  EXPECT_EQ(list.Count, 3);
  EXPECT_EQ(list.CurIndex, 1);
  std::vector<std::string> names;
  for (int i = 0; i < list.Count; ++i, list.GoNext()) names.push_back(console::TrimRight(list.Name));
  EXPECT_EQ(names, (std::vector<std::string>{"ALICE", "BOB", "CARL"}));
}

TEST_F(MessageCenterTest, SendToSelfAndAnotherThenOwnWindowReloadsWithBell) {
  StartAs("BOB", "B");
  ASSERT_TRUE(center_.IsAssociated());
  ASSERT_TRUE(center_.TakeKeyboard());
  // Insert; mark BOB and CARL; Enter; four lines.
  platform_.PushKey(console::key::kInsert);
  for (console::KeyCode key : {kDown, kSpace, kDown, kSpace, kEnter}) platform_.PushKey(key);
  platform_.PushText("hello there");
  platform_.PushKey(kEnter);
  platform_.PushText("second");
  platform_.PushKey(kEsc);  // Esc ends a line too; the rest are still asked
  platform_.PushKey(kEnter);
  platform_.PushKey(kEnter);
  EXPECT_EQ(center_.Step(status_), console::key::kQuestion);
  EXPECT_EQ(platform_.PendingBytes(), 0u);
  EXPECT_EQ(console_.SavedScreens(), 0u);
  EXPECT_EQ(StoreCount("B"), 1);
  EXPECT_EQ(StoreCount("C"), 1);
  EXPECT_EQ(StoreCount("A"), 0);
  // Every mark is cleared by the delivery pass.
  UserListWindow& list = center_.Recipients();
  list.GoFirst();
  for (int i = 0; i < list.Count; ++i, list.GoNext()) EXPECT_EQ(list.Mark, ' ');
  // The own store was written, but the delivery to CARL after it set the
  // check 46 polls ahead again; then the window reloads, with the bell.
  EXPECT_EQ(PollUntilBell(300), 46);
  EXPECT_EQ(center_.Window().Count, 1);
  EXPECT_EQ(console::TrimRight(center_.Window().Text.substr(0, 40)), "HELLO THERE");
  EXPECT_EQ(console::TrimRight(center_.Window().Text.substr(40, 40)), "SECOND");
  EXPECT_EQ(platform_.RowText(6, 32, 42), "From: BOB  ");
  EXPECT_EQ(platform_.RowText(4, 71, 78), " 1 of  1");  // active: redrawn highlighted
  EXPECT_EQ(PollUntilBell(300), 0);                    // quiet afterwards
}

TEST_F(MessageCenterTest, EscInTheRecipientListKeepsTheMarks) {
  StartAs("BOB", "B");
  center_.TakeKeyboard();
  platform_.PushKey(console::key::kInsert);
  for (console::KeyCode key : {kSpace, kEsc}) platform_.PushKey(key);
  center_.Step(status_);
  EXPECT_EQ(StoreCount("A"), 0);
  UserListWindow& list = center_.Recipients();
  list.GoFirst();
  EXPECT_EQ(list.Mark, '>');
  // Opening the dialog again and pressing Enter sends to the kept mark.
  platform_.PushKey(console::key::kInsert);
  platform_.PushKey(kEnter);
  for (int i = 0; i < 4; ++i) platform_.PushKey(kEnter);
  center_.Step(status_);
  EXPECT_EQ(StoreCount("A"), 1);
}

TEST_F(MessageCenterTest, DeliveryFromAnotherWorkstationShowsWithin101Polls) {
  StartAs("BOB", "B");
  EXPECT_EQ(PollUntilBell(300), 101);  // the stamp made at load is seen once
  windows::ListWindow other(console_, 1, 1, 1, 1, 1, false);
  ASSERT_EQ(stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, dir_.Path(), stores::Recipient{console::PadRight("BOB", 16), "B"}, console::PadRight("ALICE", 16),
                           {stores::PrepareLine("hi"), stores::PrepareLine(""), stores::PrepareLine(""), stores::PrepareLine("")}, "26.12.22 Tue",
                           "10:00:00"),
            stores::DeliveryResult::kDelivered);
  EXPECT_EQ(PollUntilBell(300), 101);
  EXPECT_EQ(center_.Window().Count, 1);
  EXPECT_EQ(platform_.RowText(6, 32, 44), "From: ALICE  ");
}

// A delivery while the message center does not have the keyboard: the
// reload draws the counter, whether or not the center was opened before.
TEST_F(MessageCenterTest, ReloadDrawsTheCounter) {
  struct Case {
    bool openedBefore;
    const char* name;
    const char* field;
  };
  for (const Case& c : {Case{true, "BOB", "B"}, Case{false, "ALICE", "A"}}) {
    const bool openedBefore = c.openedBefore;
    SCOPED_TRACE(openedBefore);
    platform_.Page() = terminal::VideoPage{};
    StartAs(c.name, c.field);
    if (openedBefore) {
      ASSERT_TRUE(center_.TakeKeyboard());
      EXPECT_EQ(platform_.RowText(4, 71, 78), " 0 of  0");
      platform_.PushKey(kEsc);
      EXPECT_EQ(center_.Step(status_), kEsc);
    }
    PollUntilBell(300);
    windows::ListWindow other(console_, 1, 1, 1, 1, 1, false);
    for (const char* time : {"10:00:00", "10:00:01"}) {
      ASSERT_EQ(stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, dir_.Path(), stores::Recipient{console::PadRight(c.name, 16), c.field}, "CARL",
                               {stores::PrepareLine("hi"), stores::PrepareLine(""), stores::PrepareLine(""), stores::PrepareLine("")}, "26.12.22 Tue",
                               time),
                stores::DeliveryResult::kDelivered);
    }
    EXPECT_GT(PollUntilBell(300), 0);
    EXPECT_EQ(platform_.RowText(4, 71, 78), " 1 of  2");
    EXPECT_FALSE(center_.IsActive());
    // Taking the keyboard then shows the same counter with the highlight.
    ASSERT_TRUE(center_.TakeKeyboard());
    EXPECT_EQ(platform_.RowText(4, 71, 78), " 1 of  2");
    platform_.PushKey(kEsc);
    center_.Step(status_);
  }
}

TEST_F(MessageCenterTest, ReloadWaitsWhileTheLockIsBusyAndKeepsTheList) {
  StartAs("BOB", "B");
  PollUntilBell(300);
  // Another workstation delivers and then keeps the lock a while.
  msgnews::LockHolder other(Path("B/Message.dat"), [&] {
    return stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, dir_.Path(), stores::Recipient{console::PadRight("BOB", 16), "B"}, "ALICE",
                          {stores::PrepareLine("x"), stores::PrepareLine(""), stores::PrepareLine(""), stores::PrepareLine("")}, "26.12.22 Tue",
                          "10:00:00") == stores::DeliveryResult::kDelivered;
  });
  ASSERT_TRUE(other.Holding());
  EXPECT_EQ(PollUntilBell(300), 0);  // change seen, lock busy: no bell, list kept
  EXPECT_EQ(center_.Window().Count, 0);
  EXPECT_EQ(platform_.RowText(6, 32, 42), "No Message!");
  EXPECT_EQ(other.Free(), 0);
  EXPECT_EQ(PollUntilBell(1), 1);  // tried again at the next pass
  EXPECT_EQ(center_.Window().Count, 1);
}

TEST_F(MessageCenterTest, MissingStoreNeverTakesTheKeyboard) {
  StartAs("DAN", "D");
  EXPECT_FALSE(center_.IsAssociated());
  EXPECT_FALSE(center_.TakeKeyboard());
  EXPECT_FALSE(center_.IsActive());
  EXPECT_EQ(platform_.RowText(6, 32, 70), "Not Assoicated With Any Message Center!");
  EXPECT_EQ(PollUntilBell(300), 0);
}

TEST_F(MessageCenterTest, EscGivesTheKeyboardBackAndOtherCodes) {
  StartAs("BOB", "B");
  ASSERT_TRUE(center_.TakeKeyboard());
  platform_.PushKey(console::key::kF10);
  EXPECT_EQ(center_.Step(status_), console::key::kF10);
  platform_.PushKey(console::key::kAltL);
  EXPECT_EQ(center_.Step(status_), console::key::kAltL);
  platform_.PushKey(console::key::kDelete);  // an empty list: nothing happens
  EXPECT_EQ(center_.Step(status_), console::key::kQuestion);
  platform_.PushKey(kEsc);
  EXPECT_EQ(center_.Step(status_), kEsc);
  EXPECT_FALSE(center_.IsActive());
}

TEST_F(MessageCenterTest, EmptyUserListShowsOneBlankLineAndDeliversNothing) {
  MakeUserList({});
  MessageCenter center(console_);
  stores::UserList users;
  EXPECT_TRUE(stores::ReadUserList(dir_.Path(), {stores::ReadNames::kYes}, &users));
  center.BuildRecipientList(users);
  center.BuildMessageCenter(*network_, "B", "BOB");
  ASSERT_TRUE(center.TakeKeyboard());
  EXPECT_EQ(center.Recipients().Count, 0);
  platform_.PushKey(console::key::kInsert);
  for (console::KeyCode key : {kSpace, kEnter, kEnter, kEnter, kEnter, kEnter}) platform_.PushKey(key);
  EXPECT_EQ(center.Step(status_), console::key::kQuestion);
  EXPECT_EQ(platform_.PendingBytes(), 0u);
  EXPECT_EQ(StoreCount("B"), 0);
}

TEST_F(MessageCenterTest, TheOwnMessageDirectoryIsKeptWhole) {
  // The user directory and the field, whole: a cut name could name
  // another directory.
  center_.BuildMessageCenter(*network_, std::string(40, 'Q'), "BOB");
  EXPECT_EQ(center_.Window().MessageDir, network_->UserDir() + "/" + std::string(40, 'Q'));
  EXPECT_FALSE(center_.IsAssociated());
}

}  // namespace
}  // namespace messaging
