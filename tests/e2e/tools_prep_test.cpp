// userprep and newsprep as real programs on a pseudo-terminal: the user
// list dialog as typed, the bytes of the files it makes, the answers from a
// script, and newsprep's syntax line and station file.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::BinaryPath;
using testsupport::ExitStatusOf;
using testsupport::FileSize;
using testsupport::ReadAll;
using testsupport::RunIn;
using testsupport::Tool;
using testsupport::PtyOptions;
using testsupport::PtySession;

std::vector<std::pair<std::string, keyfiles::DataRef>> Keys(const std::string& path) {
  keyfiles::KeyFilesInit();
  std::vector<std::pair<std::string, keyfiles::DataRef>> keys;
  keyfiles::IndexFile index;
  keyfiles::OpenIndex(index, path, 16, 0);
  if (!keyfiles::CallOK()) return keys;
  for (;;) {
    keyfiles::DataRef ref = 0;
    std::string key;
    keyfiles::NextKey(index, ref, key);
    if (!keyfiles::CallOK()) break;
    keys.emplace_back(key, ref);
  }
  keyfiles::CloseIndex(index);
  return keys;
}

std::string Pad(const std::string& s, std::size_t n) {
  std::string r = s;
  r.resize(n, ' ');
  return r;
}

// userprep started in `dir`.
PtyOptions UserPrepOptions(const std::string& dir) {
  PtyOptions options;
  options.argv = {BinaryPath("userprep")};
  options.cwd = dir;
  return options;
}

// Types the answers for A..H, each after its prompt has appeared, and waits
// for the end. With `confirm`, first says yes to replacing the list there.
void RunUserPrep(const std::string& dir, const std::vector<std::string>& answers, bool confirm = false) {
  PtySession session(UserPrepOptions(dir));
  if (confirm) {
    ASSERT_TRUE(session.WaitForText("Replace the user list? [y/N]")) << session.Screen();
    session.Send("y\r");
  }
  for (std::size_t i = 0; i < 8; ++i) {
    const std::string letter(1, static_cast<char>('A' + i));
    ASSERT_TRUE(session.WaitForRow(static_cast<int>(2 + 2 * i), "User " + letter + ": ")) << session.Screen();
    if (i == 0) {
      EXPECT_EQ(session.Row(2).substr(4, 45), "User A: ________________ (Max. 16 characters)");
      session.Pump(50);
      EXPECT_EQ(session.Cursor(), std::make_pair(13, 2));
    }
    session.Send(i < answers.size() ? answers[i] : "");
    session.SendKey("Enter");
  }
  int status = -1;
  ASSERT_TRUE(session.WaitExit(5000, &status));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(UserPrepOnTerminal, SmithForUserA) {
  testsupport::TempDir dir(testsupport::TempDir::Use::kEntered);  // the index is read by its name
  RunUserPrep(dir.Path(), {"smith"});
  const std::string data = ReadAll(dir.File("User.dat"));
  ASSERT_EQ(data.size(), 2u * 171);
  const std::string rec = data.substr(171);
  EXPECT_EQ(rec.substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(rec.substr(4, 48), "\x2f" + Pad("A", 47));
  EXPECT_EQ(rec.substr(52, 17), "\x10" + Pad("SMITH", 16));
  EXPECT_EQ(rec.substr(103, 41), "\x28" + Pad("A", 40));
  const auto keys = Keys(dir.File("User.nx1"));
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].first, Pad("SMITH", 16));
  EXPECT_EQ(keys[0].second, 1);
  EXPECT_EQ(FileSize(dir.File("A/Message.dat")), 224);
  EXPECT_EQ(FileSize(dir.File("A/Message.nx1")), 555);
}

