// Start-up: the three checks that stop it, and what the first desk shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>

#include "sharing/sync_setting.h"
#include "stores/network.h"
#include "shell/exit_codes.h"
#include "shell/start_up.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/accounts.h"

namespace shell::testing {
namespace {

class StartUpTest : public ShellTest {
 protected:
  // A failed check: the message at column 5 of row 10 on an otherwise
  // empty screen, the waiting key left unread, "ESC" handed off, the exit
  // code of the check and a reason that names the file and the cause. The
  // message stays for the terminal after the end.
  void ExpectFatal(const std::string& message, int exitCode, const std::string& reason) {
    platform_.PushText("x");
    EXPECT_FALSE(Run());
    ASSERT_TRUE(end_.has_value());
    EXPECT_EQ(end_->exitCode, exitCode);
    EXPECT_EQ(end_->reason, reason);
    EXPECT_EQ(platform_.KeptLines(), std::vector<std::string>{message});
    EXPECT_EQ(RowText(10, 5, 4 + static_cast<int>(message.size())), message);
    EXPECT_EQ(RowText(10, 1, 4), std::string(4, '\0'));
    EXPECT_EQ(RowText(2), std::string(80, '\0')) << "nothing of the desk is drawn";
    EXPECT_EQ(platform_.PendingBytes(), 1u) << "the key is not read";
    EXPECT_EQ(HandedOff(), "ESC");
  }
  std::string NotRegistered() const {
    return net_.File(kUserDataName) + ": no user with the letter \"A\" (the last character of " + menuDir_ +
           ") among the first eight";
  }
};

TEST_F(StartUpTest, MissingMenuFile) {
  WriteUsers({{'A', "ALICE"}});
  ExpectFatal(kMenuFileMissing, kExitMenuFile, MenuPath() + ": No such file or directory");
}

TEST_F(StartUpTest, MissingUserList) {
  WriteMenu(StandardMenu());
  ExpectFatal(kUserListMissing, kExitUserList, net_.File(kUserDataName) + ": No such file or directory");
}

TEST_F(StartUpTest, MissingUserIndex) {
  StandardNetwork();
  std::filesystem::remove(net_.File(kUserIndexName));
  const std::string menuBefore = ReadFileBytes(MenuPath());
  const std::string usersBefore = ReadFileBytes(net_.File(kUserDataName));
  ExpectFatal(kUserListMissing, kExitUserList, net_.File(kUserIndexName) + ": No such file or directory");
  EXPECT_EQ(ReadFileBytes(MenuPath()), menuBefore);
  EXPECT_EQ(ReadFileBytes(net_.File(kUserDataName)), usersBefore) << "nothing is written";
}

TEST_F(StartUpTest, UserNotInTheList) {
  WriteUsers({{'B', "BOB"}, {'C', "CAROL"}, {'D', "DAVE"}});
  WriteMenu(StandardMenu());
  ExpectFatal(kUserNotRegistered, kExitNotRegistered, NotRegistered());
}

TEST_F(StartUpTest, ListWithOnlyItsHeader) {
  WriteUsers({});
  WriteMenu(StandardMenu());
  ExpectFatal(kUserNotRegistered, kExitNotRegistered, NotRegistered());
}

TEST_F(StartUpTest, OnlyTheFirstEightRecordsAreSearched) {
  WriteUsers({{'B', "B"}, {'C', "C"}, {'D', "D"}, {'E', "E"}, {'F', "F"}, {'G', "G"}, {'H', "H"}, {'I', "I"},
              {'A', "NINTH"}});
  WriteMenu(StandardMenu());
  ExpectFatal(kUserNotRegistered, kExitNotRegistered, NotRegistered());
}

TEST_F(StartUpTest, TheEighthRecordIsFound) {
  WriteUsers({{'B', "B"}, {'C', "C"}, {'D', "D"}, {'E', "E"}, {'F', "F"}, {'G', "G"}, {'H', "H"}, {'A', "EIGHTH"}});
  WriteMenu(StandardMenu());
  Keys({console::key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_NE(PageRow(LastReadPage(), 2).find("DESKHALL - EIGHTH"), std::string::npos);
}

TEST_F(StartUpTest, TheLetterIsComparedExactly) {
  WriteUsers({{'A', "ALICE"}, {'B', "BOB"}});
  // A menu directory ending in "/" has the letter "/"; one ending in a
  // lower-case b does not match the upper-case letter of the list.
  for (const std::string dir : {"/menus/B/", "/menus/b"}) {
    SCOPED_TRACE(dir);
    std::filesystem::create_directories(net_.Path() + dir);
    ASSERT_EQ(windows::WriteMenuFile(platform::FileSystem::Posix(), net_.Path() + dir + "/MM.DAT", StandardMenu(), /*syncs=*/false), 0);
    ScriptedPlatform platform;
    console::Console console(platform);
    HandOffTarget handOff;
    platform.PushText("x");
    Arguments arguments = Args();
    arguments.MenuDir = net_.Path() + dir;
    EXPECT_THROW(RunShell(console, arguments, handOff, platform::FileSystem::Posix()), platform::ProgramEnd);
    EXPECT_EQ(platform.RowText(10, 5, 46), kUserNotRegistered);
    EXPECT_EQ(handOff.Text().value_or(""), "ESC");
  }
}

TEST_F(StartUpTest, AMenuFileCutShortStartsWithWhatItHolds) {
  WriteUsers({{'A', "ALICE"}});
  WriteMenu(StandardMenu());
  const std::string full = ReadFileBytes(MenuPath());
  for (const std::size_t length : {std::size_t{0}, std::size_t{10}, std::size_t{21}, std::size_t{25},
                                   std::size_t{25 + 81 * 3 + 7}, std::size_t{835}, std::size_t{841},
                                   full.size() - 1}) {
    SCOPED_TRACE(length);
    {
      std::ofstream out(MenuPath(), std::ios::binary | std::ios::trunc);
      out.write(full.data(), static_cast<std::streamsize>(length));
    }
    ScriptedPlatform platform;
    console::Console console(platform);
    HandOffTarget handOff;
    for (const auto k : {console::key::kDown, console::KeyCode{'2'}, console::key::kEsc, console::key::kEsc})
      platform.PushKey(k);
    RunShell(console, Args(), handOff, platform::FileSystem::Posix());
    EXPECT_EQ(handOff.Text().value_or(""), "ESC");
    EXPECT_EQ(ReadFileBytes(MenuPath()), full.substr(0, length)) << "nothing changed, nothing written";
  }
}

TEST_F(StartUpTest, DeskShowsTitleMenuAndCaption) {
  StandardNetwork();
  Keys({console::key::kEsc});
  EXPECT_TRUE(Run(Args(2, 1)));
  const auto& page = LastReadPage();
  EXPECT_EQ(PageRow(page, 2, 16, 47), "                DESKHALL - ALICE");
  EXPECT_EQ(PageRow(page, 2, 3, 14), "90.05.23 Wed");
  EXPECT_EQ(PageRow(page, 2, 71, 78), "09:05:07");
  EXPECT_EQ(PageRow(page, 4, 3, 30), Pad("0 - MESSAGES", 28));
  EXPECT_EQ(PageRow(page, 6, 3, 30), Pad("1 - EDITOR", 28));
  EXPECT_EQ(PageRow(page, 22, 3, 30), Pad("9 - NEWS", 28));
  EXPECT_EQ(PageRow(page, 13, 32, 43), "Menu Choices");
  // StartChoice 2: the second line carries the highlight.
  EXPECT_NE(page.Attr(3, 6), page.Attr(3, 4));
  EXPECT_EQ(page.Attr(3, 4), page.Attr(3, 8));
}

TEST_F(StartUpTest, StartChoiceZeroHighlightsNothingYetTheMainMenuHasTheKeyboard) {
  StandardNetwork();
  Keys({'1'});
  EXPECT_TRUE(Run(Args(0, 1)));
  const auto& page = LastReadPage();
  for (int row = 6; row <= 22; row += 2) EXPECT_EQ(page.Attr(3, row), page.Attr(3, 4)) << row;
  EXPECT_EQ(HandedOff().substr(0, 5), "C:\\WP");
}

TEST_F(StartUpTest, LargeStartChoiceHighlightsTheLastLine) {
  StandardNetwork();
  Keys({console::key::kEsc});
  EXPECT_TRUE(Run(Args(40, 1)));
  const auto& page = LastReadPage();
  EXPECT_NE(page.Attr(3, 22), page.Attr(3, 4));
}

}  // namespace
}  // namespace shell::testing

namespace shell::testing {
namespace {

// A user list made with another record length is a fatal error of the
// keyed-file engine: the program ends without a hand-off and without
// saving, and the error report lies in the current directory.
TEST_F(ShellTest, AUserListOfAnotherRecordLengthEndsWithTheErrorReportAndNoHandOff) {
  WriteMenu(StandardMenu());
  keyfiles::DataFile data;
  keyfiles::MakeFile(data, net_.File(kUserDataName), 100);
  ASSERT_TRUE(keyfiles::CallOK());
  keyfiles::CloseFile(data);
  keyfiles::IndexFile index;
  keyfiles::MakeIndex(index, net_.File(kUserIndexName), 16, 0);
  keyfiles::CloseIndex(index);
  const std::string menuBefore = ReadFileBytes(MenuPath());

  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(net_.Path());
  platform_.PushText("x");
  const bool returned = Run();
  std::filesystem::current_path(cwd);

  EXPECT_FALSE(returned);
  ASSERT_TRUE(end_.has_value());
  EXPECT_EQ(end_->exitCode, kExitFatalError);
  EXPECT_EQ(end_->reason, net_.File(kUserDataName) +
                              ", record 0: error 100: Disk read error"
                              " (See VIRIDED.ERR for more information)");
  EXPECT_FALSE(handOff_.Text().has_value());
  EXPECT_TRUE(std::filesystem::exists(net_.File("VIRIDED.ERR")));
  EXPECT_EQ(ReadFileBytes(MenuPath()), menuBefore);
}

TEST_F(StartUpTest, SyncOnInTheUserDirectoryTurnsSyncsOnForTheDesk) {
  StandardNetwork();
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present);
    if (present) std::ofstream(net_.File(sharing::kNetworkSyncFileName)).put('\n');
    if (!present) std::filesystem::remove(net_.File(sharing::kNetworkSyncFileName));
    Keys({console::key::kEsc});
    // The desk runs on the network as RunShell opens it, whose policy its
    // changes are given.
    const auto network = stores::Network::Open(platform::FileSystem::Posix(), Args().UserDir);
    EXPECT_EQ(network->Sync().network, present);
    EXPECT_TRUE(Run());
  }
}

}  // namespace
}  // namespace shell::testing

