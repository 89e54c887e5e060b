// userprep's work driven headless: the dialog as the screen shows it, the
// records and keys, Ctrl-C, and the message stores.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "keyfiles/checker.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "terminal/headless_platform.h"
#include "platform/program_end.h"
#include "tests/tools/tools_fixture.h"
#include "console/error_box.h"
#include "tools/message_store_setup.h"
#include "tools/user_list_maker.h"

namespace {

using tools_test::FileSize;
using tools_test::IndexEntries;
using tools_test::ReadAll;

using tools_test::ListAnswers;

class UserListMaker : public tools_test::InTempDir {
 protected:
  // Runs the screen dialog with the typed bytes; true when it ended by
  // itself (false: the program was ended, e.g. by Ctrl-C).
  bool RunDialog(const std::string& typed) {
    platform_.PushText(typed);
    tools::ConsoleDialog dialog(console_);
    try {
      tools::MakeUserList(dialog, /*syncs=*/false, [&dialog] { dialog.Start(); });
    } catch (const platform::ProgramEnd&) {
      return false;
    }
    return true;
  }
  std::string Record(int n) { return ReadAll("User.dat").substr(171 * static_cast<std::size_t>(n), 171); }

  terminal::HeadlessPlatform platform_;
  console::Console console_{platform_};
};

TEST_F(UserListMaker, DialogShowsThePromptsAndEchoesOverTheUnderscores) {
  platform_.Page().Char(40, 20) = 'Z';  // the screen is cleared first
  ASSERT_TRUE(RunDialog("smith\r\r" "abc\b\b\r" "\r\r\r\r\r"));
  EXPECT_EQ(platform_.RowText(2), "    User A: smith___________ (Max. 16 characters)" + std::string(31, ' '));
  EXPECT_EQ(platform_.RowText(4), "    User B: ________________ (Max. 16 characters)" + std::string(31, ' '));
  // Backspace takes the character back and blanks its cell.
  EXPECT_EQ(platform_.RowText(6, 5, 49), "User C: a  _____________ (Max. 16 characters)");
  EXPECT_EQ(platform_.RowText(16, 5, 12), "User H: ");
  for (const int row : {1, 3, 5, 17, 20}) EXPECT_EQ(platform_.RowText(row), std::string(80, ' ')) << row;

  EXPECT_EQ(FileSize("User.dat"), 3 * 171);
  EXPECT_EQ(Record(2).substr(52, 17), std::string("\x10") + "A" + std::string(15, ' '));
  EXPECT_EQ(Record(2)[5], 'C');
}

// Characters the terminal decoded from typed UTF-8 arrive as code page 437
// bytes and are part of the name; F1 and the cursor keys are not.
TEST_F(UserListMaker, DialogTakesTypedPcCharacters) {
  const std::string f1AndUp("\x00\x3B\x00\x48", 4);  // extended keys: 0, scan code
  ASSERT_TRUE(RunDialog("jos\x82 \xA4\xAB" + f1AndUp + "\r" "\r\r\r\r\r\r\r"));
  EXPECT_EQ(Record(1).substr(52, 17), "\x10" "JOS\x82 \xA4\xAB" + std::string(9, ' '));
  EXPECT_EQ(platform_.Page().Char(16, 2), 0x82);
}

TEST_F(UserListMaker, CursorWaitsOnTheFirstUnderscore) {
  platform_.PushText("\r");  // only A's answer; then the script runs out
  tools::ConsoleDialog dialog(console_);
  EXPECT_THROW(tools::MakeUserList(dialog, /*syncs=*/false, [&dialog] { dialog.Start(); }), terminal::KeyScriptExhausted);
  EXPECT_EQ(platform_.Page().cursorColumn, 13);
  EXPECT_EQ(platform_.Page().cursorRow, 4);
}

TEST_F(UserListMaker, RecordsAndKeysFromTheAnswers) {
  ListAnswers answers({"", "jones", "smith", std::string(20, 'x'), "SMITH", "", "", ""});
  const tools::UserListOutcome outcome = tools::MakeUserList(answers, /*syncs=*/false);
  EXPECT_EQ(outcome.lettersEntered, (std::vector<char>{'B', 'C', 'D', 'E'}));
  EXPECT_TRUE(outcome.problems.empty());

  ASSERT_EQ(FileSize("User.dat"), 5 * 171);
  EXPECT_EQ(Record(1)[5], 'B');  // skipping A makes B record 1
  EXPECT_EQ(Record(1).substr(53, 16), "JONES" + std::string(11, ' '));
  EXPECT_EQ(Record(3).substr(53, 16), std::string(16, 'X'));
  EXPECT_EQ(Record(4).substr(53, 16), "SMITH" + std::string(11, ' '));  // the second SMITH keeps its record
  // ... but only the first SMITH has a key.
  const auto keys = IndexEntries("User.nx1", 16, false);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], std::make_pair("JONES" + std::string(11, ' '), 1));
  EXPECT_EQ(keys[1], std::make_pair("SMITH" + std::string(11, ' '), 2));
  EXPECT_EQ(keys[2], std::make_pair(std::string(16, 'X'), 3));
  std::string problem;
  EXPECT_TRUE(keyfiles::CheckDataFile("User.dat", 171, &problem)) << problem;
  EXPECT_TRUE(keyfiles::CheckIndex("User.nx1", 16, false, &problem)) << problem;
}