TEST(UserPrepOnTerminal, SkipsTwentyCharactersAndTwins) {
  testsupport::TempDir dir(testsupport::TempDir::Use::kEntered);  // the index is read by its name
  RunUserPrep(dir.Path(), {"", "abcdefghijklmnopqrst", "twin", "Twin"});
  const std::string data = ReadAll(dir.File("User.dat"));
  ASSERT_EQ(data.size(), 4u * 171);
  EXPECT_EQ(data[171 + 5], 'B');  // skipping A makes B record 1
  EXPECT_EQ(data.substr(171 + 53, 16), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(data.substr(2 * 171 + 53, 16), Pad("TWIN", 16));
  EXPECT_EQ(data.substr(3 * 171 + 53, 16), Pad("TWIN", 16));
  const auto keys = Keys(dir.File("User.nx1"));
  ASSERT_EQ(keys.size(), 2u);  // the twin has its record but no key
  EXPECT_EQ(keys[0], std::make_pair(std::string("ABCDEFGHIJKLMNOP"), 1));
  EXPECT_EQ(keys[1], std::make_pair(Pad("TWIN", 16), 2));
  EXPECT_EQ(FileSize(dir.File("A")), -1);
}

TEST(UserPrepOnTerminal, EightEmptyAnswers) {
  testsupport::TempDir dir;
  RunUserPrep(dir.Path(), {});
  EXPECT_EQ(FileSize(dir.File("User.dat")), 171);
  EXPECT_EQ(FileSize(dir.File("User.nx1")), 555);
}

TEST(UserPrepOnTerminal, BackspaceAndTheDialogAfterTheEnd) {
  testsupport::TempDir dir;
  PtySession session(UserPrepOptions(dir.Path()));
  ASSERT_TRUE(session.WaitForRow(2, "User A: "));
  session.Send("smiz");
  session.SendKey("Backspace");
  session.Send("th");
  ASSERT_TRUE(session.WaitForRow(2, "User A: smith___________ (Max. 16 characters)")) << session.Screen();
  for (int i = 0; i < 8; ++i) session.SendKey("Enter");
  ASSERT_TRUE(session.WaitExit(5000, nullptr));
  EXPECT_EQ(ReadAll(dir.File("User.dat")).substr(171 + 53, 16), Pad("SMITH", 16));
  // The dialog stays readable once the terminal is given back.
  EXPECT_NE(session.Screen().find("User A: smith___________ (Max. 16 characters)"), std::string::npos)
      << session.Screen();
}

TEST(UserPrepOnTerminal, RunningAgainKeepsStores) {
  testsupport::TempDir dir;
  RunUserPrep(dir.Path(), {"ann"});
  { std::ofstream grow(dir.File("A/Message.dat"), std::ios::binary | std::ios::app); grow << std::string(224, 'm'); }
  RunUserPrep(dir.Path(), {"ann", "bob"}, /*confirm=*/true);
  EXPECT_EQ(FileSize(dir.File("A/Message.dat")), 448);
  EXPECT_EQ(FileSize(dir.File("B/Message.dat")), 224);
  EXPECT_EQ(FileSize(dir.File("User.dat")), 3 * 171);
}

TEST(UserPrepOnTerminal, DumbTerminalAsksLineByLine) {
  testsupport::TempDir dir;
  PtyOptions options = UserPrepOptions(dir.Path());
  options.env = {{"TERM", "dumb"}};
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("User A: ")) << session.Screen();
  session.Send("dora\r");
  ASSERT_TRUE(session.WaitForText("User B: ")) << session.Screen();
  for (int i = 0; i < 7; ++i) session.Send("\r");
  ASSERT_TRUE(session.WaitExit(5000, nullptr));
  EXPECT_EQ(FileSize(dir.File("User.dat")), 2 * 171);
  EXPECT_EQ(ReadAll(dir.File("User.dat")).substr(171 + 53, 16), Pad("DORA", 16));
}

