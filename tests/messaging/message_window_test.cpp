// The message center window: loading newest first, the two rows of a
// message, the text stretches and arrows, deletion, and the texts of an
// empty or missing store.
#include "messaging/message_window.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "console/desk.h"
#include "keyfiles/checker.h"
#include "messaging/message_center.h"
#include "stores/message_store.h"
#include "stores/message_store_files.h"
#include "stores/scramble.h"
#include "sharing/shared_lock.h"
#include "tests/support/first_open_hook_file_system.h"
#include "tests/support/msgnews_fixture.h"

namespace messaging {
namespace {

const std::string kRight(1, static_cast<char>(0x1A));
const std::string kLeft(1, static_cast<char>(0x1B));

class MessageWindowTest : public msgnews::MsgNewsTest {
 protected:
  MessageWindowTest() {
    msgnews::MakeStore(Path("B"));
    window_.UserDir = dir_.Path();
    window_.MessageDir = dir_.Path() + "/B";
  }

  // Delivers a message whose joined text is `text` (up to 160 characters).
  void Deliver(const std::string& text, const std::string& time = "10:00:00") {
    const std::string padded = console::PadRight(text, 160);
    stores::StoredLines lines;
    for (std::size_t i = 0; i < 4; ++i) lines[i] = stores::ScrambleLine(padded.substr(i * 40, 40));
    ASSERT_EQ(stores::DeliverMessage(Files(), Sync(), dir_.Path(), stores::Recipient{console::PadRight("BOB", 16), "B"},
                                     console::PadRight("ALICE", 16), lines, "26.12.22 Tue", time),
              stores::DeliveryResult::kDelivered);
  }

  void Load() {
    ASSERT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kLoaded);
    window_.DrawFrame();
    window_.ShowPage(1);
  }

  std::string Row(int row) const { return platform_.RowText(row, 32, 78); }

