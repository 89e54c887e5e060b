// One network, several accounts, as the README sets it up: three members
// of one group (ALICE, BOB, CAROL) and an outsider, each a Unix account of
// its own, under the umasks 022, 002 and 077. As root (CI) the accounts
// and the group are made-up ids (no /etc entries) and the programs run as
// them through setpriv; elsewhere these tests say why and are skipped.
//
// Shown here: the README's steps work as written for every member; each
// member's message and broadcast appears on the other members' running
// desks; the outsider is refused with the file's name and "Permission
// denied"; nothing is writable by everyone; deskcheck finds every file
// sound and shared. Then a store, a station and their directories made
// read-only in turn, and a sticky station directory: for the desk, msgpost
// and newspost nothing is written (no journal is skipped, no stamp left
// old), the user is told the cause, and deskcheck names the file.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/accounts.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::Account;
using testsupport::BinaryPath;
using testsupport::ExitStatusOf;
using testsupport::PtyOptions;
using testsupport::PtySession;
using testsupport::ReadAll;

// A weekday that is not today: items broadcast with it stay for days.
std::string RemoveDayNotToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return std::to_string((local.tm_wday + 3) % 7);
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct Member {
  std::string name;    // ALICE
  std::string letter;  // A
  Account account;
};

class NetworkAccounts : public ::testing::TestWithParam<mode_t> {
 protected:
  void SetUp() override {
    const std::string why = testsupport::AccountsUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    mask_ = GetParam();
    oldMask_ = ::umask(mask_);  // the desks' processes start with it
    const std::vector<gid_t> gids = testsupport::FreeGroupIds(5);
    const std::vector<uid_t> uids = testsupport::FreeUserIds(4);
    group_ = gids[0];
    const char* names[] = {"ALICE", "BOB", "CAROL"};
    for (int i = 0; i < 3; ++i)
      members_.push_back(Member{names[i], std::string(1, static_cast<char>('A' + i)),
                                Account{uids[static_cast<std::size_t>(i)], gids[static_cast<std::size_t>(i) + 1], {group_}}});
    outsider_ = Account{uids[3], gids[4], {}};
    // The accounts reach the network through the temporary directory.
    ASSERT_EQ(::chmod(base_.Path().c_str(), 0755), 0);
    srv_ = base_.File("srv");
  }

  void TearDown() override {
    if (oldMask_ != static_cast<mode_t>(-1)) ::umask(oldMask_);
  }

  // `command` as `account` in the user directory, with the test's umask;
  // its output in out and err beside the network (written by root).
  int As(const Account& account, const std::string& command) {
    return ExitStatusOf("cd " + Quoted(srv_) + " && (" + testsupport::SetprivCommand(account, mask_) + "/bin/sh -c " +
                        Quoted(command) + ") >" + Quoted(base_.File("out")) + " 2>" + Quoted(base_.File("err")) +
                        " </dev/null");
  }
  std::string Out() const { return ReadAll(base_.File("out")); }
  std::string Err() const { return ReadAll(base_.File("err")); }
  static std::string Tool(const std::string& name) { return Quoted(BinaryPath(name)); }

  // The README's steps ("Setting up a network by hand"), as root, then as
  // ALICE, then as each member.
  void SetUpAsTheReadmeSays() {
    const Member& alice = members_[0];
    ASSERT_EQ(ExitStatusOf("install -d -o " + std::to_string(alice.account.uid) + " -g " + std::to_string(group_) +
                           " -m 2770 " + Quoted(srv_)),
              0);
    ASSERT_EQ(As(alice.account, "printf 'ALICE\\nBOB\\nCAROL\\n\\n\\n\\n\\n\\n' | " + Tool("userprep") + " && " +
                                    Tool("newsprep") + " news/LOBBY.DAT"),
              0)
        << Err();
    for (const Member& m : members_) {
      ASSERT_EQ(As(m.account, Tool("menuprep") + " --name " + m.name + " --station Lobby=news/LOBBY.DAT menus/" + m.letter),
                0)
          << m.name << ": " << Err();
    }
  }

