// userprep from a script: an existing list is never lost (unknown options,
// a pipe without --force), one user is added, renamed or removed without
// touching the others, and names are UTF-8 outside and code page 437 in
// the file.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "keyfiles/checker.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::BinaryPath;
using testsupport::FileSize;
using testsupport::ReadAll;
using testsupport::RunIn;

std::string UserPrep() { return testsupport::Tool("userprep"); }

// Cuts as well as fills: text longer than n loses its tail, so a padded value has exactly n bytes,
// like a fixed-width field in a record.
std::string Pad(const std::string& s, std::size_t n) {
  std::string r = s;
  r.resize(n, ' ');
  return r;
}

// Data file and index joined into one string, so a single comparison shows a change in either of
// them.
std::string List(const testsupport::TempDir& dir) { return ReadAll(dir.File("User.dat")) + ReadAll(dir.File("User.nx1")); }

// Record n (1..) of the list.
std::string Record(const testsupport::TempDir& dir, int n) {
  // Slot 0 of User.dat is the file's header, so record 1 starts at byte 171. A number past the end
  // of the file makes substr throw instead of returning an empty record.
  return ReadAll(dir.File("User.dat")).substr(171 * static_cast<std::size_t>(n), 171);
}

// Looks at the structure of both files, with the list's sizes: records of 171 bytes and keys of
// 16. Run it after a change that succeeded; comparing single records would not show a damaged
// index.
void ExpectWholeList(const testsupport::TempDir& dir) {
  std::string problem;
  EXPECT_TRUE(keyfiles::CheckDataFile(dir.File("User.dat"), 171, &problem)) << problem;
  EXPECT_TRUE(keyfiles::CheckIndex(dir.File("User.nx1"), 16, false, &problem)) << problem;
}

// Each test gets a fresh directory with ALICE as A, BOB as B and DAVE as D in records 1 to 3. The
// empty third line leaves letter C free, which the tests for adding rely on.
class UserPrepScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunIn(dir_.Path(), "printf 'alice\\nbob\\n\\ndave\\n' | " + UserPrep()), 0) << ReadAll(dir_.File("err"));
    // A message in BOB's store, which no change of the list may touch.
    std::ofstream grow(dir_.File("B/Message.dat"), std::ios::binary | std::ios::app);
    // Brings the store from 224 to 448 bytes, so a store made anew would show by its size.
    grow << std::string(224, 'm');
  }
  // Out and Err hold the output of the latest run only; read them before the next RunIn.
  std::string Out() { return ReadAll(dir_.File("out")); }
  std::string Err() { return ReadAll(dir_.File("err")); }
  testsupport::TempDir dir_;
};

TEST_F(UserPrepScript, UnknownArgumentsAndPipesNeverReplaceAList) {
  const std::string before = List(dir_);
  // args is pasted into a shell command line, so it may carry redirections and needs its own
  // quotes. problem is only a part of the expected message.
  struct Case {
    std::string args;
    int code;
    std::string problem;
  };
  // Code 2 stands for a malformed command line or a name outside the PC character set. Code 1
  // stands for a list already there, a clash with its contents, or a name over 16 characters.
  // Names and letters match in either case: Alice meets ALICE, and b meets B.
  const std::vector<Case> cases = {
      {"--bogus </dev/null", 2, "unknown option --bogus"},
      {"extra </dev/null", 2, "unexpected argument extra"},
      {"--add </dev/null", 2, "--add needs a value"},
      {"--rename bob </dev/null", 2, "--rename needs OLD and NEW"},
      {"--add eve --remove bob", 2, "give one of"},
      {"--letter C", 2, "--letter goes with --add"},
      {"--add eve --letter Z", 2, "--letter needs one of A to H"},
      {"</dev/null", 1, "is here already; left as it is. Use --force"},
      {"--add eve --force", 2, "--force goes with making a new list"},
      {"--add " + std::string(17, 'x'), 1, "at most 16 characters"},
      {"--remove nobody", 1, "no user NOBODY in the user list"},
      {"--rename nobody x", 1, "no user NOBODY in the user list"},
      {"--rename bob alice", 1, "the user list already has ALICE"},
      {"--add Alice", 1, "the user list already has ALICE"},
      {"--add eve --letter b", 1, "letter B already has a user"},
      {"--add 'eve\xE2\x82\xAC'", 2, "holds \"\xE2\x82\xAC\" (U+20AC), which the PC character set"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunIn(dir_.Path(), UserPrep() + " " + c.args), c.code) << c.args << ": " << Err();
    EXPECT_NE(Err().find(c.problem), std::string::npos) << c.args << ": " << Err();
    // One snapshot serves all cases because none may change the list; a case that did would make
    // the later ones fail too.
    EXPECT_EQ(List(dir_), before) << c.args;
  }
  EXPECT_EQ(FileSize(dir_.File("B/Message.dat")), 448);
}

