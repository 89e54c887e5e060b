// Every delivery and delete that the desk could not make is told on its
// status line, naming the recipient and the cause; nothing of it is
// written, and the desk goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/status_line.h"
#include "keyfiles/data_file.h"
#include "keyfiles/index_file.h"
#include "messaging/message_center.h"
#include "messaging/send_dialog.h"
#include "stores/message_store.h"
#include "tests/support/msgnews_fixture.h"

namespace messaging {
namespace {

using console::key::kDelete;
using console::key::kDown;
using console::key::kEnter;
using console::key::kInsert;
using console::key::kSpace;

class ToldFailuresTest : public msgnews::MsgNewsTest {
 protected:
  ToldFailuresTest() {
    MakeUserList({{"ALICE", "A"}, {"BOB", "B"}, {"CARL", "C"}});
    keyfiles::DataFile users;
    keyfiles::IndexFile index;
    keyfiles::OpenFile(users, dir_.File("User.dat"), 171);
    keyfiles::OpenIndex(index, dir_.File("User.nx1"), 16, 0);
    center_.BuildRecipientList(users, index);
    keyfiles::CloseIndex(index);
    keyfiles::CloseFile(users);
    msgnews::MakeStore(dir_.File("A"));
    msgnews::MakeStore(dir_.File("B"));
    center_.BuildMessageCenter(dir_.Path(), console::PadRight("B", 40), console::PadRight("BOB", 16));
    center_.DrawDesk();
  }

  // BOB's message center sends "hello" to the users marked in `marks`
  // (ALICE, BOB, CARL in name order).
  void SendFromBob(const std::vector<bool>& marks) {
    ASSERT_TRUE(center_.TakeKeyboard());
    platform_.PushKey(kInsert);
    for (std::size_t i = 0; i < marks.size(); ++i) {
      if (marks[i]) platform_.PushKey(kSpace);
      if (i + 1 < marks.size()) platform_.PushKey(kDown);
    }
    platform_.PushKey(kEnter);
    platform_.PushText("hello");
    for (int i = 0; i < 4; ++i) platform_.PushKey(kEnter);
    EXPECT_EQ(center_.Step(status_), console::key::kQuestion);
  }

  console::StatusLine status_{console_, 19, 24, 60};
  MessageCenter center_{console_};
};

TEST_F(ToldFailuresTest, EveryRecipientNotReachedIsToldWithTheCause) {
  // ALICE's store has lost its index; CARL has no message directory.
  ASSERT_EQ(std::remove(dir_.File("A/Message.nx1").c_str()), 0);
  const std::string aliceBefore = msgnews::ReadFileBytes(dir_.File("A/Message.dat"));
  SendFromBob({true, true, true});
  testsupport::PlayToldTexts(status_, platform_);
  EXPECT_TRUE(platform_.Showed("Not delivered to ALICE: the message store has no index file"))
      << ::testing::PrintToString(platform_.shown);
  EXPECT_TRUE(platform_.Showed("A/Message.nx1: No such file or directory)")) << ::testing::PrintToString(platform_.shown);
  EXPECT_TRUE(platform_.Showed("Not delivered to CARL: no message store (")) << ::testing::PrintToString(platform_.shown);
  EXPECT_TRUE(platform_.Showed("/C: No such file or directory)")) << ::testing::PrintToString(platform_.shown);
  EXPECT_FALSE(platform_.Showed("Not delivered to BOB")) << ::testing::PrintToString(platform_.shown);
  EXPECT_EQ(msgnews::ReadFileBytes(dir_.File("A/Message.dat")), aliceBefore);
  EXPECT_FALSE(msgnews::Exists(dir_.File("A/Message.JNL")));
  EXPECT_FALSE(msgnews::Exists(dir_.File("C")));
  EXPECT_EQ(console_.SavedScreens(), 0u) << "the status line closed again";
}

TEST_F(ToldFailuresTest, ADamagedStoreIsToldAndTheDeskGoesOn) {
  // ALICE's data file is shorter than one of its records (a file of
  // another record length): the change is refused whole, and the desk does
  // not end.
  {
    keyfiles::DataFile other;
    keyfiles::MakeFile(other, dir_.File("A/Message.dat"), 100);
    keyfiles::CloseFile(other);
  }
  const std::string before = msgnews::ReadFileBytes(dir_.File("A/Message.dat"));
  SendFromBob({true, true, false});
  testsupport::PlayToldTexts(status_, platform_);
  EXPECT_TRUE(platform_.Showed("Not delivered to ALICE: ")) << ::testing::PrintToString(platform_.shown);
  EXPECT_TRUE(platform_.Showed("A/Message.dat: Disk read error")) << ::testing::PrintToString(platform_.shown);
  EXPECT_EQ(msgnews::ReadFileBytes(dir_.File("A/Message.dat")), before);
  // BOB's own copy went through.
  keyfiles::DataFile data;
  keyfiles::OpenFile(data, dir_.File("B/Message.dat"), 224);
  EXPECT_EQ(keyfiles::UsedRecCount(data), 1);
  keyfiles::CloseFile(data);
}

TEST_F(ToldFailuresTest, ADeleteTheStoreRefusesIsToldAndTheMessageStays) {
  SendFromBob({false, true, false});  // one message to himself
  for (int pass = 0; pass < 300 && center_.Window().Count == 0; ++pass) center_.Poll();
  ASSERT_EQ(center_.Window().Count, 1);
  {
    msgnews::LockHolder other(dir_.File("B/Message.dat"));
    ASSERT_TRUE(other.Holding());
    platform_.shown.clear();
    platform_.PushKey(kDelete);
    EXPECT_EQ(center_.Step(status_), console::key::kQuestion);
    testsupport::PlayToldTexts(status_, platform_);
    EXPECT_TRUE(platform_.Showed("Not deleted: message store busy, try again"))
        << ::testing::PrintToString(platform_.shown);
    EXPECT_EQ(center_.Window().Count, 1);
    EXPECT_EQ(other.Free(), 0);
  }
  // The store gone from under the window: told as such.
  ASSERT_EQ(std::remove(dir_.File("B/Message.dat").c_str()), 0);
  platform_.shown.clear();
  platform_.PushKey(kDelete);
  EXPECT_EQ(center_.Step(status_), console::key::kQuestion);
  testsupport::PlayToldTexts(status_, platform_);
  EXPECT_TRUE(platform_.Showed("Not deleted: no message store (")) << ::testing::PrintToString(platform_.shown);
  EXPECT_EQ(center_.Window().Count, 1);
}

}  // namespace
}  // namespace messaging