  // Every path of the network: in the network's group, and nothing
  // writable by everyone; every directory writable by the group and
  // setgid.
  void ExpectSharedAndNotWorldWritable() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(srv_)) {
      struct stat st {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      const std::string path = entry.path().string();
      EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << path << " is writable by everyone";
      EXPECT_EQ(st.st_gid, group_) << path << " is not in the network's group";
      if (S_ISDIR(st.st_mode) && path.find("/menus/") == std::string::npos) {
        EXPECT_EQ(st.st_mode & 02070, 02070u) << path;
      } else if (S_ISREG(st.st_mode) && path.find(".FLG") == std::string::npos &&
                 path.find("/menus/") == std::string::npos) {
        EXPECT_EQ(st.st_mode & 0060, 0060u) << path << " is not readable and writable by the group";
      }
    }
  }

  // A member's desk, started as the README's deskrun line starts it: from
  // the member's own home directory with the network's path (the stations
  // are found beneath it), or in the network's directory.
  enum class StartIn { kHome, kNetwork };
  std::unique_ptr<PtySession> Desk(const Member& m, StartIn where = StartIn::kNetwork) {
    PtyOptions options;
    options.argv = testsupport::SetprivPrefix(m.account);
    const bool home = where == StartIn::kHome;
    const std::string userDir = home ? srv_ : std::string(".");
    const std::string menuDir = home ? srv_ + "/menus/" + m.letter : "menus/" + m.letter;
    for (const std::string& arg : {BinaryPath("deskhall"), userDir, menuDir, std::string("0"), std::string("0"),
                                   std::string("1"), std::string("1")})
      options.argv.push_back(arg);
    options.cwd = srv_;
    if (home) {
      options.cwd = base_.File("home-" + m.letter);
      EXPECT_EQ(ExitStatusOf("install -d -o " + std::to_string(m.account.uid) + " -m 700 " + Quoted(options.cwd)), 0);
    }
    auto desk = std::make_unique<PtySession>(options);
    EXPECT_TRUE(desk->WaitForRow(2, "DESKHALL - " + m.name)) << m.name << "\n" << desk->Screen();
    EXPECT_TRUE(desk->WaitForRow(13, "Menu Choices")) << desk->Screen();
    desk->Pump(300);
    return desk;
  }

  static void Type(PtySession& desk, const std::string& text) {
    for (const char c : text) desk.SendKey(c == ' ' ? "Space" : std::string(1, c));
  }

  // From the main menu: the message center, a message to the users marked
  // in `to` (one flag per user of the list, in name order), back to the
  // main menu.
  static void Send(PtySession& desk, const std::vector<bool>& to, const std::string& text) {
    desk.SendKey("0");
    desk.Pump(300);
    desk.SendKey("Insert");
    ASSERT_TRUE(desk.WaitForText("<ENTER>=Finish")) << desk.Screen();
    for (std::size_t i = 0; i < to.size(); ++i) {
      if (to[i]) desk.SendKey("Space");
      if (i + 1 < to.size()) desk.SendKey("Down");
    }
    desk.SendKey("Enter");
    ASSERT_TRUE(desk.WaitForText("Selected Recipients")) << desk.Screen();
    Type(desk, text);
    for (int line = 0; line < 4; ++line) desk.SendKey("Enter");
    desk.Pump(500);
  }
  static void BackToMainMenu(PtySession& desk) {
    desk.SendKey("Esc");
    desk.Pump(300);
  }

  // From the main menu: Insert on the Lobby of the station list.
  static void InsertOnTheLobby(PtySession& desk) {
    desk.SendKey("9");
    ASSERT_TRUE(desk.WaitForText("Lobby")) << desk.Screen();
    desk.Pump(200);
    desk.SendKey("Insert");
  }
  // From the main menu: a broadcast to the Lobby; the station list stays.
  static void Broadcast(PtySession& desk, const std::string& text) {
    InsertOnTheLobby(desk);
    ASSERT_TRUE(desk.WaitForText("(0=Sun .. 6=Sat)")) << desk.Screen();
    Type(desk, text);
    desk.SendKey("Enter");
    desk.SendKey(RemoveDayNotToday());
    desk.SendKey("Enter");
    desk.Pump(500);
  }

  static void Leave(PtySession& desk) {
    desk.SendKey("Esc");
    desk.Pump(200);
    desk.SendKey("Esc");
    EXPECT_TRUE(desk.WaitExit(5000, nullptr)) << desk.Screen();
  }

  // Every file of the network with its bytes, for "nothing written".
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(srv_))
      files[entry.path().string()] = entry.is_regular_file() ? ReadAll(entry.path().string()) : std::string("<dir>");
    return files;
  }
  // The paths whose contents differ between two snapshots (made, gone or
  // changed), for a readable failure.
  static std::string Changed(const std::map<std::string, std::string>& before,
                             const std::map<std::string, std::string>& after) {
    std::string changed;
    for (const auto& [path, bytes] : after) {
      const auto old = before.find(path);
      if (old == before.end()) changed += "made " + path + "; ";
      else if (old->second != bytes) changed += "changed " + path + "; ";
    }
    for (const auto& [path, bytes] : before)
      if (after.count(path) == 0) changed += "gone " + path + "; ";
    return changed;
  }
  // The journals of changes in flight: those with bytes in them (the empty
  // journal each change keeps for the next is none).
  std::string Journals() const {
    std::string found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(srv_))
      if (entry.path().extension() == ".JNL" && entry.is_regular_file() && entry.file_size() > 0)
        found += entry.path().string() + " ";
    return found;
  }

  testsupport::TempDir base_;
  std::string srv_;
  mode_t mask_ = 022;
  mode_t oldMask_ = static_cast<mode_t>(-1);
  gid_t group_ = 0;
  std::vector<Member> members_;
  Account outsider_;
};

