// One member of a network acting against another, as the real programs run:
// two accounts of one group in a setgid network directory, the victim
// (ALICE, who set the network up) and a hostile member. The victim's menu
// cannot be changed by the other, and the desk refuses one that could be;
// deskcheck opens nothing outside the user directory and tells nothing
// about what is there; no byte of a shared file reaches a terminal raw;
// every journal the hostile member plants that cannot be rolled back is
// told, reported by deskcheck, cleared by deskcheck --repair, and the next
// delivery works.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "sharing/rollback_journal.h"
#include "tests/support/network_accounts.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::As;
using testsupport::ExitStatusOf;
using testsupport::kHostile;
using testsupport::kVictim;
using testsupport::ReadAll;
using testsupport::Tool;

class HostileMember : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = dir_.File("net");
    const std::string why = testsupport::MakeNetworkForAccounts(dir_.Path(), net_);
    if (!why.empty()) GTEST_SKIP() << why;
    // The victim's own directory elsewhere, with a private file in it.
    home_ = dir_.File("home");
    ASSERT_EQ(::mkdir(home_.c_str(), 0700), 0);
    { std::ofstream(home_ + "/.profile") << "export PATH=/usr/bin\n"; }
    ASSERT_EQ(::chown(home_.c_str(), kVictim, testsupport::kNetworkGroup), 0);
    ASSERT_EQ(::chown((home_ + "/.profile").c_str(), kVictim, testsupport::kNetworkGroup), 0);
    ASSERT_EQ(Victim("printf 'alice\\nbob\\n' | " + Tool("userprep")), 0) << Err();
    ASSERT_EQ(Victim("mkdir news && " + Tool("newsprep") + " news/LOBBY.DAT"), 0) << Err();
    ASSERT_EQ(Victim(Tool("menuprep") + " --name ALICE --station Lobby=news/LOBBY.DAT menus/A"), 0) << Err();
  }

  // A command run in the network as the victim / the hostile member; its
  // output goes to files of the test's own.
  int Victim(const std::string& command, const char* umask = "002") { return Run(As(kVictim, net_, command, umask)); }
  int Hostile(const std::string& command) { return Run(As(kHostile, net_, command)); }
  int Run(const std::string& command) {
    return ExitStatusOf(command + " >" + dir_.File("out") + " 2>" + dir_.File("err") + " </dev/null");
  }
  std::string Out() { return ReadAll(dir_.File("out")); }
  std::string Err() { return ReadAll(dir_.File("err")); }
  std::string Net(const std::string& name) const { return net_ + "/" + name; }

  // The desk of ALICE run by the victim on a terminal: the screen, the exit
  // status, standard error and what it handed off.
  struct DeskRun {
    std::string screen, err, handOff;
    int status = -1;
  };
  // `until`: the text the desk shows when it has started (or refused);
  // `key`: the key then sent.
  DeskRun RunDesk(const std::string& until = "Press any key", const std::string& key = "x") {
    DeskRun run;
    const std::string buffer = dir_.File("handoff");
    { std::ofstream(buffer) << std::string(64, '#'); }
    const int bufferFd = ::open(buffer.c_str(), O_RDWR | O_CLOEXEC);
    int err[2];
    EXPECT_EQ(::pipe(err), 0);
    testsupport::PtyOptions options;
    options.argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kVictim),
                    "--regid=" + std::to_string(testsupport::kNetworkGroup),
                    "--groups=" + std::to_string(testsupport::kNetworkGroup), "--",
                    testsupport::BinaryPath("deskhall"), net_, Net("menus/A"), std::to_string(bufferFd), "0", "1", "1"};
    options.inheritFds = {bufferFd};
    options.stderrFd = err[1];
    {
      testsupport::PtySession session(options);
      ::close(err[1]);
      session.WaitForText(until, 5000);
      run.screen = session.Screen();
      session.SendKey(key);
      int status = 0;
      if (session.WaitExit(5000, &status) && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    char chunk[512];
    for (ssize_t got; (got = ::read(err[0], chunk, sizeof chunk)) > 0;) run.err.append(chunk, static_cast<std::size_t>(got));
    ::close(err[0]);
    char bytes[64] = {};
    EXPECT_EQ(::pread(bufferFd, bytes, 64, 0), 64);
    run.handOff.assign(bytes + 1, static_cast<unsigned char>(bytes[0]) <= 63 ? static_cast<unsigned char>(bytes[0]) : 0);
    ::close(bufferFd);
    return run;
  }

  testsupport::TempDir dir_;
  std::string net_;
  std::string home_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// menuprep under the network's umask 002 in the setgid directory makes the
// menu directory and MM.DAT writable by the victim alone: the hostile
// member can neither change, replace nor remove them. Made group-writable
// by force, the desk refuses the menu, names the file and the fix, and
// runs nothing.
TEST_F(HostileMember, TheVictimsMenuIsTheVictimsAlone) {
  const std::string menu = Net("menus/A/MM.DAT");
  EXPECT_EQ(ModeOf(Net("menus/A")) & 022, 0u) << std::oct << ModeOf(Net("menus/A"));
  EXPECT_EQ(ModeOf(menu) & 022, 0u) << std::oct << ModeOf(menu);
  const std::string before = ReadAll(menu);
  EXPECT_NE(Hostile("printf 'id >FILE; date' >>menus/A/MM.DAT"), 0);
  EXPECT_NE(Hostile("cp menus/A/MM.DAT x && mv -f x menus/A/MM.DAT"), 0);
  EXPECT_NE(Hostile("rm -f menus/A/MM.DAT"), 0);
  EXPECT_NE(Hostile("ln -s ../../x menus/A/MM.DAT.new"), 0);
  EXPECT_EQ(ReadAll(menu), before);
  // The desk's own save keeps it so (a menu edited and saved).
  EXPECT_EQ(Victim(Tool("menuprep") + " --add-station Sport=news/SPORT.DAT menus/A"), 0) << Err();
  EXPECT_EQ(ModeOf(menu) & 022, 0u) << std::oct << ModeOf(menu);

  const struct {
    std::string chmod, named, told;
  } forced[] = {
      {"chmod g+w menus/A/MM.DAT", menu, "can be written by its group"},
      {"chmod g-w menus/A/MM.DAT && chmod g+w menus/A", Net("menus/A"), "can be written by its group"},
  };
  for (const auto& c : forced) {
    SCOPED_TRACE(c.chmod);
    ASSERT_EQ(Victim(c.chmod), 0) << Err();
    const DeskRun run = RunDesk();
    EXPECT_NE(run.screen.find("MM.DAT not private! Press any key to exit"), std::string::npos) << run.screen;
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find(c.named + " " + c.told), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("chmod go-w"), std::string::npos) << run.err;
    EXPECT_EQ(run.handOff, "ESC");
  }
  ASSERT_EQ(Victim("chmod g-w menus/A"), 0);
  const DeskRun run = RunDesk("DESKHALL - ALICE", "Esc");
  EXPECT_NE(run.screen.find("DESKHALL - ALICE"), std::string::npos) << run.screen;
  EXPECT_EQ(run.status, 0);
}

