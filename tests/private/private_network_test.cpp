// A private network with real accounts: no member reaches another's store,
// messages arrive through the drop program, no account sends as another,
// and neither a hostile environment nor a link planted in a store (or a
// store directory swapped for a link) makes the drop program write
// anywhere but the recipient's store.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <fstream>

#include "sharing/rollback_journal.h"
#include "stores/message_store.h"
#include "stores/message_store_files.h"
#include "tests/private/private_network_fixture.h"

namespace privatenet {
namespace {

using sharedcheck::CountOf;

// What one member tries on another's store, and the errno it must get.
struct Attempt {
  const char* what;
  std::function<int(const std::string& store)> act;  // 0 or the errno
};

int Errno(bool ok) { return ok ? 0 : errno; }

const std::vector<Attempt>& Attempts() {
  static const std::vector<Attempt> attempts = {
      {"read Message.dat",
       [](const std::string& s) {
         const int fd = ::open((s + "/Message.dat").c_str(), O_RDONLY);
         return Errno(fd >= 0);
       }},
      {"read Message.nx1",
       [](const std::string& s) { return Errno(::open((s + "/Message.nx1").c_str(), O_RDONLY) >= 0); }},
      {"write Message.dat",
       [](const std::string& s) { return Errno(::open((s + "/Message.dat").c_str(), O_WRONLY) >= 0); }},
      {"list the directory",
       [](const std::string& s) {
         DIR* d = ::opendir(s.c_str());
         return Errno(d != nullptr);
       }},
      {"create a file in it",
       [](const std::string& s) {
         return Errno(::open((s + "/PLANTED").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666) >= 0);
       }},
      {"remove Message.dat", [](const std::string& s) { return Errno(::unlink((s + "/Message.dat").c_str()) == 0); }},
      {"rename the directory",
       [](const std::string& s) { return Errno(::rename(s.c_str(), (s + "-gone").c_str()) == 0); }},
  };
  return attempts;
}

TEST_F(PrivateNetworkTest, NoMemberReachesAnotherMembersStore) {
  for (const Attempt& attempt : Attempts()) {
    const std::string store = Store('B');
    EXPECT_EQ(AsAccount(kCarol, [&] { return attempt.act(store); }), EACCES) << "CAROL: " << attempt.what;
    EXPECT_EQ(AsAccount(kAlice, [&] { return attempt.act(store); }), EACCES) << "ALICE: " << attempt.what;
  }
  // The owner reads and lists it directly.
  for (const char* what : {"read Message.dat", "read Message.nx1", "list the directory"}) {
    for (const Attempt& attempt : Attempts())
      if (std::string(attempt.what) == what) {
        EXPECT_EQ(AsAccount(kBob, [&] { return attempt.act(Store('B')); }), 0) << "BOB: " << what;
      }
  }
}

TEST_F(PrivateNetworkTest, AMessageArrivesThroughTheDropProgramAndTheOwnerReadsAndDeletesIt) {
  const RunOutcome sent = Post(kCarol, {"BOB", "--", "hello bob"});
  ASSERT_EQ(sent.code, 0) << sent.output;
  EXPECT_NE(sent.output.find("delivered to BOB"), std::string::npos) << sent.output;
  EXPECT_EQ(Texts('B'), std::vector<std::string>{"HELLO BOB"});
  EXPECT_EQ(sharedcheck::StoreProblem(Store('B')), "");
  // BOB's desk lists and deletes its own store directly, as BOB.
  const std::string net = Net();
  const int owner = AsAccount(kBob, [&] {
    keyfiles::KeyFilesInit();
    const auto store = stores::OpenStoreDirectory(net, "B");
    if (store == nullptr) return 10;
    std::optional<std::uint64_t> stamp;
    std::vector<stores::MessageEntry> listed;
    if (stores::ListStore(platform::FileSystem::Posix(), sharing::SyncPolicy{}, *store, &stamp, [&](const stores::MessageEntry& e) { listed.push_back(e); }) !=
        stores::ListResult::kListed)
      return 11;
    if (listed.size() != 1 || listed[0].Sender.substr(0, 5) != "CAROL") return 12;
    return stores::DeleteShownMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, *store, listed[0]) == stores::DeleteResult::kDeleted ? 0 : 13;
  });
  EXPECT_EQ(owner, 0);
  EXPECT_TRUE(Texts('B').empty());
  // The drop program's next delivery works after the owner's change.
  EXPECT_EQ(Post(kAlice, {"BOB", "--", "second"}).code, 0);
  EXPECT_EQ(Texts('B'), std::vector<std::string>{"SECOND"});
}

// ALICE's account cannot send as BOB: msgpost refuses the sender before
// anything is sent, and the drop program cannot be told a sender at all.
TEST_F(PrivateNetworkTest, AnAccountCannotSendAsAnotherUser) {
  const RunOutcome forged = Post(kAlice, {"--sender", "BOB", "CAROL", "--", "from bob"});
  EXPECT_EQ(forged.code, 1) << forged.output;
  EXPECT_NE(forged.output.find("you send as ALICE"), std::string::npos) << forged.output;
  EXPECT_TRUE(Texts('C').empty());
  const RunOutcome direct = DropAs(kAlice, {"--sender", "BOB", "net", "CAROL"}, Message("from bob"));
  EXPECT_EQ(direct.code, stores::drop_exit::kUsage) << direct.output;
  const RunOutcome extra = DropAs(kAlice, {"net", "CAROL", "BOB"}, Message("from bob"));
  EXPECT_EQ(extra.code, stores::drop_exit::kUsage) << extra.output;
  EXPECT_TRUE(Texts('C').empty());
  // Sent plainly, the message is ALICE's.
  ASSERT_EQ(Post(kAlice, {"CAROL", "--", "from alice"}).code, 0);
  ASSERT_EQ(FoldAs('C'), 0);
  keyfiles::DataFile data;
  keyfiles::IndexFile index;
  ASSERT_TRUE(stores::OpenStore(Store('C'), data, index));
  std::vector<std::string> senders;
  stores::ListMessages(data, index, [&](const stores::MessageEntry& e) { senders.push_back(e.Sender); });
  stores::CloseStore(data, index);
  EXPECT_EQ(senders, std::vector<std::string>{"ALICE           "});
  // An account that is no user of the network sends nothing.
  const RunOutcome stranger = DropAs(kStranger, {"net", "CAROL"}, Message("who"));
  EXPECT_EQ(stranger.code, stores::drop_exit::kRefused) << stranger.output;
  EXPECT_NE(stranger.output.find("is no user of this network"), std::string::npos) << stranger.output;
  EXPECT_EQ(Post(kStranger, {"CAROL", "--", "who"}).code, 1);
  EXPECT_EQ(Texts('C').size(), 1u);
}

// Every file under the test's folder: path, size and modification time.
std::map<std::string, std::string> Snapshot(const std::string& root, const std::string& except) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    if (path.rfind(except, 0) == 0) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    files[path] = std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_nsec) + "/" +
                  std::to_string(st.st_mode);
  }
  return files;
}