  MessageWindow window_{console_};
};

// Text of `length` characters: the digit of each position's tens, so that a
// stretch shows where it starts.
std::string Numbered(std::size_t length) {
  std::string text;
  for (std::size_t p = 1; p <= length; ++p) text.push_back(static_cast<char>('A' + (p - 1) / 10));
  return text;
}

TEST_F(MessageWindowTest, ListsNewestFirstOnTwoRowsEach) {
  Deliver("OLD", "09:00:00");
  Deliver("NEW", "11:00:00");
  Load();
  EXPECT_TRUE(window_.Associated);
  EXPECT_EQ(platform_.RowText(4, 32, 39), "Messages");
  EXPECT_EQ(Row(6), console::PadRight("From: " + console::PadRight("ALICE", 16) + " 26.12.22 Tue 11:00:00", 47));
  EXPECT_EQ(Row(7), console::PadRight("NEW", 47));
  EXPECT_EQ(Row(8), console::PadRight("From: " + console::PadRight("ALICE", 16) + " 26.12.22 Tue 09:00:00", 47));
  EXPECT_EQ(platform_.RowText(4, 71, 78), " 1 of  2");
  EXPECT_EQ(window_.RecNo, "         2");
}

// The items hold the records as read; the fields are unpacked from the
// current one only, and PutItem packs changed fields back so that GetItem
// gives them again (the record's status bytes as they were).
TEST_F(MessageWindowTest, FieldsComeFromTheCurrentRecordAndGoBackIntoIt) {
  Deliver(Numbered(120), "09:00:00");
  Deliver("SECOND", "11:00:00");
  Load();
  EXPECT_EQ(window_.Sender, console::PadRight("ALICE", 16));
  EXPECT_EQ(console::TrimRight(window_.Text), "SECOND");
  window_.CursorDown();
  EXPECT_EQ(window_.RecNo, "         1");
  EXPECT_EQ(window_.Time, "09:00:00");
  EXPECT_EQ(console::TrimRight(window_.Text), Numbered(120));

  std::vector<std::uint8_t> item(window_.CurrentItem(), window_.CurrentItem() + message_item::kSize);
  item[0] = 0x5A;  // status bytes, not a field
  window_.Date = "27.01.03 Sat";
  window_.Sender = "CAROL";
  window_.Text = Numbered(85);
  window_.RecNo = "        42";
  window_.PutItem(item.data());
  EXPECT_EQ(item[0], 0x5A);
  window_.GetItem(item.data());
  EXPECT_EQ(window_.Date, "27.01.03 Sat");
  EXPECT_EQ(window_.Time, "09:00:00");
  EXPECT_EQ(window_.Sender, "CAROL");
  EXPECT_EQ(window_.Recipient, console::PadRight("BOB", 16));
  EXPECT_EQ(window_.Text, Numbered(85));
  EXPECT_EQ(window_.RecNo, "        42");
}

TEST_F(MessageWindowTest, TextStretchesAndArrows) {
  struct Case {
    std::size_t length;
    std::vector<int> keys;   // +1 Right, -1 Left
    std::size_t first;       // first character of the stretch shown (1-based)
    bool leftArrow;
    bool rightArrow;
    int viewOffset;
  };
  const Case cases[] = {
      {45, {}, 1, false, false, 40},
      {46, {}, 1, false, true, 40},
      {45, {+1}, 41, true, false, 80},  // no arrow shown, yet Right moves: 40 + 4 < 45
      {44, {+1}, 1, false, false, 40},  // 40 + 4 < 44 fails: Right does nothing
      {84, {+1}, 41, true, true, 80},   // arrow although the whole text is visible
      {85, {+1}, 41, true, true, 80},
      {160, {+1, +1, +1}, 121, true, false, 160},
      {160, {+1, +1, +1, +1}, 121, true, false, 160},  // Right at the last stretch: nothing
      {160, {+1, +1, -1}, 41, true, true, 80},
      {160, {+1, -1}, 1, false, true, 40},
      {160, {-1}, 1, false, true, 40},  // Left at the first stretch: nothing
      {120, {+1, +1}, 81, true, false, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    MessageWindow window(console_);
    testsupport::TempDir other;
    msgnews::MakeStore(other.SiblingPath() + "/B");
    window.UserDir = other.SiblingPath();
    window.MessageDir = other.SiblingPath() + "/B";
    stores::StoredLines lines;
    const std::string padded = console::PadRight(Numbered(c.length), 160);
    for (std::size_t i = 0; i < 4; ++i) lines[i] = stores::ScrambleLine(padded.substr(i * 40, 40));
    ASSERT_EQ(stores::DeliverMessage(Files(), Sync(), other.SiblingPath(), stores::Recipient{"BOB", "B"}, "ALICE",
                                     lines, "26.12.22 Tue", "10:00:00"),
              stores::DeliveryResult::kDelivered);
    ASSERT_EQ(window.ReloadMessages(), MessageWindow::ReloadResult::kLoaded);
    window.ShowPage(1);
    for (int key : c.keys) window.ScrollText(key);
    const std::string row = Row(7);
    EXPECT_EQ(window.ViewOffset, c.viewOffset);
    const std::string shown = c.leftArrow ? row.substr(1, 44) : row.substr(0, 45);
    EXPECT_EQ(row.substr(0, 1) == kLeft, c.leftArrow);
    EXPECT_EQ(shown, console::PadRight(padded.substr(c.first - 1, shown.size()), shown.size()));
    EXPECT_EQ(row.substr(45, 1) == kRight, c.rightArrow);
    EXPECT_EQ(row.substr(46, 1), " ");
  }
}

TEST_F(MessageWindowTest, FrameBlanksTheWholeAreaAndLeavesItsEdges) {
  for (int row = 4; row <= 12; ++row) console_.WriteAt(31, row, std::string(49, '#'));
  window_.DrawFrame();
  for (int row = 6; row <= 11; ++row) {
    EXPECT_EQ(platform_.RowText(row, 31, 79), "#" + std::string(47, ' ') + "#") << row;
  }
  EXPECT_EQ(platform_.RowText(12, 31, 79), std::string(49, '#'));
  EXPECT_EQ(platform_.RowText(4, 31, 40), "#Messages#");
}

TEST_F(MessageWindowTest, EmptyStoreShowsNoMessageAndZeroCounter) {
  Load();
  EXPECT_EQ(Row(6), console::PadRight("No Message!", 47));
  EXPECT_EQ(Row(7), std::string(47, ' '));
  EXPECT_EQ(platform_.RowText(4, 71, 78), " 0 of  0");
}

// The counter on the caption row: the exact 8 characters below 100, a
// wider field for more digits (up to 7 and beyond), always ending at
// column 78 inside the frame; a narrower counter after a wider one leaves
// nothing of it.
TEST_F(MessageWindowTest, TheCounterStaysInsideTheFrameAtAnyCount) {
  struct Case {
    int cur, count;
    std::string counter;  // ending at column 78
  };
  const Case cases[] = {
      {3, 12, " 3 of 12"},
      {99, 99, "99 of 99"},
      {7, 100, "  7 of 100"},
      {40000, 40000, "40000 of 40000"},
      {1, 1234567, "      1 of 1234567"},
      {1234567, 1234567, "1234567 of 1234567"},
      {0, 0, " 0 of  0"},
  };
  for (int row = 3; row <= 5; ++row) console_.WriteAt(32, row, std::string(47, ' ') + "#");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    window_.CurIndex = c.cur;
    window_.Count = c.count;
    window_.DrawCounter();
    EXPECT_EQ(platform_.RowText(4, 41, 78), std::string(38 - c.counter.size(), ' ') + c.counter);
    for (int row = 3; row <= 5; ++row) EXPECT_EQ(platform_.RowText(row, 79, 79), "#") << row;
  }
  EXPECT_EQ(platform_.RowText(5, 32, 78), std::string(47, ' ')) << "nothing wrapped onto the next row";
  window_.CurIndex = 0;
  window_.Count = 0;
}

// A store of 40,000 messages on the desk's page: the counter of its last
// message fits the caption row inside the frame.
TEST_F(MessageWindowTest, AFortyThousandMessageStoresCounterFitsTheFrame) {
  constexpr int kMessages = 40000;
  {
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    ASSERT_TRUE(stores::OpenStore(Path("B"), data, index));
    for (int n = 1; n <= kMessages; ++n) {
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", n / 3600 % 24, n / 60 % 60, n % 60);
      const auto record = stores::BuildMessageRecord("26.12.22 Tue", time, "ALICE", "BOB", {"M", "", "", ""});
      keyfiles::DataRef ref = 0;
      keyfiles::AddRec(data, ref, record.data());
      std::string key = stores::MessageKey("26.12.22 Tue", time);
      keyfiles::AddKey(index, ref, key);
    }
    stores::CloseStore(data, index);
  }
  console::DrawDeskFrame(console_);
  window_.DrawFrame();
  const std::string frameRow = platform_.RowText(5, 1, 80);
  const std::string rightEdge = platform_.RowText(3, 79, 80) + platform_.RowText(4, 79, 80);
  Load();
  window_.SetActive(true);
  ASSERT_EQ(window_.Count, kMessages);
  window_.DrawCurrent(true);
  EXPECT_EQ(platform_.RowText(4, 32, 79), "Messages" + std::string(25, ' ') + "    1 of 40000" + "\xB3");
  for (int i = 1; i < kMessages; ++i) window_.CursorDown();
  ASSERT_EQ(window_.CurIndex, kMessages);
  EXPECT_EQ(platform_.RowText(4, 32, 79), "Messages" + std::string(25, ' ') + "40000 of 40000" + "\xB3");
  EXPECT_EQ(platform_.RowText(5, 1, 80), frameRow) << "nothing wrapped onto the frame's row";
  EXPECT_EQ(platform_.RowText(3, 79, 80) + platform_.RowText(4, 79, 80), rightEdge) << "the frame's edge untouched";
}

TEST_F(MessageWindowTest, MissingStoreIsNotAssociated) {
  window_.MessageDir = dir_.Path() + "/NONE";
  EXPECT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kNoStore);
  EXPECT_FALSE(window_.Associated);
  window_.ShowPage(0);
  EXPECT_EQ(Row(6), console::PadRight("Not Assoicated With Any Message Center!", 47));
  msgnews::MakeDir(Path("EMPTY"));
  window_.MessageDir = dir_.Path() + "/EMPTY";
  EXPECT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kNoStore);
  EXPECT_FALSE(msgnews::Exists(Path("EMPTY/Message.lck")));  // no lock file beside a missing store
  // A field that names a directory outside the user directory: the same.
  testsupport::TempDir outside;
  msgnews::MakeStore(outside.SiblingPath() + "/B");
  window_.MessageDir = outside.SiblingPath() + "/B";
  EXPECT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kNoStore);
  EXPECT_FALSE(window_.Associated);
}