// A menu naming a station outside the user directory (a file in the
// victim's private directory elsewhere, and a device): deskcheck opens
// neither, makes nothing beside them, and says the same whether the file
// is there or not.
TEST_F(HostileMember, DeskcheckOpensNothingOutsideTheUserDirectory) {
  ASSERT_EQ(Hostile("mkdir -p menus/H"), 0) << Err();
  const std::string outsideStation = "../home/.profile";
  ASSERT_EQ(Hostile(Tool("menuprep") + " --name HOSTILE --station Far=" + outsideStation +
                    " --station Tty=/dev/tty --station Up=news/../../home/x.DAT menus/H"),
            0)
      << Err();
  const std::string profile = ReadAll(home_ + "/.profile");
  std::string first;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Hostile(Tool("deskcheck") + " --repair"), 0) << Out() << Err();
    const std::string out = Out();
    EXPECT_NE(out.find("../home/.profile: not opened: a menu names it outside the user directory"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("/dev/tty: not opened: a menu names it outside the user directory"), std::string::npos) << out;
    if (round == 0) {
      first = out;
      ASSERT_EQ(::unlink((home_ + "/.profile").c_str()), 0);  // gone: the answer is the same
    } else {
      EXPECT_EQ(out, first);
    }
  }
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home_)) ++entries;
  EXPECT_EQ(entries, 0) << "nothing made in the private directory";
  (void)profile;
}