TEST(UserPrepFromScript, OneLinePerLetter) {
  testsupport::TempDir dir;
  ASSERT_EQ(ExitStatusOf("cd '" + dir.Path() + "' && printf 'alice\\r\\n\\ncarol\\n' | '" + BinaryPath("userprep") +
                  "' >out 2>&1"),
            0);
  EXPECT_EQ(ReadAll(dir.File("out")), "");  // no screen, nothing printed
  const std::string data = ReadAll(dir.File("User.dat"));
  ASSERT_EQ(data.size(), 3u * 171);
  EXPECT_EQ(data.substr(171 + 4, 2), "\x2f" "A");
  EXPECT_EQ(data.substr(171 + 53, 16), Pad("ALICE", 16));  // the CR of a CR LF line end is not part of it
  EXPECT_EQ(data.substr(2 * 171 + 4, 2), "\x2f" "C");
  EXPECT_EQ(FileSize(dir.File("C/Message.nx1")), 555);
  EXPECT_EQ(FileSize(dir.File("B")), -1);
}

TEST(ProgramsInfo, HelpAndVersion) {
  for (const std::string program : {"userprep", "newsprep", "menuprep", "deskrun"}) {
    testsupport::TempDir dir;
    ASSERT_EQ(ExitStatusOf("cd '" + dir.Path() + "' && '" + BinaryPath(program) + "' --version >v && '" +
                    BinaryPath(program) + "' --help >h"),
              0)
        << program;
    EXPECT_EQ(ReadAll(dir.File("v")), program + " (deskhall) " + DESKHALL_VERSION + "\n");
    EXPECT_NE(ReadAll(dir.File("h")).find("Usage: " + program), std::string::npos) << program;
    EXPECT_EQ(FileSize(dir.File("User.dat")), -1);  // userprep --help makes nothing
  }
}

void RunNewsPrep(const std::string& dir, const std::vector<std::string>& args, std::string* screen,
                 int expectedCode = 0) {
  PtyOptions options;
  options.argv = {BinaryPath("newsprep")};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = dir;
  PtySession session(options);
  int status = -1;
  ASSERT_TRUE(session.WaitExit(5000, &status));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), expectedCode);
  *screen = session.RawOutput();
}

TEST(NewsPrep, SyntaxLineForOtherArgumentCounts) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"ONE.DAT", "TWO.DAT"}, {"--help", "X.DAT"}}) {
    testsupport::TempDir dir;
    std::string out;
    RunNewsPrep(dir.Path(), args, &out, 2);  // a usage error
    EXPECT_EQ(out, "Syntax: NEWSPREP <News File Name>\r\n");
    EXPECT_EQ(FileSize(dir.File("ONE.DAT")), -1);
    EXPECT_EQ(FileSize(dir.File("X.DAT")), -1);
  }
}

TEST(NewsPrep, NewStationFileIs128Bytes) {
  testsupport::TempDir dir;
  std::string out;
  RunNewsPrep(dir.Path(), {"LOBBY.DAT"}, &out);
  EXPECT_EQ(out, "");  // nothing printed on success
  const std::string file = ReadAll(dir.File("LOBBY.DAT"));
  ASSERT_EQ(file.size(), 128u);
  // Header: free chain empty (-1, 0), no root, record length 64, zeros.
  EXPECT_EQ(file.substr(0, 14), std::string("\xff\xff\xff\xff\0\0\0\0\0\0\0\0\x40\0", 14));
  EXPECT_EQ(file.substr(14, 50), std::string(50, '\0'));
  // Record 1 is no news item: its status is not 0, so the station shows
  // "No News!".
  EXPECT_EQ(file.substr(64, 4), "\xff\xff\xff\xff");
  EXPECT_EQ(file.substr(68), std::string(60, '\0'));
}