TEST_F(MessageWindowTest, DeletingTheLastMessageLeavesNoMessageHighlighted) {
  Deliver("ONLY");
  Load();
  window_.SetActive(true);
  ASSERT_TRUE(window_.DeleteCurrentMessage());
  EXPECT_EQ(window_.Count, 0);
  EXPECT_EQ(Row(6), console::PadRight("No Message!", 47));
  window_.HighlightColours();
  EXPECT_EQ(platform_.Page().Attr(32, 6), console_.Attribute());
  EXPECT_EQ(platform_.Page().Attr(78, 6), console_.Attribute());
  // The store is empty too.
  ASSERT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kLoaded);
  EXPECT_EQ(window_.Count, 0);
  EXPECT_FALSE(window_.DeleteCurrentMessage());  // nothing current: nothing happens
}

// The own directory B is swapped for a symbolic link to an outside store
// (holding a message with the same record number, date and time) after the
// window has resolved it: the listing and the delete both stay with the
// directory resolved, and the outside store is not touched.
// Two desks of one owner. Desk A deletes a message; a delivery in the same
// second reuses its record under the same key; desk B, still showing the
// old message, presses Delete: the new message stays and desk B's list is
// read afresh. A message merely deleted elsewhere (its record free) is the
// same: nothing deleted, the list reloaded.
TEST_F(MessageWindowTest, StaleDeleteKeepsTheMessageThatReusedTheRecord) {
  MessageWindow deskB(console_);
  deskB.UserDir = window_.UserDir;
  deskB.MessageDir = window_.MessageDir;
  auto deliverFrom = [&](const std::string& sender, const std::string& text) {
    const stores::StoredLines lines{stores::PrepareLine(text), stores::PrepareLine(""), stores::PrepareLine(""), stores::PrepareLine("")};
    ASSERT_EQ(stores::DeliverMessage(Files(), Sync(), dir_.Path(), stores::Recipient{console::PadRight("BOB", 16), "B"},
                                     console::PadRight(sender, 16), lines, "26.12.22 Tue", "10:00:00"),
              stores::DeliveryResult::kDelivered);
  };
  auto storeSenders = [&] {
    std::vector<std::string> senders;
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    EXPECT_TRUE(stores::OpenStore(Path("B"), data, index));
    stores::ListMessages(data, index, [&](const stores::MessageEntry& e) { senders.push_back(console::TrimRight(e.Sender)); });
    stores::CloseStore(data, index);
    return senders;
  };

  deliverFrom("ALICE", "old");
  Load();
  ASSERT_EQ(deskB.ReloadMessages(), MessageWindow::ReloadResult::kLoaded);
  deskB.SetActive(true);
  deskB.ShowPage(1);
  const std::string oldRecNo = deskB.RecNo;
  ASSERT_TRUE(window_.DeleteCurrentMessage());
  deliverFrom("CARL", "new");
  ASSERT_EQ(storeSenders(), std::vector<std::string>{"CARL"});
  {
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    ASSERT_TRUE(stores::OpenStore(Path("B"), data, index));
    stores::ListMessages(data, index, [&](const stores::MessageEntry& e) { EXPECT_EQ(e.RecNo, std::stol(oldRecNo)); });
    stores::CloseStore(data, index);
  }
  EXPECT_FALSE(deskB.DeleteCurrentMessage());  // still shows ALICE's message
  EXPECT_EQ(storeSenders(), std::vector<std::string>{"CARL"});
  EXPECT_EQ(deskB.Count, 1);
  EXPECT_EQ(console::TrimRight(deskB.Sender), "CARL");
  EXPECT_EQ(Row(6).substr(0, 10), "From: CARL");
  // Now the list is current: the delete goes through.
  EXPECT_TRUE(deskB.DeleteCurrentMessage());
  EXPECT_TRUE(storeSenders().empty());

  // Deleted elsewhere and not reused: a free record is not deleted again.
  deliverFrom("ALICE", "again");
  ASSERT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kLoaded);
  ASSERT_EQ(deskB.ReloadMessages(), MessageWindow::ReloadResult::kLoaded);
  ASSERT_TRUE(window_.DeleteCurrentMessage());
  EXPECT_FALSE(deskB.DeleteCurrentMessage());
  EXPECT_EQ(deskB.Count, 0);
  std::string problem;
  EXPECT_TRUE(keyfiles::CheckDataFile(Path("B/Message.dat"), 224, &problem)) << problem;
  EXPECT_TRUE(keyfiles::CheckIndex(Path("B/Message.nx1"), 16, true, &problem)) << problem;
}