TEST_F(UserListMaker, NoAnswersLeaveHeadersOnly) {
  ListAnswers answers({"", "", "", "", "", "", "", ""});
  EXPECT_TRUE(tools::MakeUserList(answers, /*syncs=*/false).lettersEntered.empty());
  EXPECT_EQ(FileSize("User.dat"), 171);
  EXPECT_EQ(FileSize("User.nx1"), 555);
  for (const char* dir : {"A", "B", "H"}) EXPECT_EQ(FileSize(dir), -1) << dir;
}

TEST_F(UserListMaker, EndOfScriptEndsTheAnswers) {
  ListAnswers answers({"ann"});
  EXPECT_EQ(tools::MakeUserList(answers, /*syncs=*/false).lettersEntered, std::vector<char>{'A'});
  EXPECT_EQ(FileSize("User.dat"), 2 * 171);
}

TEST_F(UserListMaker, CtrlCLeavesTheOldListAsItWas) {
  ListAnswers first({"zed"});
  ASSERT_TRUE(tools::MakeUserList(first, /*syncs=*/false).written);
  const std::string before = ReadAll("User.dat") + ReadAll("User.nx1");
  EXPECT_FALSE(RunDialog("ann\r" "bob\r" "ca\x03"));
  EXPECT_EQ(ReadAll("User.dat") + ReadAll("User.nx1"), before);
  EXPECT_EQ(FileSize("User.dat.new"), -1);
  EXPECT_EQ(FileSize("User.nx1.new"), -1);
  EXPECT_EQ(FileSize("B"), -1);
}

TEST_F(UserListMaker, MakesGroupWritableStoresOfTheRightShape) {
  // A network shared by a group: its directory is setgid.
  ASSERT_EQ(::chmod(".", 02775), 0);
  ListAnswers answers({"ann", "", "carl"});
  tools::MakeUserList(answers, /*syncs=*/false);
  for (const char* dir : {"A", "C"}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir, &st), 0) << dir;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0070, 0070u) << dir;
    const std::string d = dir;
    EXPECT_EQ(FileSize(d + "/Message.dat"), 224);
    EXPECT_EQ(FileSize(d + "/Message.nx1"), 555);
    std::string problem;
    EXPECT_TRUE(keyfiles::CheckDataFile(d + "/Message.dat", 224, &problem)) << problem;
    EXPECT_TRUE(keyfiles::CheckIndex(d + "/Message.nx1", 16, true, &problem)) << problem;
  }
  EXPECT_EQ(FileSize("B"), -1);
}

