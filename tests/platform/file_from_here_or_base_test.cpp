// FileFromHereOrBase: a relative name is the current directory's where it is
// found there, else the base directory's; an absolute name, and one found
// nowhere, stay as given.
#include "platform/file_from_here_or_base.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(FileFromHereOrBase, TakesTheCurrentDirectoryFirstThenTheBase) {
  testsupport::TempDir base;
  testsupport::TempDir here(testsupport::TempDir::Use::kEntered);
  ASSERT_EQ(::mkdir(base.File("news").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir("news", 0755), 0);
  Touch(base.File("news/LOBBY.DAT"));
  Touch(base.File("news/BOTH.DAT"));
  Touch("news/BOTH.DAT");
  Touch(base.File("news/UPPER.DAT"));
  ASSERT_EQ(::symlink("/nowhere", base.File("news/LINK.DAT").c_str()), 0);
  const std::string b = base.Path();
  struct Case {
    const char* name;
    std::string base;
    std::string expected;
    bool found;
  };
  const Case cases[] = {
      {"news/LOBBY.DAT", b, b + "/news/LOBBY.DAT", true},       // only in the base
      {"news/BOTH.DAT", b, "news/BOTH.DAT", true},              // here wins
      {"news/upper.dat", b, b + "/news/upper.dat", true},       // a DOS name, case-blind
      {"news/LINK.DAT", b, b + "/news/LINK.DAT", true},         // there (and refused by the opens)
      {"news/NOPE.DAT", b, "news/NOPE.DAT", false},             // nowhere: as given
      {"news/LOBBY.DAT", ".", "news/LOBBY.DAT", false},          // the base is here
      {"news/LOBBY.DAT", "", "news/LOBBY.DAT", false},
      {"news/LOBBY.DAT", b + "/", b + "/news/LOBBY.DAT", true},
      {"", b, "", false},
  };
  for (const Case& c : cases) {
    bool found = !c.found;
    EXPECT_EQ(FileFromHereOrBase(c.name, c.base, &found), c.expected) << c.name << " in " << c.base;
    EXPECT_EQ(found, c.found) << c.name << " in " << c.base;
  }
  // An absolute name is never joined to the base.
  const std::string absolute = base.AbsolutePath() + "/news/LOBBY.DAT";
  bool found = false;
  EXPECT_EQ(FileFromHereOrBase(absolute, "/elsewhere", &found), absolute);
  EXPECT_TRUE(found);
  EXPECT_EQ(FileFromHereOrBase("/nowhere/LOBBY.DAT", b, &found), "/nowhere/LOBBY.DAT");
  EXPECT_FALSE(found);
}

}  // namespace
}  // namespace platform