TEST_P(NetworkAccounts, MembersShareMessagesAndNewsTheOutsiderIsRefused) {
  SetUpAsTheReadmeSays();
  ExpectSharedAndNotWorldWritable();
  ASSERT_EQ(As(members_[1].account, Tool("deskcheck")), 0) << Out() << Err();
  EXPECT_NE(Out().find("deskcheck: every file is sound\n"), std::string::npos) << Out();

  std::vector<std::unique_ptr<PtySession>> desks;
  for (const Member& m : members_) desks.push_back(Desk(m, StartIn::kHome));
  for (std::size_t i = 0; i < members_.size(); ++i) {
    SCOPED_TRACE(members_[i].name);
    std::vector<bool> others(members_.size(), true);
    others[i] = false;
    Send(*desks[i], others, "note from " + members_[i].name);
    BackToMainMenu(*desks[i]);
    Broadcast(*desks[i], "news from " + members_[i].name);
    BackToMainMenu(*desks[i]);
  }
  // Every desk shows the other members' messages and broadcasts.
  for (std::size_t i = 0; i < members_.size(); ++i) {
    for (std::size_t j = 0; j < members_.size(); ++j) {
      if (i == j) continue;
      SCOPED_TRACE(members_[j].name + " on " + members_[i].name + "'s desk");
      // A desk left alone for 30 seconds shows its screen saver: a key
      // that does nothing else brings the desk back.
      desks[i]->SendKey("Up");
      desks[i]->Pump(300);
      EXPECT_TRUE(desks[i]->WaitForText("NOTE FROM " + members_[j].name, 20000)) << desks[i]->Screen();
      EXPECT_TRUE(desks[i]->WaitForRow(24, "From " + members_[j].name + ": NEWS FROM " + members_[j].name, 30000))
          << desks[i]->Row(24);
    }
  }
  for (auto& desk : desks) Leave(*desk);
  ExpectSharedAndNotWorldWritable();
  EXPECT_EQ(Journals(), "");
  ASSERT_EQ(As(members_[2].account, Tool("deskcheck")), 0) << Out() << Err();

  // The outsider: refused everywhere, with the file and "Permission
  // denied"; nothing changes.
  const auto before = Snapshot();
  EXPECT_EQ(As(outsider_, Tool("msgpost") + " --sender alice bob -- sneaky"), 1);
  EXPECT_EQ(Err(), "msgpost: cannot open the user list User.dat: Permission denied; nothing sent\n");
  EXPECT_EQ(As(outsider_, Tool("newspost") + " news/LOBBY.DAT sneaky"), 1);
  EXPECT_EQ(Err(), "newspost: not added: cannot open news/LOBBY.DAT: Permission denied\n");
  EXPECT_EQ(As(outsider_, Tool("userprep") + " --add EVE"), 1);
  EXPECT_EQ(Err(), "userprep: cannot open the lock file User.lck: Permission denied; the user list is unchanged\n");
  EXPECT_EQ(As(outsider_, Tool("userprep") + " --list"), 1);
  EXPECT_EQ(Err(), "userprep: cannot read the user list: User.dat: Permission denied\n");
  EXPECT_EQ(As(outsider_, Tool("deskcheck")), 3) << Out();
  EXPECT_EQ(Err(), "deskcheck: not checked: cannot open the user directory .: Permission denied\n");
  // Named from outside it, the directory is there: its files were not
  // checked.
  EXPECT_EQ(As(outsider_, Tool("deskcheck") + " " + Quoted(srv_)), 3) << Out();
  EXPECT_NE(Out().find("User.dat, User.nx1: not checked: cannot open User.dat: Permission denied; "), std::string::npos)
      << Out();
  EXPECT_NE(Out().find("deskcheck: not every file could be checked"), std::string::npos) << Out();
  {
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    PtyOptions options;
    options.argv = testsupport::SetprivPrefix(outsider_);
    for (const std::string& arg : {BinaryPath("deskhall"), std::string("."), std::string("menus/A")})
      options.argv.push_back(arg);
    options.cwd = srv_;
    options.stderrFd = err[1];
    PtySession desk(options);
    ::close(err[1]);
    ASSERT_TRUE(desk.WaitForText("MM.DAT not found!")) << desk.Screen();
    desk.SendKey("x");
    int status = -1;
    ASSERT_TRUE(desk.WaitExit(5000, &status));
    std::string line;
    char chunk[256];
    for (ssize_t n; (n = ::read(err[0], chunk, sizeof chunk)) > 0;) line.append(chunk, static_cast<std::size_t>(n));
    ::close(err[0]);
    EXPECT_EQ(line, "deskhall: menus/A/MM.DAT: Permission denied\n");
  }
  EXPECT_EQ(Changed(before, Snapshot()), "");
}