TEST_F(UserPrepScript, ForceReplacesTheListAndKeepsTheStores) {
  // bob stays on the second line and so keeps letter B, whose store must still have its 448 bytes.
  ASSERT_EQ(RunIn(dir_.Path(), "printf 'zoe\\nbob\\n' | " + UserPrep() + " --force"), 0) << Err();
  EXPECT_EQ(Record(dir_, 1).substr(52, 17), "\x10" + Pad("ZOE", 16));
  EXPECT_EQ(FileSize(dir_.File("User.dat")), 3 * 171);
  EXPECT_EQ(FileSize(dir_.File("B/Message.dat")), 448);
  ExpectWholeList(dir_);
  // A line the PC character set cannot hold: nothing is replaced.
  const std::string before = List(dir_);
  // The shell's printf turns the octal bytes into a euro sign on line two, hence user B in the
  // message. The valid name before it must not be written either.
  EXPECT_EQ(RunIn(dir_.Path(), "printf 'ann\\n\\342\\202\\254\\n' | " + UserPrep() + " --force"), 1);
  EXPECT_NE(Err().find("the name for user B holds"), std::string::npos) << Err();
  EXPECT_NE(Err().find("the user list is unchanged"), std::string::npos) << Err();
  EXPECT_EQ(List(dir_), before);
}

TEST_F(UserPrepScript, AddRenameRemoveOneUser) {
  const std::string alice = Record(dir_, 1), bob = Record(dir_, 2), dave = Record(dir_, 3);
  // Added under the first free letter, C, with a store of its own.
  ASSERT_EQ(RunIn(dir_.Path(), UserPrep() + " --add eve"), 0) << Err();
  EXPECT_EQ(Out(), "added EVE as user C\n");
  EXPECT_EQ(Record(dir_, 1), alice);
  EXPECT_EQ(Record(dir_, 2), bob);
  EXPECT_EQ(Record(dir_, 3), dave);
  EXPECT_EQ(Record(dir_, 4)[5], 'C');
  EXPECT_EQ(Record(dir_, 4).substr(52, 17), "\x10" + Pad("EVE", 16));
  EXPECT_EQ(FileSize(dir_.File("C/Message.dat")), 224);
  ExpectWholeList(dir_);
  ASSERT_EQ(RunIn(dir_.Path(), UserPrep() + " --add frank --letter h"), 0) << Err();
  EXPECT_EQ(Out(), "added FRANK as user H\n");

  // Renamed: the letter, the store and every other record stay.
  ASSERT_EQ(RunIn(dir_.Path(), UserPrep() + " --rename Bob Robert"), 0) << Err();
  EXPECT_EQ(Out(), "renamed BOB to ROBERT\n");
  EXPECT_EQ(Record(dir_, 2).substr(0, 52), bob.substr(0, 52));
  EXPECT_EQ(Record(dir_, 2).substr(52, 17), "\x10" + Pad("ROBERT", 16));
  EXPECT_EQ(Record(dir_, 2).substr(69), bob.substr(69));
  EXPECT_EQ(Record(dir_, 1), alice);
  EXPECT_EQ(FileSize(dir_.File("B/Message.dat")), 448);

  // Removed: the others keep their records in order; the store is put
  // aside, whole.
  ASSERT_EQ(RunIn(dir_.Path(), UserPrep() + " --remove alice"), 0) << Err();
  EXPECT_EQ(Out(), "removed ALICE; the message store A is put aside as A.removed\n");
  EXPECT_EQ(Record(dir_, 1).substr(52, 17), "\x10" + Pad("ROBERT", 16));
  EXPECT_EQ(Record(dir_, 2), dave);
  EXPECT_EQ(FileSize(dir_.File("User.dat")), 5 * 171);
  EXPECT_EQ(FileSize(dir_.File("A/Message.dat")), -1);
  EXPECT_EQ(FileSize(dir_.File("A.removed/Message.dat")), 224);
  ExpectWholeList(dir_);
  ASSERT_EQ(RunIn(dir_.Path(), UserPrep() + " --list"), 0) << Err();
  EXPECT_EQ(Out(), "B  ROBERT            B\n"
                   "D  DAVE              D\n"
                   "C  EVE               C\n"
                   "H  FRANK             H\n");
  // Nothing is left beside the list.
  EXPECT_EQ(FileSize(dir_.File("User.dat.new")), -1);
  EXPECT_EQ(FileSize(dir_.File("User.nx1.new")), -1);
}