TEST_F(MessageWindowTest, SwapAfterTheCheckRedirectsNeitherListingNorDelete) {
  testsupport::TempDir outside;
  msgnews::MakeStore(outside.SiblingPath() + "/X");
  const auto outsideStore = platform::DirectoryHandle::OpenBeneath(outside.SiblingPath(), "X");
  ASSERT_NE(outsideStore, nullptr);
  ASSERT_EQ(stores::DeliverToStore(Files(), Sync(), *outsideStore, stores::Recipient{"BOB", "X"}, "MALLORY", {},
                                   "26.12.22 Tue", "10:00:00"),
            stores::DeliveryResult::kDelivered);
  Deliver("INSIDE");
  const auto swapAt = [&](const std::string& from, const std::string& to) {
    return [this, &outside, from, to] {
      ASSERT_EQ(std::rename(Path(from).c_str(), Path(to).c_str()), 0);
      ASSERT_EQ(::symlink((outside.Path() + "/X").c_str(), Path(from).c_str()), 0);
    };
  };
  const auto outsideCount = [&] {
    keyfiles::DataFile data;
    keyfiles::OpenFile(data, outside.SiblingPath() + "/X/Message.dat", 224);
    EXPECT_TRUE(keyfiles::CallOK());
    const auto used = keyfiles::UsedRecCount(data);
    keyfiles::CloseFile(data);
    return used;
  };

  testsupport::FirstOpenHookFileSystem swapOnLoad(platform::FileSystem::Posix(), swapAt("B", "B.old"));
  UseFileSystem(swapOnLoad);
  window_.Files = &Files();
  ASSERT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kLoaded);
  EXPECT_TRUE(swapOnLoad.Ran());
  ASSERT_EQ(window_.Count, 1);
  EXPECT_EQ(window_.Text.substr(0, 6), "INSIDE");
  EXPECT_EQ(window_.Sender, console::PadRight("ALICE", 16));

  // Put the directory back under its name, then swap it again while the
  // delete runs.
  ASSERT_EQ(::unlink(Path("B").c_str()), 0);
  ASSERT_EQ(std::rename(Path("B.old").c_str(), Path("B").c_str()), 0);
  testsupport::FirstOpenHookFileSystem swapOnDelete(platform::FileSystem::Posix(), swapAt("B", "B.old"));
  UseFileSystem(swapOnDelete);
  window_.Files = &Files();
  EXPECT_TRUE(window_.DeleteCurrentMessage());
  UseFileSystem(platform::FileSystem::Posix());
  window_.Files = &Files();
  EXPECT_TRUE(swapOnDelete.Ran());
  EXPECT_EQ(outsideCount(), 1);
  window_.MessageDir = dir_.Path() + "/B.old";
  ASSERT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kLoaded);
  EXPECT_EQ(window_.Count, 0);
}