// Escape sequences written into the shared files by the hostile member (a
// user's name, a message directory field, a station path) reach no
// terminal: no byte below 32 but the line end in any tool's output.
TEST_F(HostileMember, NoByteOfASharedFileReachesATerminalRaw) {
  const std::string escape = "\\033]0;X\\007\\033[2J";  // 9 bytes: ESC ] 0 ; X BEL ESC [ 2 J (octal for printf)
  // BOB's name (record 2, name characters at 171*2 + 53) and his message
  // directory field (at 171*2 + 104), and the station path in ALICE's menu.
  ASSERT_EQ(Hostile("printf '" + escape + "' | dd of=User.dat bs=1 seek=" + std::to_string(171 * 2 + 53) +
                    " conv=notrunc 2>/dev/null && printf 'B\\033[2J' | dd of=User.dat bs=1 seek=" +
                    std::to_string(171 * 2 + 104) + " conv=notrunc 2>/dev/null"),
            0)
      << Err();
  ASSERT_EQ(::system(("chmod u+w '" + Net("menus/A/MM.DAT") + "' && perl -pi -e 's/LOBBY/\\e]0\\a\\e/' '" +
                      Net("menus/A/MM.DAT") + "'")
                         .c_str()),
            0);
  const std::string runs[] = {
      Tool("deskcheck"),
      Tool("deskcheck") + " --repair",
      Tool("userprep") + " --list",
      Tool("msgpost") + " --sender alice bob alice -- hello",
      Tool("newspost") + " 'news/\033]0;X\007.DAT' hello",
      Tool("deskcheck") + " '\033[2J'",
  };
  for (const std::string& run : runs) {
    SCOPED_TRACE(run);
    (void)Hostile(run);
    const std::string output = Out() + Err();
    EXPECT_FALSE(output.empty());
    for (const char c : output)
      EXPECT_FALSE(static_cast<unsigned char>(c) < 32 && c != '\n') << "byte " << int(c) << " in:\n" << output;
  }
}