// A store, a station and their directories made read-only in turn (and a
// sticky station directory with another member's stamp): nothing is
// written, no journal is left, the user is told the cause, deskcheck names
// the file.
TEST_P(NetworkAccounts, WhatCannotBeWrittenIsRefusedAndTold) {
  SetUpAsTheReadmeSays();
  const Account& alice = members_[0].account;
  const Account& bob = members_[1].account;
  // One delivery and one broadcast first, so that the lock files and the
  // stamps are there, made by ALICE.
  ASSERT_EQ(As(alice, Tool("msgpost") + " --sender alice bob -- first"), 0) << Err();
  ASSERT_EQ(As(alice, Tool("newspost") + " news/LOBBY.DAT first"), 0) << Err();

  struct Case {
    std::string name;
    std::string change;   // run as root
    std::string undo;     // run as root
    std::string msgpost;  // its line on standard error, "" when msgpost is not tried
    std::string newspost;
    std::string desk;     // a part of the desk's status line text
    std::string deskcheck;
    // False where the change now goes through: its files, its stamp and the
    // journal the last change kept are all there and writable, so neither
    // the directory's rights nor its sticky bit stop it (nothing needs to
    // be made or renamed); deskcheck still names the directory.
    bool refused = true;
  };
  const Case cases[] = {
      {"BOB's store files read-only", "chmod a-w B/Message.dat B/Message.nx1", "chmod ug+w B/Message.dat B/Message.nx1",
       "msgpost: not delivered to BOB: cannot open ./B/Message.dat: Permission denied\n", "",
       "Not delivered to BOB: cannot open ./B/Message.dat: Permission denied",
       // deskcheck reads the files without writing them, so it checks them
       // and tells what stops the members.
       "B/Message.dat: members cannot share it: the group cannot write it"},
      {"BOB's store directory read-only", "chmod a-w B", "chmod ug+w B",
       "msgpost: not delivered to BOB: cannot write in ./B: Permission denied\n", "",
       "Not delivered to BOB: cannot write in ./B: Permission denied",
       "B/: members cannot share it: the group cannot make files in it", false},
      {"the station read-only", "chmod a-w news/LOBBY.DAT", "chmod ug+w news/LOBBY.DAT", "",
       "newspost: not added: cannot open news/LOBBY.DAT: Permission denied\n",
       "Not broadcast: cannot open news/LOBBY.DAT: Permission denied",
       "news/LOBBY.DAT: members cannot share it: the group cannot write it"},
      {"the station's directory read-only", "chmod a-w news", "chmod ug+w news", "",
       "newspost: not added: cannot write in news: Permission denied\n",
       "Not broadcast: cannot write in news: Permission denied",
       "news/: members cannot share it: the group cannot make files in it", false},
      {"a sticky station directory with ALICE's stamp", "chmod +t news", "chmod -t news", "",
       "newspost: not added: cannot renew the change stamp news/LOBBY.FLG: Operation not permitted\n",
       "Not broadcast: cannot renew the change stamp news/LOBBY.FLG: Operation not permitted",
       "news/: members cannot share it: sticky", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ExitStatusOf("cd " + Quoted(srv_) + " && " + c.change), 0);
    if (!c.refused) {
      if (!c.msgpost.empty()) {
        EXPECT_EQ(As(bob, Tool("msgpost") + " --sender bob bob -- second"), 0) << Err();
      }
      if (!c.newspost.empty()) {
        EXPECT_EQ(As(bob, Tool("newspost") + " news/LOBBY.DAT second"), 0) << Err();
      }
      EXPECT_EQ(Journals(), "");
      EXPECT_NE(As(alice, Tool("deskcheck")), 0);
      EXPECT_NE(Out().find(c.deskcheck), std::string::npos) << Out();
      ASSERT_EQ(ExitStatusOf("cd " + Quoted(srv_) + " && " + c.undo), 0);
      continue;
    }
    // The change from a desk (ALICE's message to BOB, BOB's broadcast),
    // told on its status line; the desk is started first (its start makes
    // the lock file and stamp of its own store where they are missing).
    {
      auto desk = Desk(c.msgpost.empty() ? members_[1] : members_[0]);
      const auto before = Snapshot();
      if (!c.msgpost.empty()) {
        EXPECT_EQ(As(bob, Tool("msgpost") + " --sender bob bob -- second"), 1);
        EXPECT_EQ(Err(), c.msgpost);
      }
      if (!c.newspost.empty()) {
        EXPECT_EQ(As(bob, Tool("newspost") + " news/LOBBY.DAT second"), 1);
        EXPECT_EQ(Err(), c.newspost);
      }
      EXPECT_EQ(Changed(before, Snapshot()), "") << "nothing is written";
      if (!c.msgpost.empty()) {
        Send(*desk, {false, true, false}, "from the desk");
      } else {
        InsertOnTheLobby(*desk);
      }
      const std::string head = c.desk.substr(0, c.desk.find(':'));
      const std::string tail = c.desk.substr(c.desk.rfind(':') + 2);
      EXPECT_TRUE(desk->WaitForText(head, 8000)) << desk->Screen();
      EXPECT_TRUE(desk->WaitForText(tail, 15000)) << desk->Screen();
      desk->Pump(300);
      desk->SendKey("Esc");  // ends a scrolling text
      desk->Pump(300);
      EXPECT_EQ(Changed(before, Snapshot()), "") << "nothing is written by the desk";
      BackToMainMenu(*desk);
      Leave(*desk);
    }
    EXPECT_EQ(Journals(), "");
    EXPECT_NE(As(alice, Tool("deskcheck")), 0);
    EXPECT_NE(Out().find(c.deskcheck), std::string::npos) << Out();
    ASSERT_EQ(ExitStatusOf("cd " + Quoted(srv_) + " && " + c.undo), 0);
  }
  // Mended, every change goes through again.
  EXPECT_EQ(As(bob, Tool("msgpost") + " --sender bob alice -- third"), 0) << Err();
  EXPECT_EQ(As(bob, Tool("newspost") + " news/LOBBY.DAT third"), 0) << Err();
  EXPECT_EQ(As(alice, Tool("deskcheck")), 0) << Out();
}

INSTANTIATE_TEST_SUITE_P(Umasks, NetworkAccounts, ::testing::Values(mode_t{022}, mode_t{002}, mode_t{077}),
                         [](const ::testing::TestParamInfo<mode_t>& umask) {
                           return "umask" + std::string(umask.param == 022 ? "022" : umask.param == 002 ? "002" : "077");
                         });

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