TEST_F(PrivateNetworkTest, AHostileEnvironmentChangesNothingButTheStore) {
  const std::vector<std::string> hostile = {
      "LD_PRELOAD=" + dir_.File("evil.so"), "LD_LIBRARY_PATH=" + dir_.Path(), "DESKHALL_SYNC=1",
      "DESKHALL_SINGLE_WORKSTATION=1", "TMPDIR=" + dir_.Path(), "TZ=../../../" + dir_.File("zone"),
      "HOME=" + dir_.Path(), "PATH=" + dir_.Path(), "IFS=/", "LANG=../" + dir_.Path()};
  const auto before = Snapshot(dir_.Path(), Store('B'));
  // Every standard descriptor closed, every permission bit in the umask:
  // no store file may become standard error, no file may be made unusable.
  const RunOutcome run = RunAs(kCarol,
                        {"/bin/sh", "-c", "umask 777; exec 0<&- 1>&- 2>&- ; exec \"$0\" \"$@\"", Drop(), "net", "BOB"},
                        "", hostile, dir_.Path());
  EXPECT_NE(run.code, 0) << "without its input it delivers nothing: " << run.output;
  const RunOutcome delivered = RunAs(kCarol, {"/bin/sh", "-c", "umask 777; exec 1>&- 2>&- ; exec \"$0\" \"$@\"", Drop(),
                                       "net", "BOB"},
                              Message("despite all"), hostile, dir_.Path());
  EXPECT_EQ(delivered.code, 0) << delivered.output;
  EXPECT_EQ(Texts('B'), std::vector<std::string>{"DESPITE ALL"});
  EXPECT_EQ(sharedcheck::StoreProblem(Store('B')), "");
  EXPECT_EQ(Snapshot(dir_.Path(), Store('B')), before) << "a file outside the store changed";
  // BOB still reaches every file of his store; the drop folder is empty
  // once the drop is taken in.
  EXPECT_TRUE(std::filesystem::is_empty(Store('B') + "/DROP") ||
              (std::filesystem::exists(Store('B') + "/DROP/Drop.FLG")));
  for (const auto& entry : std::filesystem::directory_iterator(Store('B'))) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    EXPECT_EQ(AsAccount(kBob, [&] { return Errno(::open(path.c_str(), O_RDWR) >= 0); }), 0) << path;
  }
}