// Each journal the hostile member can plant beside BOB's store that cannot
// be rolled back: the victim's delivery tells it by name and cause and
// fails; deskcheck reports it, deskcheck --repair puts it aside and the
// next delivery works. The victim's private file is never written.
TEST_F(HostileMember, EachJournalThatCannotBeRolledBackIsToldReportedAndCleared) {
  sharing::Journal pastTheEnd;
  pastTheEnd.files = {{"Message.dat", 224}};
  pastTheEnd.entries = {{0, 0x8000000000000000ULL, {1, 2, 3, 4}}};
  sharing::Journal intoProfile;
  intoProfile.files = {{"PROFILE", 4}};
  intoProfile.entries = {{0, 0, {'e', 'v', 'i', 'l'}}};
  const auto writeJournal = [this](const sharing::Journal& journal) {
    const auto bytes = sharing::EncodeJournal(journal);
    std::ofstream(dir_.File("journal"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ::chmod(dir_.File("journal").c_str(), 0644);
  };
  const struct {
    const char* what;
    std::function<void()> plant;
    const char* cause;
  } planted[] = {
      {"a link", [&] { ASSERT_EQ(Hostile("ln -s ../../home/.profile B/Message.JNL"), 0) << Err(); }, "symbolic link"},
      {"a directory", [&] { ASSERT_EQ(Hostile("mkdir B/Message.JNL"), 0) << Err(); }, "is a directory"},
      {"a FIFO", [&] { ASSERT_EQ(Hostile("mkfifo B/Message.JNL"), 0) << Err(); }, "is a FIFO"},
      {"unreadable", [&] { ASSERT_EQ(Hostile("echo x >B/Message.JNL && chmod 600 B/Message.JNL"), 0) << Err(); },
       "Permission denied"},
      {"offsets past 2^63",
       [&] {
         writeJournal(pastTheEnd);
         ASSERT_EQ(Hostile("cp " + dir_.File("journal") + " B/Message.JNL"), 0) << Err();
       },
       "past what a file can hold"},
      {"over 64 MiB", [&] { ASSERT_EQ(Hostile("truncate -s 65M B/Message.JNL"), 0) << Err(); },
       "larger than a journal can be"},
      {"naming a hard link to a private file",
       [&] {
         // Made as root: the kernel's protected_hardlinks would stop the
         // member, not the programs.
         ASSERT_EQ(::link((home_ + "/.profile").c_str(), Net("B/PROFILE").c_str()), 0);
         writeJournal(intoProfile);
         ASSERT_EQ(Hostile("cp " + dir_.File("journal") + " B/Message.JNL"), 0) << Err();
       },
       "hard link to a file elsewhere"},
  };
  const std::string profile = ReadAll(home_ + "/.profile");
  const std::string send = Tool("msgpost") + " --sender alice bob -- hello";
  for (const auto& p : planted) {
    SCOPED_TRACE(p.what);
    // The empty journal that the last delivery kept goes first: the member
    // puts something else in its place.
    std::filesystem::remove(Net("B/Message.JNL"));
    p.plant();
    EXPECT_NE(Victim(send), 0);
    EXPECT_NE(Err().find("B/Message.JNL of an unfinished change cannot be rolled back"), std::string::npos) << Err();
    EXPECT_NE(Err().find(p.cause), std::string::npos) << Err();
    EXPECT_EQ(Victim(Tool("deskcheck")), 2) << Out();
    EXPECT_NE(Out().find("B/Message.dat, Message.nx1 (BOB): damaged: the journal B/Message.JNL cannot be rolled back"),
              std::string::npos)
        << Out();
    EXPECT_EQ(Victim(Tool("deskcheck") + " --repair"), 1) << Out() << Err();
    EXPECT_NE(Out().find("journal put aside as B/Message.JNL.damaged"), std::string::npos) << Out();
    EXPECT_EQ(Victim(send), 0) << Err();
    EXPECT_EQ(Out(), "delivered to BOB\n");
    EXPECT_EQ(Victim(Tool("deskcheck")), 0) << Out();
    EXPECT_EQ(ReadAll(home_ + "/.profile"), profile);
    // Cleared for the next case (as the administrator would).
    std::filesystem::remove_all(Net("B/Message.JNL.damaged"));
    std::filesystem::remove(Net("B/PROFILE"));
  }
}

// A journal beside the desk's station that can never be rolled back, whose
// saved range names a file of escape bytes: the desk starts, shows the
// station as it was and tells the journal and the cause on its status
// line, and no byte of the name reaches the terminal raw.
TEST_F(HostileMember, AStationsRefusedJournalIsToldOnTheStatusLineNeverRaw) {
  sharing::Journal journal;
  journal.files = {{"\x1b]0;owned\x07", 4}};
  journal.entries = {{0, 0x8000000000000000ULL, {1, 2, 3, 4}}};
  const auto bytes = sharing::EncodeJournal(journal);
  std::ofstream(dir_.File("journal"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ::chmod(dir_.File("journal").c_str(), 0644);
  std::filesystem::remove(Net("news/LOBBY.JNL"));
  ASSERT_EQ(Hostile("cp " + dir_.File("journal") + " news/LOBBY.JNL"), 0) << Err();
  testsupport::PtyOptions options;
  options.argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kVictim),
                  "--regid=" + std::to_string(testsupport::kNetworkGroup),
                  "--groups=" + std::to_string(testsupport::kNetworkGroup), "--",
                  testsupport::BinaryPath("deskhall"), net_, Net("menus/A"), "0", "0", "1", "1"};
  options.cwd = net_;
  testsupport::PtySession session(options);
  EXPECT_TRUE(session.WaitForText("DESKHALL - ALICE", 5000)) << session.Screen();
  EXPECT_TRUE(session.WaitForText("News shown as it was: the journal news/LOBBY.JNL", 5000)) << session.Screen();
  // The name scrolls in before the cause: shown as its characters.
  EXPECT_TRUE(session.WaitForText("]0;owned", 40000)) << session.Screen();
  EXPECT_TRUE(session.WaitForText("lies past what a file can", 10000)) << session.Screen();
  session.SendKey("Esc");
  int status = 0;
  EXPECT_TRUE(session.WaitExit(5000, &status));
  const auto at = session.RawOutput().find("\x1b]0;owned");
  EXPECT_EQ(at, std::string::npos) << "the name reached the terminal raw: "
                                   << (at == std::string::npos ? "" : session.RawOutput().substr(at > 300 ? at - 300 : 0, 600));
}

// An empty journal that the victim may not read (the hostile member's,
// mode 0600) is no change in flight: the desk starts, deliveries and
// broadcasts go through with a journal of the victim's own, deskcheck
// finds every file sound. (One with bytes in it stays refused: above.)
TEST_F(HostileMember, AnEmptyJournalNoOneElseMayReadStopsNothing) {
  ASSERT_EQ(Victim(Tool("newspost") + " news/LOBBY.DAT before"), 0) << Err();
  for (const char* journal : {"A/Message.JNL", "B/Message.JNL", "news/LOBBY.JNL"}) {
    SCOPED_TRACE(journal);
    std::filesystem::remove(Net(journal));
    ASSERT_EQ(Hostile(std::string("touch ") + journal + " && chmod 600 " + journal), 0) << Err();
  }
  const DeskRun run = RunDesk("DESKHALL - ALICE", "Esc");
  EXPECT_NE(run.screen.find("DESKHALL - ALICE"), std::string::npos) << run.screen << run.err;
  EXPECT_EQ(run.status, 0) << run.screen << run.err;
  EXPECT_EQ(Victim(Tool("msgpost") + " --sender alice alice bob -- hello"), 0) << Err();
  EXPECT_EQ(Out(), "delivered to ALICE\ndelivered to BOB\n");
  EXPECT_EQ(Victim(Tool("newspost") + " news/LOBBY.DAT after"), 0) << Err();
  EXPECT_EQ(Victim(Tool("deskcheck")), 0) << Out();
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