TEST_F(UserListMaker, RunningAgainNeverEmptiesAStore) {
  ListAnswers first({"ann", "bob"});
  tools::MakeUserList(first, /*syncs=*/false);
  // A message arrives in A's store; B's store lost its data file but kept
  // its index (damaged): neither may be replaced.
  {
    std::ofstream grow("A/Message.dat", std::ios::binary | std::ios::app);
    grow << std::string(224, 'm');
  }
  ASSERT_EQ(::unlink("B/Message.dat"), 0);
  {
    std::ofstream mark("B/Message.nx1", std::ios::binary | std::ios::app);
    mark << "tail";
  }
  const std::string before = ReadAll("A/Message.dat");
  ListAnswers second({"ann", "bob", "cy"});
  tools::MakeUserList(second, /*syncs=*/false);
  EXPECT_EQ(ReadAll("A/Message.dat"), before);
  EXPECT_EQ(FileSize("B/Message.dat"), -1);
  EXPECT_EQ(FileSize("B/Message.nx1"), 555 + 4);
  EXPECT_EQ(FileSize("C/Message.dat"), 224);
}

TEST_F(UserListMaker, StoreFoundUnderAnotherSpellingIsKept) {
  ASSERT_EQ(::mkdir("A", 0775), 0);
  { std::ofstream dos("A/MESSAGE.DAT", std::ios::binary); dos << std::string(448, 'q'); }
  std::string problem;
  EXPECT_EQ(tools::EnsureMessageStore("A", /*syncs=*/false, &problem), tools::StoreSetup::kAlreadyThere);
  EXPECT_EQ(FileSize("A/MESSAGE.DAT"), 448);
  EXPECT_EQ(FileSize("A/Message.nx1"), -1);
}

// A list whose files cannot be made ends the program through the engine's
// error report before the first prompt: nothing is asked and the old list,
// where there is one, stays as it was.
TEST_F(UserListMaker, ListThatCannotBeMadeEndsWithTheReportBeforeTheFirstPrompt) {
  struct Case {
    const char* name;
    const char* blocked;  // made a directory, or a symbolic link
    bool link;
    bool oldList;  // a list is there before
    const char* reported;
    const char* routine;
    const char* error;
  };
  const Case cases[] = {
      {"User.nx1 a directory", "User.nx1", false, false, "User.nx1", "MakeIndex", "5: File access denied"},
      {"User.nx1 a symbolic link", "User.nx1", true, false, "User.nx1", "MakeIndex", "5: File access denied"},
  };
  for (const Case& c : cases) {
    for (const char* name : {"User.dat", "User.nx1", "User.dat.new", "User.nx1.new", "VIRIDED.ERR", "target"})
      std::filesystem::remove_all(name);
    std::string before;
    if (c.oldList) {
      ListAnswers first({"zed"});
      ASSERT_TRUE(tools::MakeUserList(first, /*syncs=*/false).written) << c.name;
      before = ReadAll("User.dat") + ReadAll("User.nx1");
      std::filesystem::remove_all("A");  // its store
    }
    if (c.link) {
      { std::ofstream target("target"); }
      ASSERT_EQ(::symlink("target", c.blocked), 0) << c.name;
    } else {
      ASSERT_EQ(::mkdir(c.blocked, 0775), 0) << c.name;
    }
    // The dialog on the screen, the report's box over it.
    console::ErrorBox box(console_);
    keyfiles::SetErrorScreen(&box);
    platform_.PushText("x");  // the key the report waits for
    platform_.PushText("ann\r");
    tools::ConsoleDialog dialog(console_);
    bool cleared = false;
    int exitCode = -1;
    try {
      tools::MakeUserList(dialog, /*syncs=*/false, [&] {
        cleared = true;
        dialog.Start();
      });
    } catch (const platform::ProgramEnd& end) {
      exitCode = end.exitCode;
    }
    keyfiles::SetErrorScreen(nullptr);
    EXPECT_EQ(exitCode, keyfiles::kFatalErrorExitCode) << c.name;
    EXPECT_FALSE(cleared) << c.name;
    EXPECT_EQ(platform_.PendingBytes(), 4u) << c.name;  // the report took its key, no prompt read a name
    EXPECT_EQ(platform_.RowText(tools::PromptRow(0), 1, 80).find("User A:"), std::string::npos) << c.name;
    EXPECT_NE(platform_.RowText(18, 1, 80).find("Ravad Oredav Error"), std::string::npos) << c.name;
    EXPECT_NE(platform_.RowText(20, 1, 80).find(c.error), std::string::npos) << c.name;
    const std::string report = ReadAll("VIRIDED.ERR");
    EXPECT_NE(report.find(std::string("File: ") + c.reported + "\r\n"), std::string::npos) << c.name << report;
    EXPECT_NE(report.find(std::string("procedure/function ") + c.routine), std::string::npos) << c.name << report;
    if (c.oldList) {
      EXPECT_EQ(ReadAll("User.dat") + ReadAll("User.nx1"), before) << c.name;
    } else {
      EXPECT_EQ(FileSize("User.dat"), -1) << c.name;
    }
    EXPECT_EQ(FileSize("A"), -1) << c.name;
    while (platform_.PendingBytes() > 0) (void)platform_.ReadKeyByte();  // for the next case
  }
}