// A link planted at a name of BOB's store, to a file of CAROL's store that
// the drop group may write: neither the drop program (which never opens the
// store) nor BOB's fold writes through it; the drop waits until the store
// is whole again, and is then taken in once.
TEST_F(PrivateNetworkTest, ALinkInTheStoreDirectoryIsNeverWrittenThrough) {
  const std::string bytes = "CAROL'S FILE, NOT TO BE TOUCHED";
  int attempt = 0;
  for (const char* name : {"Message.dat", "Message.nx1", "Message.lck", "Message.JNL", "Message.FLG"}) {
    for (const bool hard : {false, true}) {
      const std::string where = std::string(name) + (hard ? " (hard link)" : " (symbolic link)");
      const std::string target = Store('C') + "/target";
      {
        std::FILE* f = std::fopen(target.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(bytes.c_str(), f);
        std::fclose(f);
      }
      ASSERT_EQ(::chown(target.c_str(), kCarol, kDropGroup), 0);
      ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
      const std::string planted = Store('B') + "/" + name;
      const std::string aside = Store('B') + "/aside";
      const bool existed = ::rename(planted.c_str(), aside.c_str()) == 0;
      ASSERT_EQ(hard ? ::link(target.c_str(), planted.c_str()) : ::symlink("../C/target", planted.c_str()), 0);
      const std::string text = "THROUGH LINK " + std::to_string(++attempt);
      const RunOutcome run = DropAs(kCarol, {"net", "BOB"}, Message(text));
      EXPECT_EQ(run.code, 0) << where << ": " << run.output;
      (void)FoldAs('B');
      EXPECT_EQ(testsupport::ReadAll(target), bytes) << where << ": " << run.output;
      // Put the store back as it was.
      ::unlink(planted.c_str());
      if (existed) {
        ASSERT_EQ(::rename(aside.c_str(), planted.c_str()), 0);
      }
      ::unlink(target.c_str());
      EXPECT_EQ(CountOf(Texts('B'), text), 1) << where;
      EXPECT_EQ(sharedcheck::StoreProblem(Store('B')), "") << where;
      EXPECT_EQ(sharedcheck::StoreProblem(Store('C')), "") << where;
    }
  }
  EXPECT_TRUE(Texts('C').empty());
}

// BOB's message directory swapped for a link: to CAROL's store (inside the
// network), or to a directory outside it that looks like BOB's store.
TEST_F(PrivateNetworkTest, AStoreDirectorySwappedForALinkIsRefused) {
  const std::string outside = dir_.File("outside");
  ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
  std::filesystem::copy(Store('B'), outside + "/B");
  for (const auto& entry : std::filesystem::directory_iterator(outside + "/B"))
    ASSERT_EQ(::chown(entry.path().c_str(), kBob, kDropGroup), 0);
  ASSERT_EQ(::chown((outside + "/B").c_str(), kBob, kDropGroup), 0);
  ASSERT_EQ(::chmod((outside + "/B").c_str(), 02770), 0);
  ASSERT_EQ(::rename(Store('B').c_str(), (Store('B') + "-real").c_str()), 0);
  for (const std::string& link : {std::string("C"), outside + "/B", std::string("../outside/B")}) {
    ASSERT_EQ(::symlink(link.c_str(), Store('B').c_str()), 0);
    const RunOutcome run = DropAs(kCarol, {"net", "BOB"}, Message("redirected"));
    EXPECT_NE(run.code, 0) << link << ": " << run.output;
    EXPECT_TRUE(Texts('C').empty()) << link;
    EXPECT_TRUE(sharedcheck::ListedTexts(outside + "/B").empty()) << link;
    ASSERT_EQ(::unlink(Store('B').c_str()), 0);
  }
  ASSERT_EQ(::rename((Store('B') + "-real").c_str(), Store('B').c_str()), 0);
  EXPECT_EQ(DropAs(kCarol, {"net", "BOB"}, Message("back")).code, 0);
}

}  // namespace
}  // namespace privatenet