TEST(NewsPrep, EmptiesAnExistingFileWithForceAndTakesAPath) {
  testsupport::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("news").c_str(), 0775), 0);
  { std::ofstream old(dir.File("news/SPORT.DAT"), std::ios::binary); old << std::string(64 * 5, 'n'); }
  std::string out;
  RunNewsPrep(dir.Path(), {"--force", "news/SPORT.DAT"}, &out);
  EXPECT_EQ(FileSize(dir.File("news/SPORT.DAT")), 128);
  EXPECT_EQ(ReadAll(dir.File("news/SPORT.DAT")).substr(64, 4), "\xff\xff\xff\xff");
}

// A station without news items is made anew without a question: nothing
// is lost.
TEST(NewsPrep, AStationWithoutItemsIsMadeAnewUnasked) {
  testsupport::TempDir dir;
  std::string out;
  RunNewsPrep(dir.Path(), {"LOBBY.DAT"}, &out);
  RunNewsPrep(dir.Path(), {"LOBBY.DAT"}, &out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(FileSize(dir.File("LOBBY.DAT")), 128);
}

// The lost-data fault of old: newsprep emptied a station that held
// news. From a pipe without --force the station and its items are kept
// and newsprep fails; at the terminal it asks, and only a yes empties it.
TEST(NewsPrep, AStationWithItemsIsKeptWithoutForceOrAYes) {
  testsupport::TempDir dir;
  ASSERT_EQ(RunIn(dir.Path(), Tool("newsprep") + " news/LOBBY.DAT && " + Tool("newspost") +
                                  " news/LOBBY.DAT 'first item'"),
            0)
      << ReadAll(dir.File("err"));
  const std::string before = ReadAll(dir.File("news/LOBBY.DAT"));
  ASSERT_EQ(before.size(), 192u);
  EXPECT_EQ(RunIn(dir.Path(), "echo y | " + Tool("newsprep") + " news/LOBBY.DAT"), 1);
  EXPECT_EQ(ReadAll(dir.File("err")),
            "newsprep: news/LOBBY.DAT holds 1 news item; it is kept. Use --force to empty it\n");
  EXPECT_EQ(ReadAll(dir.File("news/LOBBY.DAT")), before);
  // A file that is no station is kept the same way.
  ASSERT_EQ(RunIn(dir.Path(), "printf 'ann\\n' | " + Tool("userprep")), 0);
  const std::string users = ReadAll(dir.File("User.dat"));
  EXPECT_EQ(RunIn(dir.Path(), Tool("newsprep") + " User.dat </dev/null"), 1);
  EXPECT_EQ(ReadAll(dir.File("err")), "newsprep: User.dat is there and is no station file; it is kept. Use --force to replace it\n");
  EXPECT_EQ(ReadAll(dir.File("User.dat")), users);

  // At the terminal: "n" keeps it, "y" empties it.
  for (const std::string answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    PtyOptions options;
    options.argv = {BinaryPath("newsprep"), "news/LOBBY.DAT"};
    options.cwd = dir.Path();
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("news/LOBBY.DAT holds 1 news item. Empty it? [y/N]")) << session.Screen();
    session.Send(answer + "\r");
    int status = -1;
    ASSERT_TRUE(session.WaitExit(5000, &status));
    EXPECT_EQ(WEXITSTATUS(status), answer == "y" ? 0 : 1);
    EXPECT_EQ(FileSize(dir.File("news/LOBBY.DAT")), answer == "y" ? 128 : 192);
  }
  // --force empties it without asking.
  ASSERT_EQ(RunIn(dir.Path(), Tool("newspost") + " news/LOBBY.DAT again"), 0);
  EXPECT_EQ(RunIn(dir.Path(), Tool("newsprep") + " --force news/LOBBY.DAT </dev/null"), 0);
  EXPECT_EQ(FileSize(dir.File("news/LOBBY.DAT")), 128);
}

