// Replacing a file with a complete new one (the menu file's save): the old
// file's permissions stay, a symbolic link keeps leading to the replaced
// file, and names match without regard to case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PosixReplaceTest, TheNewFileTakesTheOldOnesPlaceAndPermissions) {
  testsupport::TempDir dir;
  WriteText(dir.File("MM.DAT"), "old");
  ASSERT_EQ(::chmod(dir.File("MM.DAT").c_str(), 0600), 0);
  WriteText(dir.File("MM.DAT.new"), "new");
  ASSERT_EQ(::chmod(dir.File("MM.DAT.new").c_str(), 0664), 0);
  EXPECT_EQ(FileSystem::Posix().Replace(dir.File("MM.DAT.new"), dir.File("MM.DAT")), dos::kOk);
  EXPECT_EQ(ReadText(dir.File("MM.DAT")), "new");
  EXPECT_NE(::access(dir.File("MM.DAT.new").c_str(), F_OK), 0);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("MM.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(PosixReplaceTest, ALinkKeepsLeadingToTheReplacedFile) {
  testsupport::TempDir dir;
  WriteText(dir.File("real.dat"), "old");
  ASSERT_EQ(::symlink(dir.File("real.dat").c_str(), dir.File("MM.DAT").c_str()), 0);
  WriteText(dir.File("MM.DAT.new"), "new");
  EXPECT_EQ(FileSystem::Posix().Replace(dir.File("MM.DAT.new"), dir.File("MM.DAT")), dos::kOk);
  struct stat st {};
  ASSERT_EQ(::lstat(dir.File("MM.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadText(dir.File("real.dat")), "new");
}

TEST(PosixReplaceTest, NamesMatchWithoutRegardToCase) {
  testsupport::TempDir dir;
  WriteText(dir.File("mm.dat"), "old");
  WriteText(dir.File("mm.dat.new"), "new");
  EXPECT_EQ(FileSystem::Posix().Replace(dir.File("MM.DAT.new"), dir.File("MM.DAT")), dos::kOk);
  EXPECT_EQ(ReadText(dir.File("mm.dat")), "new");
  EXPECT_NE(::access(dir.File("mm.dat.new").c_str(), F_OK), 0);
  WriteText(dir.File("left.new"), "x");
  EXPECT_EQ(FileSystem::Posix().Remove(dir.File("LEFT.NEW")), dos::kOk);
  EXPECT_NE(::access(dir.File("left.new").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace platform
