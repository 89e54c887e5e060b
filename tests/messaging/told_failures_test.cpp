// Every delivery and delete that the desk could not make is told on its
// status line, naming the recipient and the cause; nothing of it is
// written, and the desk goes on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/status_line.h"
#include "keyfiles/data_file.h"
#include "keyfiles/index_file.h"
#include "messaging/message_center.h"
#include "stores/user_list.h"
#include "messaging/send_dialog.h"
#include "stores/message_drop.h"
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
    stores::UserList users;
    EXPECT_TRUE(stores::ReadUserList(dir_.Path(), {stores::ReadNames::kYes}, &users));
    center_.BuildRecipientList(users);
    msgnews::MakeStore(dir_.File("A"));
    msgnews::MakeStore(dir_.File("B"));
    center_.BuildMessageCenter(*network_, console::PadRight("B", 40), console::PadRight("BOB", 16));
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
  std::unique_ptr<stores::Network> network_ = stores::Network::Open(platform::FileSystem::Posix(), dir_.Path());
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
  EXPECT_FALSE(msgnews::JournalInFlight(dir_.File("A/Message.JNL")));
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

// In a private network the desk delivers through the drop program (here a
// stand-in that answers as msgdrop does): a delivery is told once, as the
// direct route tells it; the drop program's own line never becomes a
// warning, and its cause is told without its name.
TEST_F(ToldFailuresTest, ThePrivateRouteTellsEachResultOnce) {
  struct Case {
    const char* name;
    const char* script;
    const char* told;  // the start of what the status line tells, "" for nothing
  };
  const Case cases[] = {
      {"delivered", "echo 'delivered to BOB'; exit 0", ""},
      {"delivered with a warning",
       "echo 'msgdrop: warning: cannot renew the change stamp ./B/Message.FLG: Disk full' >&2; "
       "echo 'delivered to BOB'; exit 0",
       "Delivered to BOB, but cannot renew the change stamp"},
      {"busy", "echo 'msgdrop: not delivered to BOB: message store busy, try again' >&2; exit 75",
       "Not delivered to BOB: message store busy"},
      {"refused", "echo 'msgdrop: not delivered to BOB: no message store (./B/Message.dat: No such file)' >&2; exit 3",
       "Not delivered to BOB: no message store (./B/Message.dat: No"},
      {"refused without words", "exit 1", "Not delivered to BOB: refused by msgdrop"},
  };
  // The network's mode is read once, when it opens.
  std::ofstream(dir_.File("PRIVATE.MAP")) << "deskhall private network\n";
  network_ = stores::Network::Open(platform::FileSystem::Posix(), dir_.Path());
  ASSERT_TRUE(network_->IsPrivate());
  center_.BuildMessageCenter(*network_, console::PadRight("B", 40), console::PadRight("BOB", 16));
  const std::string program = dir_.File("drop.sh");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(program, std::ios::trunc);
      out << "#!/bin/sh\ncat >/dev/null\n" << c.script << "\n";
    }
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    ASSERT_EQ(::setenv(stores::kDropProgramVariable, program.c_str(), 1), 0);
    platform_.shown.clear();
    SendFromBob({false, true, false});
    testsupport::PlayToldTexts(status_, platform_);
    const auto shown = ::testing::PrintToString(platform_.shown);
    // The drop program's own success line is never told as a problem.
    EXPECT_FALSE(platform_.Showed("but delivered")) << shown;
    EXPECT_FALSE(platform_.Showed("msgdrop:")) << shown;
    if (*c.told == '\0') {
      EXPECT_FALSE(platform_.Showed("elivered")) << shown;
    } else {
      EXPECT_TRUE(platform_.Showed(c.told)) << shown;
    }
  }
  ::unsetenv(stores::kDropProgramVariable);
}

}  // namespace
}  // namespace messaging
