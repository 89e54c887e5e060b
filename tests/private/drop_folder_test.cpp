// The drop folder of a private store: a sender holds nothing of the
// owner's, learns nothing of the store, and what the folder holds besides
// sound drops never stops the owner's fold.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "stores/private_network.h"
#include "tests/private/private_network_fixture.h"
#include "tests/support/lock_probe.h"

namespace privatenet {
namespace {

using sharedcheck::CountOf;

class DropFolderTest : public PrivateNetworkTest {
 protected:
  std::string Folder(char letter) const { return Store(letter) + "/DROP"; }

  // A drop file planted by root as `uid` of the drop group.
  void Plant(const std::string& name, const std::string& bytes, unsigned uid) const {
    const std::string path = Folder('B') + "/" + name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(::chown(path.c_str(), uid, kDropGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  }

  static std::string SoundDrop(unsigned sender, const std::string& text) {
    stores::Drop drop;
    drop.id = 0x1234567890ABCDEFull ^ text.size();
    drop.sender = sender;
    drop.record = stores::BuildMessageRecord("27.01.05 Tue", "01:02:03", "CAROL", "BOB",
                                             {stores::PrepareLine(text), stores::PrepareLine(""),
                                              stores::PrepareLine(""), stores::PrepareLine("")});
    return stores::EncodeDrop(drop);
  }
};

// A sender stops its drop program in the middle: the program holds no lock
// and no file of BOB's store, other senders' drops go on, and BOB's fold
// takes them in; once it goes on, its message arrives too.
TEST_F(DropFolderTest, ASenderWhoStopsItsDropHoldsNothing) {
  int in[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  const std::string setpriv = platform::FindOnPath("setpriv");
  const std::string drop = Drop();
  const std::string cwd = dir_.Path();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const std::string reuid = "--reuid=" + std::to_string(kCarol), regid = "--regid=" + std::to_string(GroupOf(kCarol));
    ::execl(setpriv.c_str(), setpriv.c_str(), reuid.c_str(), regid.c_str(), "--clear-groups", "--", drop.c_str(),
            "net", "BOB", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  const std::string message = Message("stopped one");
  ASSERT_EQ(::write(in[1], message.data(), 80), 80);
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));

  // Nothing of BOB's store is open in it.
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    EXPECT_EQ(target.find(Store('B')), std::string::npos) << target;
  }
  EXPECT_EQ(DropAs(kAlice, {"net", "BOB"}, Message("meanwhile")).code, 0);
  EXPECT_EQ(Post(kAlice, {"BOB", "--", "and more"}).code, 0);
  const auto texts = Texts('B');
  EXPECT_EQ(CountOf(texts, "AND MORE"), 1);
  EXPECT_EQ(CountOf(texts, "MEANWHILE"), 1);

  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ASSERT_EQ(::write(in[1], message.data() + 80, message.size() - 80), static_cast<ssize_t>(message.size() - 80));
  ::close(in[1]);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(CountOf(Texts('B'), "STOPPED ONE"), 1);
}

// Under any file size limit a drop ends the same whatever the size of the
// store: it never writes anything whose size depends on it.
TEST_F(DropFolderTest, AFileSizeLimitTellsNothingOfTheStoresSize) {
  const std::vector<std::string> limits = {"0", "1", "2", "100"};  // in 512-byte blocks (sh's ulimit -f)
  const auto outcomes = [&] {
    std::vector<int> codes;
    for (const std::string& limit : limits) {
      const RunOutcome run = RunAs(kCarol, {"/bin/sh", "-c", "ulimit -f " + limit + "; exec \"$0\" \"$@\"", Drop(),
                                            "net", "BOB"},
                                   Message("probe " + limit), {}, dir_.Path());
      codes.push_back(run.code);
    }
    return codes;
  };
  const std::vector<int> small = outcomes();
  for (int i = 0; i < 300; ++i) ASSERT_EQ(DropAs(kAlice, {"net", "BOB"}, Message("filler " + std::to_string(i))).code, 0);
  ASSERT_EQ(FoldAs('B'), 0);
  const std::vector<int> large = outcomes();
  EXPECT_EQ(small, large);
  EXPECT_EQ(small.front(), stores::drop_exit::kFailed) << "no room for the drop file at all";
  EXPECT_EQ(small.back(), stores::drop_exit::kDelivered);
  EXPECT_EQ(sharedcheck::StoreProblem(Store('B')), "");
}

// Damaged, oversized and alien files in the drop folder stay where they
// are and are told by deskcheck; the sound drops beside them are taken in.
TEST_F(DropFolderTest, WhatCannotBeFoldedIsLeftAsideAndTold) {
  std::string truncated = SoundDrop(kCarol, "short");
  truncated.resize(100);
  std::string badCheck = SoundDrop(kCarol, "bad check");
  badCheck[200] = static_cast<char>(badCheck[200] ^ 1);
  Plant("M00001", truncated, kCarol);
  Plant("M00002", badCheck, kCarol);
  Plant("M00003", SoundDrop(kCarol, "not mine"), kAlice);
  Plant("M00004", std::string(5000, 'x'), kCarol);
  ASSERT_EQ(::symlink("M00002", (Folder('B') + "/M00005").c_str()), 0);
  ASSERT_EQ(::mkfifo((Folder('B') + "/M00006").c_str(), 0644), 0);
  Plant("M00007", SoundDrop(kCarol, "planted but sound"), kCarol);
  ASSERT_EQ(DropAs(kAlice, {"net", "BOB"}, Message("real one")).code, 0);

  EXPECT_EQ(Texts('B'), (std::vector<std::string>{"REAL ONE", "PLANTED BUT SOUND"}));
  for (const char* name : {"M00001", "M00002", "M00003", "M00004", "M00005", "M00006"})
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(Folder('B') + "/" + name))) << name;
  std::size_t waiting = 0;
  std::vector<stores::DropAside> aside;
  ASSERT_TRUE(stores::LookAtDrops(Store('B'), &waiting, &aside));
  EXPECT_EQ(waiting, 0u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"M00001", "wrong length"}, {"M00002", "bad check"}, {"M00003", "another account's file"},
      {"M00004", "oversized"},    {"M00005", "a symbolic link"}, {"M00006", "not a plain file"}};
  ASSERT_EQ(aside.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(aside[i].name, expected[i].first);
    EXPECT_EQ(aside[i].why.rfind(expected[i].second, 0), 0u) << aside[i].name << ": " << aside[i].why;
  }
  const std::string deskcheck = "env DESKHALL_MSGDROP='" + Drop() + "' " + testsupport::Tool("deskcheck");
  (void)testsupport::RunIn(Net(), deskcheck);
  const std::string report = testsupport::ReadAll(Net() + "/out");
  for (const auto& [name, why] : expected)
    EXPECT_NE(report.find("DROP/" + name + " is left aside, not taken in: " + why), std::string::npos) << report;
  // Nothing more comes of them at the next fold.
  EXPECT_EQ(Texts('B').size(), 2u);
}