TEST_F(MessageWindowTest, BusyLockKeepsTheListAndTheDelete) {
  Deliver("ONE");
  Load();
  msgnews::LockHolder other(Path("B/Message.dat"));
  ASSERT_TRUE(other.Holding());
  EXPECT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kLockBusy);
  EXPECT_EQ(window_.Count, 1);
  EXPECT_FALSE(window_.DeleteCurrentMessage());
  EXPECT_EQ(window_.Count, 1);
  EXPECT_EQ(other.Free(), 0);
  EXPECT_TRUE(window_.DeleteCurrentMessage());
}

TEST_F(MessageWindowTest, KeysWhileActive) {
  for (int i = 0; i < 4; ++i) Deliver("M" + std::to_string(i), "10:00:0" + std::to_string(i));
  Load();
  EXPECT_EQ(window_.HandleKey(), console::key::kQuestion);  // inactive: no key read
  window_.SetActive(true);
  for (console::KeyCode key : {console::key::kDown, console::key::kDown, console::key::kDown}) platform_.PushKey(key);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(window_.HandleKey(), console::key::kQuestion);
  EXPECT_EQ(window_.CurIndex, 4);  // page 2
  EXPECT_EQ(console::TrimRight(window_.Text), "M0");
  for (console::KeyCode key : {console::key::kF1, console::key::kInsert, console::key::kDelete,
                               console::key::kEsc, console::key::kEnter, console::KeyCode{'x'}}) {
    platform_.PushKey(key);
    EXPECT_EQ(window_.HandleKey(), key);
  }
}

TEST(MessageCenterHelpTest, Is62CharactersWithTheArrowBytes) {
  const std::string help = MessageCenterHelpText();
  EXPECT_EQ(help.size(), 62u);
  EXPECT_EQ(help, "<Insert>=Send  <Delete>=Delete  <" + kLeft + "> or <" + kRight + ">=Display  <ESC>=Exit");
}

}  // namespace
}  // namespace messaging