// The station's directory is made when it is missing, as the network's
// own: in a setgid user directory writable by the group, setgid too,
// whatever the umask.
TEST(NewsPrep, MakesTheStationsDirectoryAsTheNetworksOwn) {
  testsupport::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 02750), 0);
  struct stat st {};
  ASSERT_EQ(::stat(dir.Path().c_str(), &st), 0);
  if ((st.st_mode & S_ISGID) == 0) GTEST_SKIP() << "setgid directories not allowed here";
  for (const std::string umask : {"022", "077"}) {
    SCOPED_TRACE(umask);
    ASSERT_EQ(RunIn(dir.Path(), "umask " + umask + " && " + Tool("newsprep") + " news" + umask + "/deep/X.DAT"), 0)
        << ReadAll(dir.File("err"));
    for (const std::string& sub : {"news" + umask, "news" + umask + "/deep"}) {
      ASSERT_EQ(::stat(dir.File(sub).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, umask == "022" ? 02775u : 02770u) << sub;
    }
    ASSERT_EQ(::stat(dir.File("news" + umask + "/deep/X.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, umask == "022" ? 0664u : 0660u);
  }
  // A directory in the way that cannot be made is told.
  { std::ofstream file(dir.File("plain")); }
  EXPECT_EQ(RunIn(dir.Path(), Tool("newsprep") + " plain/X.DAT"), 1);
  EXPECT_NE(ReadAll(dir.File("err")).find("newsprep: cannot make the directory plain: "), std::string::npos)
      << ReadAll(dir.File("err"));
}

TEST(NewsPrep, NameLongerThanADosPathIsRefused) {
  testsupport::TempDir dir;
  const std::string name = std::string(70, 'n');
  std::string out;
  RunNewsPrep(dir.Path(), {name}, &out, 2);
  EXPECT_NE(out.find("too long"), std::string::npos) << out;
  EXPECT_EQ(FileSize(dir.File(name)), -1);
  EXPECT_EQ(FileSize(dir.File(name.substr(0, 66))), -1);
}

TEST(UserPrepOnTerminal, CtrlCLeavesTheOldListAsItWas) {
  testsupport::TempDir dir;
  RunUserPrep(dir.Path(), {"zed"});
  const std::string before = ReadAll(dir.File("User.dat")) + ReadAll(dir.File("User.nx1"));
  PtyOptions options = UserPrepOptions(dir.Path());
  options.argv.push_back("--force");
  PtySession session(options);
  ASSERT_TRUE(session.WaitForRow(2, "User A: "));
  session.Send("ann");
  session.SendKey("Enter");
  ASSERT_TRUE(session.WaitForRow(4, "User B: "));
  session.Send("bo");
  session.SendKey("Ctrl-C");
  int status = -1;
  ASSERT_TRUE(session.WaitExit(5000, &status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(session.Screen().find("Program terminated by user!"), std::string::npos) << session.Screen();
  EXPECT_EQ(ReadAll(dir.File("User.dat")) + ReadAll(dir.File("User.nx1")), before);
  EXPECT_EQ(FileSize(dir.File("User.dat.new")), -1);
  EXPECT_EQ(FileSize(dir.File("User.nx1.new")), -1);
  EXPECT_EQ(FileSize(dir.File("B")), -1);
}

// An existing list is replaced only after a yes; any other answer leaves it.
TEST(UserPrepOnTerminal, ExistingListNeedsAYes) {
  testsupport::TempDir dir;
  RunUserPrep(dir.Path(), {"zed"});
  const std::string before = ReadAll(dir.File("User.dat")) + ReadAll(dir.File("User.nx1"));
  for (const std::string answer : {"n", "", "maybe"}) {
    PtySession session(UserPrepOptions(dir.Path()));
    ASSERT_TRUE(session.WaitForText("Replace the user list? [y/N]")) << session.Screen();
    session.Send(answer + "\r");
    int status = -1;
    ASSERT_TRUE(session.WaitExit(5000, &status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << answer;
    EXPECT_NE(session.Screen().find("left the user list as it is"), std::string::npos) << session.Screen();
    EXPECT_EQ(ReadAll(dir.File("User.dat")) + ReadAll(dir.File("User.nx1")), before);
  }
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