// A folder with as many drops waiting as the map allows refuses the next
// one and says so; once the owner has taken them in, drops go on.
TEST_F(DropFolderTest, AFullDropFolderRefusesTheNextDrop) {
  stores::AccountMap map;
  std::string problem;
  ASSERT_TRUE(stores::ReadTrustedAccountMap(Net(), &map, &problem)) << problem;
  map.dropLimit = 3;
  map.dropLimitGiven = true;
  {
    std::ofstream(Net() + "/PRIVATE.MAP") << stores::FormatAccountMap(map);
  }
  for (int i = 0; i < 3; ++i) ASSERT_EQ(DropAs(kAlice, {"net", "BOB"}, Message("fill " + std::to_string(i))).code, 0);
  const RunOutcome full = DropAs(kCarol, {"net", "BOB"}, Message("one too many"));
  EXPECT_EQ(full.code, stores::drop_exit::kRefused) << full.output;
  EXPECT_NE(full.output.find("the drop folder of BOB is full (3 messages waiting); try again later"),
            std::string::npos)
      << full.output;
  EXPECT_EQ(Texts('B').size(), 3u);
  EXPECT_EQ(DropAs(kCarol, {"net", "BOB"}, Message("one too many")).code, 0);
  EXPECT_EQ(CountOf(Texts('B'), "ONE TOO MANY"), 1);
}

// msgpost run by a member takes in the drops waiting for the member's own
// store, as the member's desk does.
TEST_F(DropFolderTest, MsgpostRunByTheOwnerTakesInItsDrops) {
  ASSERT_EQ(Post(kCarol, {"BOB", "--", "for bob"}).code, 0);
  EXPECT_TRUE(sharedcheck::ListedTexts(Store('B')).empty()) << "waits in the drop folder";
  const RunOutcome posted = Post(kBob, {"ALICE", "--", "for alice"});
  EXPECT_EQ(posted.code, 0) << posted.output;
  EXPECT_EQ(sharedcheck::ListedTexts(Store('B')), std::vector<std::string>{"FOR BOB"});
  EXPECT_TRUE(sharedcheck::ListedTexts(Store('A')).empty()) << "ALICE's drop waits for ALICE";
}

}  // namespace
}  // namespace privatenet
