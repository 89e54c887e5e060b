// The messages of userprep's edits and the senders' user list read when
// something odd stands at a name: each names the file and what is wrong
// with it (a FIFO, a directory, a link, its size), and nothing changes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/tools_fixture.h"
#include "tools/user_list.h"
#include "tools/user_list_editor.h"

namespace {

using tools_test::InTempDir;

class RefusalTexts : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    tools_test::ListAnswers answers({"ALICE", "BOB"});
    ASSERT_TRUE(tools::MakeUserList(answers, false).written);
  }
};

struct Planted {
  const char* path;
  std::function<bool(const char*)> plant;
  const char* failure;  // the whole message of `userprep --add EVE`
};

bool Directory(const char* p) { return ::mkdir(p, 0777) == 0; }
bool Fifo(const char* p) { return ::mkfifo(p, 0666) == 0; }
bool Link(const char* p) { return ::symlink("/nonexistent", p) == 0; }

TEST_F(RefusalTexts, APlantedNewFileOfAnEditIsNamed) {
  const Planted cases[] = {
      {"User.dat.new", Directory,
       "cannot change the user list: User.dat.new is a directory, not a regular file; move it away; the user list "
       "is unchanged"},
      {"User.dat.new", Fifo,
       "cannot change the user list: User.dat.new is a FIFO, not a regular file; move it away; the user list is "
       "unchanged"},
      {"User.nx1.new", Link,
       "cannot change the user list: User.nx1.new is a symbolic link, not a regular file; move it away; the user "
       "list is unchanged"},
      {"C/Message.dat.new", Directory,
       "cannot make the message store in C: C/Message.dat.new is a directory, not a regular file; move it away; "
       "EVE is not added"},
      {"C/Message.nx1.new", Directory,
       "cannot make the message store in C: C/Message.nx1.new is a directory, not a regular file; move it away; "
       "EVE is not added"},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::create_directory("C");
    ASSERT_TRUE(c.plant(c.path));
    const std::string before = tools_test::ReadAll("User.dat");
    const tools::EditOutcome outcome = tools::AddUser("EVE", 'C', false);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(tools_test::ReadAll("User.dat"), before) << "the list is unchanged";
    std::filesystem::remove_all(c.path);
    std::filesystem::remove_all("C");
  }
  // A link or a FIFO at a store's new name is removed (the name is the
  // set-up's own, and a link goes itself), and the edit goes through.
  std::filesystem::create_directory("C");
  ASSERT_TRUE(Link("C/Message.nx1.new") && Fifo("C/Message.dat.new"));
  const tools::EditOutcome added = tools::AddUser("EVE", 'C', false);
  EXPECT_TRUE(added.done) << added.failure;
  EXPECT_EQ(added.report, "added EVE as user C");
}

// A user list grown to 1 TiB (a sparse file) is not read record by record;
// the message names the file and its size.
TEST_F(RefusalTexts, AUserListTooLongIsNamedWithItsSize) {
  ASSERT_EQ(::truncate("User.dat", 1LL << 40), 0);
  std::vector<stores::UserRecord> users;
  std::string problem;
  EXPECT_FALSE(tools::ReadUserList(".", &users, &problem));
  EXPECT_EQ(problem, "User.dat: too long for a user list (1099511627776 bytes; at most 4096 records of 171 bytes)");
}

}  // namespace