namespace shell::testing {
namespace {

// The reason names the real cause: a directory in the menu file's place
// is not a missing file, and neither is a file the user may not open.
// Permissions hold only for an account without privileges: as root (CI)
// the part that needs them runs in a child process as a made-up account
// that owns the network; elsewhere as the user running the tests.
TEST_F(StartUpTest, TheReasonNamesTheRealCause) {
  WriteUsers({{'A', "ALICE"}});
  std::filesystem::create_directories(MenuPath());
  // Each start in a child process of its own: a fresh screen and key queue.
  EXPECT_TRUE(testsupport::RunInChild(
      [&] { ExpectFatal(kMenuFileMissing, kExitMenuFile, MenuPath() + ": Is a directory"); }));
  std::filesystem::remove(MenuPath());
  WriteMenu(StandardMenu());
  std::function<bool(const std::function<void()>&)> inChild = testsupport::RunInChild;
  if (::geteuid() == 0) {
    const std::string why = testsupport::AccountsUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const testsupport::Account member{testsupport::FreeUserIds(1)[0], testsupport::FreeGroupIds(1)[0], {}};
    testsupport::ChownTree(net_.Path(), member.uid, member.gid);
    inChild = [member](const std::function<void()>& body) { return testsupport::RunAs(member, 022, body); };
  }
  EXPECT_TRUE(inChild([&] {
    ASSERT_EQ(::chmod(MenuPath().c_str(), 0400), 0);
    ExpectFatal(kMenuFileMissing, kExitMenuFile, MenuPath() + ": Permission denied");
    ASSERT_EQ(::chmod(MenuPath().c_str(), 0600), 0);
  }));
  EXPECT_TRUE(inChild([&] {
    ASSERT_EQ(::chmod(net_.File(kUserDataName).c_str(), 0), 0);
    ExpectFatal(kUserListMissing, kExitUserList, net_.File(kUserDataName) + ": Permission denied");
  }));
}

// The user list is only read: a list the user may not write does, and its
// files keep their bytes and modification times.
TEST_F(StartUpTest, TheUserListIsOpenedForReadingOnly) {
  StandardNetwork();
  const std::string data = net_.File(kUserDataName), index = net_.File(kUserIndexName);
  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  for (const auto& path : {data, index}) {
    std::filesystem::last_write_time(path, past);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  }
  const std::string dataBefore = ReadFileBytes(data), indexBefore = ReadFileBytes(index);
  Keys({console::key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_NE(PageRow(LastReadPage(), 2).find("DESKHALL - ALICE"), std::string::npos);
  for (const auto& path : {data, index}) EXPECT_EQ(std::filesystem::last_write_time(path), past) << path;
  EXPECT_EQ(ReadFileBytes(data), dataBefore);
  EXPECT_EQ(ReadFileBytes(index), indexBefore);
}

}  // namespace
}  // namespace shell::testing
