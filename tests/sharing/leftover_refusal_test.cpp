// A journal left beside a file that cannot be rolled back (planted by a
// member: a symbolic link, a FIFO, a directory) stops the change of that
// file only: the change is refused with the journal's name and the cause,
// a read goes on and says so, nothing is written and the program goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "sharing/shared_change.h"
#include "tests/support/lock_probe.h"
#include "tests/support/shared_files_fixture.h"

namespace sharing {
namespace {

class LeftoverRefusalTest : public msgnews::SharedFilesTest {};

TEST_F(LeftoverRefusalTest, AJournalThatCannotBeRolledBackRefusesOnlyTheChange) {
  struct Case {
    const char* name;
    std::function<void(const std::string& journal)> plant;
  };
  const Case cases[] = {
      {"a symbolic link", [](const std::string& j) { ASSERT_EQ(::symlink("DATA.DAT", j.c_str()), 0); }},
      {"a FIFO", [](const std::string& j) { ASSERT_EQ(::mkfifo(j.c_str(), 0666), 0); }},
      {"a directory", [](const std::string& j) { ASSERT_EQ(::mkdir(j.c_str(), 0777), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("DATA.DAT", "abcdefgh");
    const std::string journal = Path("DATA.JNL");
    c.plant(journal);
    {
      SharedChange change(platform::FileSystem::Posix(), Path("DATA.DAT"), {Path("DATA.DAT")}, Stamping::kKeep,
                          sharing::SyncPolicy{});
      EXPECT_FALSE(change.Ready());
      EXPECT_EQ(change.Refused(), Refusal::kLeftover);
      const std::string text = change.RefusalText("DATA.DAT");
      EXPECT_NE(text.find("DATA.JNL of an unfinished change cannot be rolled back: "), std::string::npos) << text;
      EXPECT_NE(text.find("; deskcheck --repair puts it aside"), std::string::npos) << text;
      EXPECT_EQ(text.find("cannot be rolled back"), text.rfind("cannot be rolled back")) << "said once: " << text;
      std::unique_ptr<platform::File> file;
      EXPECT_EQ(change.Files().OpenExisting(Path("DATA.DAT"), &file), platform::dos::kAccessDenied);
    }
    EXPECT_TRUE(testsupport::LockFree(Path("DATA.DAT"))) << "the lock goes back";
    {
      // A read reads the files as they are: it never ends the program.
      const SharedRead read(platform::FileSystem::Posix(), Path("DATA.DAT"), sharing::SyncPolicy{});
      EXPECT_TRUE(read.Taken());
    }
    EXPECT_TRUE(testsupport::LockFree(Path("DATA.DAT")));
    EXPECT_EQ(msgnews::ReadFileBytes(Path("DATA.DAT")), "abcdefgh");
    std::filesystem::remove_all(journal);
  }
}

}  // namespace
}  // namespace sharing