// Something but a regular file at a new file's name of the list (a
// directory here) is told by name before the first prompt; the old list
// stays as it was.
TEST_F(UserListMaker, ANewFileOfTheListInTheWayIsNamedBeforeTheFirstPrompt) {
  for (const char* blocked : {"User.nx1.new", "User.dat.new"}) {
    SCOPED_TRACE(blocked);
    for (const char* name : {"User.dat", "User.nx1", "User.dat.new", "User.nx1.new"}) std::filesystem::remove_all(name);
    ListAnswers first({"zed"});
    ASSERT_TRUE(tools::MakeUserList(first, /*syncs=*/false).written);
    const std::string before = ReadAll("User.dat") + ReadAll("User.nx1");
    ASSERT_EQ(::mkdir(blocked, 0775), 0);
    ListAnswers answers({"ann"});
    bool prompted = false;
    const tools::UserListOutcome outcome = tools::MakeUserList(answers, /*syncs=*/false, [&] { prompted = true; });
    EXPECT_FALSE(outcome.written);
    EXPECT_FALSE(prompted);
    EXPECT_EQ(outcome.failure, "cannot change the user list: " + std::string(blocked) +
                                   " is a directory, not a regular file; move it away; the user list is unchanged");
    EXPECT_EQ(ReadAll("User.dat") + ReadAll("User.nx1"), before);
  }
}

// The index's place taken while the answers are typed: no half list is
// put in place; the change is told and nothing of it stays.
TEST_F(UserListMaker, IndexPlaceTakenDuringTheAnswersLeavesNoHalfList) {
  class Blocking final : public tools::AnswerSource {
   public:
    bool Answer(char, int index, std::string* answer) override {
      if (index > 0) return false;
      if (::mkdir("User.nx1", 0775) != 0) ADD_FAILURE() << "cannot make the directory";
      *answer = "ann";
      return true;
    }
  } answers;
  const tools::UserListOutcome outcome = tools::MakeUserList(answers, /*syncs=*/false);
  EXPECT_FALSE(outcome.written);
  EXPECT_NE(outcome.failure.find("cannot put the new User.nx1 in place"), std::string::npos) << outcome.failure;
  EXPECT_EQ(FileSize("User.dat"), -1);
  EXPECT_EQ(FileSize("User.dat.new"), -1);
  EXPECT_EQ(FileSize("User.nx1.new"), -1);
  EXPECT_EQ(FileSize("A"), -1);
}

TEST_F(UserListMaker, BlockedDirectoryIsReportedNotFatal) {
  { std::ofstream file("B", std::ios::binary); file << "not a directory"; }
  ASSERT_EQ(::symlink("/tmp", "C"), 0);
  ListAnswers answers({"ann", "bob", "cy"});
  const tools::UserListOutcome outcome = tools::MakeUserList(answers, /*syncs=*/false);
  EXPECT_EQ(outcome.lettersEntered.size(), 3u);
  ASSERT_EQ(outcome.problems.size(), 2u);
  EXPECT_NE(outcome.problems[0].find("B"), std::string::npos);
  EXPECT_EQ(FileSize("A/Message.dat"), 224);
  EXPECT_EQ(ReadAll("B"), "not a directory");
}

}  // namespace