namespace privatenet {
namespace {

std::string Facts(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  char text[64];
  std::snprintf(text, sizeof text, "%u:%u %o", st.st_uid, st.st_gid, st.st_mode & 07777);
  return text;
}

// userprep --add, --rename and --remove keep the network private and its
// map; deskcheck shows the mode and finds a store opened to the group.
TEST_F(PrivateNetworkTest, UserprepKeepsTheModeAndTheMapAndDeskcheckChecksThem) {
  const std::string userprep = testsupport::Tool("userprep");
  const auto inNet = [&](const std::string& command) { return testsupport::RunIn(Net(), command); };
  EXPECT_EQ(inNet(userprep + " --add DAVE"), 2) << testsupport::ReadAll(Net() + "/err");
  EXPECT_EQ(inNet(userprep + " --add DAVE --account 47004"), 0) << testsupport::ReadAll(Net() + "/err");
  EXPECT_EQ(inNet(userprep + " --add EVE --account " + std::to_string(kBob)), 1) << "an account has one user";
  EXPECT_EQ(inNet(userprep + " --rename BOB ROBERT"), 0) << testsupport::ReadAll(Net() + "/err");
  EXPECT_EQ(inNet(userprep + " --remove CAROL"), 0) << testsupport::ReadAll(Net() + "/err");
  EXPECT_EQ(testsupport::ReadAll(Net() + "/PRIVATE.MAP"),
            "deskhall private network\ndrop-group 47900\naccount 47001 A\naccount 47002 B\naccount 47004 D\n");
  EXPECT_EQ(Facts(Net() + "/PRIVATE.MAP"), "0:0 644");
  EXPECT_EQ(Facts(Net() + "/User.dat"), "0:0 644");
  EXPECT_EQ(Facts(Store('B')), "47002:47900 2750");
  EXPECT_EQ(Facts(Store('D')), "47004:47900 2750");
  EXPECT_EQ(Facts(Store('B') + "/DROP"), "47002:47900 2730");
  EXPECT_EQ(Facts(Store('D') + "/DROP"), "47004:47900 2730");
  EXPECT_EQ(Facts(Store('D') + "/Message.dat"), "47004:47900 660");
  // The renamed user still gets messages, as ROBERT, through msgdrop.
  EXPECT_EQ(Post(kAlice, {"ROBERT", "--", "renamed"}).code, 0);
  EXPECT_EQ(Texts('B'), std::vector<std::string>{"RENAMED"});

  const std::string deskcheck = "env DESKHALL_MSGDROP='" + Drop() + "' " + testsupport::Tool("deskcheck");
  EXPECT_EQ(inNet(deskcheck), 0) << testsupport::ReadAll(Net() + "/out");
  const std::string clean = testsupport::ReadAll(Net() + "/out");
  EXPECT_EQ(clean.substr(0, clean.find('\n')), "network: private (drop group 47900, 3 accounts)");
  ASSERT_EQ(::chmod(Store('B').c_str(), 02775), 0);
  EXPECT_EQ(inNet(deskcheck), 2);
  EXPECT_NE(testsupport::ReadAll(Net() + "/out").find("B/ (ROBERT, private): not private: "), std::string::npos)
      << testsupport::ReadAll(Net() + "/out");
  ::unlink((Net() + "/out").c_str());
  ::unlink((Net() + "/err").c_str());
  EXPECT_EQ(inNet(userprep + " --rename ROBERT ROBERT"), 0);
  EXPECT_EQ(Facts(Store('B')), "47002:47900 2750");
}


// deskcheck --repair as root gives a rebuilt store back to its account;
// a store file given to another account is reported.
TEST_F(PrivateNetworkTest, DeskcheckKeepsEachStoreItsAccounts) {
  ASSERT_EQ(Post(kCarol, {"BOB", "--", "hello bob"}).code, 0);
  const std::string index = Store('B') + "/Message.nx1";
  ASSERT_EQ(::truncate(index.c_str(), 700), 0);
  const std::string deskcheck = "env DESKHALL_MSGDROP='" + Drop() + "' " + testsupport::Tool("deskcheck");
  const auto inNet = [&](const std::string& command) { return testsupport::RunIn(Net(), command); };
  EXPECT_EQ(inNet(deskcheck + " --repair"), 1) << testsupport::ReadAll(Net() + "/out");
  EXPECT_EQ(Facts(Store('B') + "/Message.dat"), "47002:47900 660");
  EXPECT_EQ(Facts(index), "47002:47900 660");
  EXPECT_EQ(inNet(deskcheck), 0) << testsupport::ReadAll(Net() + "/out");
  ASSERT_EQ(::chown((Store('A') + "/Message.dat").c_str(), kCarol, kDropGroup), 0);
  EXPECT_EQ(inNet(deskcheck), 2);
  EXPECT_NE(testsupport::ReadAll(Net() + "/out").find("Message.dat must be the account's (47001)"), std::string::npos)
      << testsupport::ReadAll(Net() + "/out");
}

// A member's deskcheck of a sound private network: the other members'
// stores and drop folders, which it may not look into, and the
// administrator's user list are not checked (exit 3), never damage.
TEST_F(PrivateNetworkTest, AMembersDeskcheckLeavesTheOthersStoresNotChecked) {
  const RunOutcome run = RunAs(kAlice, {testsupport::BinaryPath("deskcheck"), "net"}, "", DropEnvironment(), dir_.Path());
  EXPECT_EQ(run.code, 3) << run.output;
  EXPECT_EQ(run.output.find("not private"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("deskcheck: damage left"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("B/ (BOB, private): not checked"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("A/Message.dat, Message.nx1 (ALICE): ok"), std::string::npos) << run.output;
}

// deskcheck counts the drops waiting; only --repair run by the store's own
// account takes them in (a check without --repair changes no store, and
// root's or another member's run leaves them to the owner).
TEST_F(PrivateNetworkTest, DeskcheckRepairRunByTheOwnerTakesInItsDrops) {
  ASSERT_EQ(Post(kCarol, {"BOB", "--", "for bob"}).code, 0);
  const std::string deskcheck = testsupport::BinaryPath("deskcheck");
  struct Run {
    const char* who;
    unsigned uid;
    bool repair;
    const char* said;  // in the output
    std::vector<std::string> texts;  // BOB's store after it
  };
  const Run runs[] = {
      {"root, --repair", 0, true, "drop folder: 1 message waiting", {}},
      {"ALICE, --repair", kAlice, true, "B/ (BOB, private): not checked", {}},
      {"BOB, no --repair", kBob, false, "drop folder: 1 message waiting", {}},
      {"BOB, --repair", kBob, true, "B/DROP (taken in): 1 message taken into the store", {"FOR BOB"}},
      {"BOB, --repair again", kBob, true, "drop folder: 0 messages waiting", {"FOR BOB"}},
  };
  for (const Run& run : runs) {
    std::vector<std::string> argv = {deskcheck, "net"};
    if (run.repair) argv.emplace_back("--repair");
    const RunOutcome done = RunAs(run.uid, argv, "", DropEnvironment(), dir_.Path());
    EXPECT_NE(done.output.find(run.said), std::string::npos) << run.who << ":\n" << done.output;
    EXPECT_EQ(done.output.find("deskcheck: damage left"), std::string::npos) << run.who << ":\n" << done.output;
    EXPECT_EQ(sharedcheck::ListedTexts(Store('B')), run.texts) << run.who;
  }
  EXPECT_EQ(Facts(Store('B') + "/Message.fld").substr(0, 6), "47002:") << "the fold's ledger is the owner's";
}

// A missing drop folder is damage; deskcheck --repair, run by root or by
// the store's account, makes it the account's and the drop group's with
// mode 2730, and drops go in again.
TEST_F(PrivateNetworkTest, DeskcheckRepairMakesAMissingDropFolder) {
  const std::string deskcheck = testsupport::BinaryPath("deskcheck");
  for (const unsigned uid : {0u, kBob}) {
    const std::string who = uid == 0 ? "root" : "BOB";
    ASSERT_GT(std::filesystem::remove_all(Store('B') + "/DROP"), 0u) << who;
    const RunOutcome checked = RunAs(uid, {deskcheck, "net"}, "", DropEnvironment(), dir_.Path());
    EXPECT_NE(checked.output.find("the drop folder DROP is missing (deskcheck --repair makes it)"), std::string::npos)
        << who << ":\n" << checked.output;
    EXPECT_EQ(Facts(Store('B') + "/DROP"), "missing") << who << ": a check makes nothing";
    const RunOutcome repaired = RunAs(uid, {deskcheck, "net", "--repair"}, "", DropEnvironment(), dir_.Path());
    EXPECT_EQ(repaired.code, uid == 0 ? 1 : 3) << who << ":\n" << repaired.output;
    EXPECT_NE(repaired.output.find("DROP was missing: made"), std::string::npos) << who << ":\n" << repaired.output;
    EXPECT_EQ(Facts(Store('B') + "/DROP"), "47002:47900 2730") << who;
    ASSERT_EQ(Post(kCarol, {"BOB", "--", "again " + who}).code, 0) << who;
    ASSERT_EQ(FoldAs('B'), 0) << who;
  }
  EXPECT_EQ(sharedcheck::ListedTexts(Store('B')), (std::vector<std::string>{"AGAIN BOB", "AGAIN ROOT"}));
  // Another member may not make it.
  ASSERT_EQ(::rmdir((Store('C') + "/DROP").c_str()), 0);
  ASSERT_EQ(::chmod(Store('C').c_str(), 02770), 0);
  ASSERT_EQ(::chown(Store('C').c_str(), kCarol, GroupOf(kAlice)), 0);
  const RunOutcome refused = RunAs(kAlice, {deskcheck, "net", "--repair"}, "", DropEnvironment(), dir_.Path());
  EXPECT_NE(refused.output.find("DROP is missing: it is made by root or by the store's account"), std::string::npos)
      << refused.output;
  EXPECT_EQ(Facts(Store('C') + "/DROP"), "missing");
}

}  // namespace
}  // namespace privatenet

namespace privatenet {
namespace {

// No control byte of `text` but its line ends.
std::string ControlBytesIn(const std::string& text) {
  std::string found;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) found += std::to_string(byte) + " ";
  }
  return found;
}

// A journal planted in BOB's store whose file name holds escape bytes: the
// drop program never opens the store, so nothing of it reaches the
// sender's terminal from msgdrop or msgpost; both messages wait in the
// drop folder and are taken in once the store is whole again.
TEST_F(PrivateNetworkTest, APlantedNameReachesNoTerminalRawThroughTheDropProgram) {
  sharing::Journal journal;
  journal.files.push_back({"\x1b]0;owned\x07\x1b[2J", ~std::uint64_t{0}});
  const std::vector<std::uint8_t> bytes = sharing::EncodeJournal(journal);
  const std::string planted = Store('B') + "/Message.JNL";
  std::ofstream(planted, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_EQ(::chown(planted.c_str(), kBob, kDropGroup), 0);
  ASSERT_EQ(::chmod(planted.c_str(), 0660), 0);
  const RunOutcome dropped = DropAs(kCarol, {"net", "BOB"}, Message("hello"));
  EXPECT_EQ(dropped.code, stores::drop_exit::kDelivered) << dropped.output;
  EXPECT_EQ(dropped.output, "delivered to BOB\n");
  const RunOutcome posted = Post(kCarol, {"BOB", "--", "hello"});
  EXPECT_EQ(posted.code, 0) << posted.output;
  EXPECT_EQ(ControlBytesIn(posted.output), "") << posted.output;
  (void)FoldAs('B');
  ::unlink(planted.c_str());
  EXPECT_EQ(Texts('B'), (std::vector<std::string>{"HELLO", "HELLO"}));
}

// A delivery through the drop program is told once: msgpost's
// "delivered to BOB", nothing of the drop program's own line beside it.
TEST_F(PrivateNetworkTest, APrivateDeliveryIsToldOnce) {
  const RunOutcome posted = Post(kCarol, {"BOB", "--", "hello"});
  EXPECT_EQ(posted.code, 0) << posted.output;
  EXPECT_EQ(posted.output, "delivered to BOB\n");
  EXPECT_EQ(Texts('B'), std::vector<std::string>{"HELLO"});
}

}  // namespace
}  // namespace privatenet
