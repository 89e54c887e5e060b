// deskcheck on what stops the members of a network from sharing it (a
// directory or file the network's group cannot use, or that is not in the
// group, a shared directory that is not setgid or is sticky, anything
// everyone may write), and on files it could not check: "not checked" with
// the cause, never "sound", "missing" or "damaged".
#include "tools/group_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/directories.h"
#include "stores/station_file.h"
#include "tests/support/accounts.h"
#include "tests/tools/tools_fixture.h"
#include "tools/menu_maker.h"
#include "tools/network_check.h"
#include "tools/news_file_maker.h"
#include "tools/user_list_maker.h"
#include "windows/menu_file.h"

namespace tools_test {
namespace {

std::string Lines(const tools::NetworkReport& report) {
  std::string text;
  for (const auto& file : report.files)
    for (const auto& line : tools::ReportLines(file)) text += line + "\n";
  return text;
}

class GroupCheckTest : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    tools::SetLockWaitMs(0);
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    tools::SetLockWaitMs(tools::kLockWaitMs);
    InTempDir::TearDown();
  }

  // The user directory setgid (the README's set-up), then a network made
  // in it by the tools: ALICE and BOB, a station, a menu naming it.
  bool MakeSharedNetwork() {
    if (::chmod(".", 02770) != 0) return false;
    struct stat st {};
    if (::stat(".", &st) != 0 || (st.st_mode & S_ISGID) == 0) return false;
    MakeNetwork();
    return true;
  }
  static void MakeNetwork() {
    ListAnswers answers({"ALICE", "BOB"});
    ASSERT_TRUE(tools::MakeUserList(answers, /*syncs=*/false).written);
    ASSERT_EQ(platform::MakeSharedDirectories("news"), platform::dos::kOk);
    tools::MakeNewsFile("news/LOBBY.DAT", /*syncs=*/false);
    ASSERT_TRUE(stores::PostResult::kPosted == stores::PostNewsItem(platform::FileSystem::Posix(),
                                                                    sharing::SyncPolicy{}, "news/LOBBY.DAT",
                                                                    tools::BuildNewsItem('3', "ALICE", "HELLO")));
    ASSERT_EQ(platform::MakeSharedDirectories("menus/A"), platform::dos::kOk);
    tools::MenuPlan plan;
    plan.userName = "ALICE";
    plan.stations = {{"Lobby", "news/LOBBY.DAT"}};
    ASSERT_EQ(windows::WriteMenuFile(platform::FileSystem::Posix(), "menus/A/MM.DAT", tools::BuildMenuContents(plan), /*syncs=*/false),
              0);
  }

  mode_t oldMask_ = 022;
};

TEST_F(GroupCheckTest, ANetworkMadeByTheToolsInASetgidDirectoryIsShared) {
  if (!MakeSharedNetwork()) GTEST_SKIP() << "setgid directories not allowed here";
  const tools::NetworkReport report = tools::CheckNetwork(".", false, /*syncs=*/false);
  EXPECT_EQ(report.ExitCode(), tools::kExitSound) << Lines(report);
  for (const auto& file : report.files) EXPECT_NE(file.state, tools::FileState::kNotShared) << file.name;
}

TEST_F(GroupCheckTest, WhatStopsTheMembersIsNamedWithItsFix) {
  if (!MakeSharedNetwork()) GTEST_SKIP() << "setgid directories not allowed here";
  // The README followed without the tools making news/: a directory made
  // under umask 022 (drwxr-sr-x), and the station in it.
  ASSERT_EQ(::chmod("news", 02755), 0);
  ASSERT_EQ(::chmod("news/LOBBY.DAT", 0644), 0);
  ASSERT_EQ(::chmod("B", 03770), 0);  // sticky
  ASSERT_EQ(::chmod("A/Message.dat", 0666), 0);
  ASSERT_EQ(::chmod("A", 0770), 0);  // setgid lost
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown("B/Message.nx1", static_cast<uid_t>(-1), testsupport::FreeGroupIds(1)[0]), 0);
  }
  const tools::NetworkReport report = tools::CheckNetwork(".", false, /*syncs=*/false);
  EXPECT_EQ(report.ExitCode(), tools::kExitNotShared) << Lines(report);
  const std::string text = Lines(report);
  EXPECT_NE(text.find("news/: members cannot share it: the group cannot make files in it (drwxr-sr-x)\n"
                      "  the administrator runs, in the user directory: chmod g+rwx news\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("news/LOBBY.DAT: members cannot share it: the group cannot write it (-rw-r--r--)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("B/: members cannot share it: sticky: members cannot replace each other's change stamps in it"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("A/Message.dat: members cannot share it: writable by everyone"), std::string::npos) << text;
  EXPECT_NE(text.find("A/: members cannot share it: not setgid"), std::string::npos) << text;
  if (::geteuid() == 0) {
    EXPECT_NE(text.find("B/Message.nx1: members cannot share it: not in the network's group"), std::string::npos)
        << text;
  }
}

// A user directory that is not setgid is a network of one account: no
// group is asked for; only what everyone may write is reported.
TEST_F(GroupCheckTest, ANetworkOfOneAccountIsAskedOnlyAboutEveryone) {
  ASSERT_EQ(::chmod(".", 0755), 0);
  MakeNetwork();
  tools::NetworkReport report = tools::CheckNetwork(".", false, /*syncs=*/false);
  EXPECT_EQ(report.ExitCode(), tools::kExitSound) << Lines(report);
  ASSERT_EQ(::chmod("news", 0777), 0);
  report = tools::CheckNetwork(".", false, /*syncs=*/false);
  EXPECT_EQ(report.ExitCode(), tools::kExitNotShared) << Lines(report);
  EXPECT_NE(Lines(report).find("news/: members cannot share it: writable by everyone\n"
                               "  the administrator runs, in the user directory: chmod o-w news\n"),
            std::string::npos)
      << Lines(report);
}

// A station in a directory that cannot be read here, a store that does
// not open: "not checked" with the cause, and its own exit status; the
// network is never called sound then.
TEST_F(GroupCheckTest, WhatCannotBeCheckedIsNotCheckedWithTheCause) {
  MakeNetwork();
  const std::string dir = dir_.Path();
  const auto check = [] {
    ASSERT_EQ(::chmod("news", 0), 0);
    ASSERT_EQ(::chmod("B/Message.dat", 0), 0);
    const tools::NetworkReport report = tools::CheckNetwork(".", false, /*syncs=*/false);
    EXPECT_EQ(report.ExitCode(), tools::kExitNotChecked) << Lines(report);
    const std::string text = Lines(report);
    EXPECT_NE(text.find("news/LOBBY.DAT: not checked: cannot open news/LOBBY.DAT: Permission denied\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("B/Message.dat, Message.nx1 (BOB): not checked: cannot open B/Message.dat: Permission denied; "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("not there"), std::string::npos) << text;
    EXPECT_EQ(text.find("damaged"), std::string::npos) << text;
    ASSERT_EQ(::chmod("news", 0755), 0);
    ASSERT_EQ(::chmod("B/Message.dat", 0644), 0);
  };
  if (::geteuid() != 0) {
    check();
    return;
  }
  const std::string why = testsupport::AccountsUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  const testsupport::Account member{testsupport::FreeUserIds(1)[0], testsupport::FreeGroupIds(1)[0], {}};
  testsupport::ChownTree(dir, member.uid, member.gid);
  EXPECT_TRUE(testsupport::RunAs(member, 022, check));
}

}  // namespace
}  // namespace tools_test