// A new user never reads an earlier user's messages: --remove puts the
// store aside, --add gives the letter a fresh store; deskcheck lists the
// store put aside.
TEST_F(UserPrepScript, ANewUserOfALetterStartsWithAFreshStore) {
  ASSERT_EQ(RunIn(dir_.Path(), UserPrep() + " --remove bob"), 0) << Err();
  EXPECT_EQ(Out(), "removed BOB; the message store B is put aside as B.removed\n");
  ASSERT_EQ(RunIn(dir_.Path(), UserPrep() + " --add eve --letter b"), 0) << Err();
  EXPECT_EQ(Out(), "added EVE as user B\n");
  EXPECT_EQ(FileSize(dir_.File("B/Message.dat")), 224) << "the new store holds no message";
  EXPECT_EQ(FileSize(dir_.File("B.removed/Message.dat")), 448) << "the old store is kept whole";

  ASSERT_EQ(RunIn(dir_.Path(), testsupport::Tool("deskcheck")), 0) << Out() << Err();
  EXPECT_NE(Out().find("B.removed/: put aside: an earlier user's message store"), std::string::npos) << Out();

  // A store left at a free letter (an earlier program's, a restored
  // backup) is put aside too, and the new user gets a fresh one; an empty
  // directory is used as it is.
  std::filesystem::copy(dir_.File("B.removed"), dir_.File("G"), std::filesystem::copy_options::recursive);
  ASSERT_EQ(RunIn(dir_.Path(), UserPrep() + " --add gus --letter g"), 0) << Err();
  EXPECT_EQ(Out(), "added GUS as user G with a new message store; the earlier store in G is put aside as G.removed\n");
  EXPECT_EQ(FileSize(dir_.File("G/Message.dat")), 224) << "the new store holds no message";
  EXPECT_EQ(FileSize(dir_.File("G.removed/Message.dat")), 448) << "the old store is kept whole";
  std::filesystem::create_directory(dir_.File("H"));
  ASSERT_EQ(RunIn(dir_.Path(), UserPrep() + " --add hal --letter h"), 0) << Err();
  EXPECT_EQ(Out(), "added HAL as user H\n");
  ASSERT_EQ(RunIn(dir_.Path(), testsupport::Tool("deskcheck")), 0) << Out() << Err();
  EXPECT_NE(Out().find("G.removed/: put aside"), std::string::npos) << Out();
}

TEST_F(UserPrepScript, FullListAndNamesInUtf8BothWays) {
  // Five names fill the free letters C, E, F, G and H, which makes eight users; the sixth, j,
  // finds no room.
  for (const char* name : {"c\xC3\xA9line", "\xC3\xB1o\xC3\xB1o", "g", "h", "i"})
    ASSERT_EQ(RunIn(dir_.Path(), UserPrep() + " --add '" + name + "'"), 0) << name << Err();
  EXPECT_EQ(RunIn(dir_.Path(), UserPrep() + " --add j"), 1);
  EXPECT_NE(Err().find("the user list is full"), std::string::npos) << Err();
  // Stored as code page 437 (upper case touches a..z only) ...
  EXPECT_EQ(Record(dir_, 4).substr(53, 16), Pad("C\x82LINE", 16));
  // A hex escape takes in every hex digit after it: a name with A to F right behind the escape
  // needs the literal split in two.
  EXPECT_EQ(Record(dir_, 5).substr(53, 16), Pad("\xA4O\xA4O", 16));
  // ... and shown as UTF-8.
  ASSERT_EQ(RunIn(dir_.Path(), UserPrep() + " --list"), 0);
  // Twelve spaces follow six characters, though the name takes seven bytes in UTF-8: the column is
  // padded by characters, not bytes.
  EXPECT_NE(Out().find("C  C\xC3\xA9LINE" + std::string(12, ' ') + "C\n"), std::string::npos) << Out();
  // The old name has to be converted to code page 437 before it can match the stored one.
  ASSERT_EQ(RunIn(dir_.Path(), UserPrep() + " --rename 'C\xC3\xA9LINE' celine"), 0) << Err();
  EXPECT_EQ(Out(), "renamed C\xC3\xA9LINE to CELINE\n");
}

TEST(UserPrepWithoutList, ChangesNeedAList) {
  testsupport::TempDir dir;
  for (const std::string args : {"--add eve", "--remove eve", "--rename a b", "--list"}) {
    EXPECT_EQ(RunIn(dir.Path(), UserPrep() + " " + args), 1) << args;
    EXPECT_NE(ReadAll(dir.File("err")).find("no user list here"), std::string::npos) << args;
  }
  // The failed --add must not have started a list either.
  EXPECT_EQ(FileSize(dir.File("User.dat")), -1);
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
