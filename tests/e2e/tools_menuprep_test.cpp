// menuprep as a program: a station added to an existing menu without
// remaking it, and a replaced menu written whole.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/bytes.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::BinaryPath;
using testsupport::FileSize;
using testsupport::ReadAll;
using testsupport::RunIn;

std::string MenuPrep() { return testsupport::Tool("menuprep"); }

TEST(MenuPrep, AddsAStationToAMenuMadeWithoutOne) {
  testsupport::TempDir dir;
  // No --station is given, so the menu ends in an empty station list, which the offsets below
  // count on.
  ASSERT_EQ(RunIn(dir.Path(), MenuPrep() + " --name alice menus/A"), 0) << ReadAll(dir.File("err"));
  // The user edits the menu on the desk; adding a station keeps that.
  const std::string made = ReadAll(dir.File("menus/A/MM.DAT"));
  ASSERT_EQ(RunIn(dir.Path(), MenuPrep() + " --add-station Lobby=news/LOBBY.DAT --add-station "
                                           "'Caf\xC3\xA9=news/CAFE.DAT' menus/A"),
            0)
      << ReadAll(dir.File("err"));
  const std::string now = ReadAll(dir.File("menus/A/MM.DAT"));
  // Each added station takes one 102-byte entry. The count and size words are already in the file
  // and are rewritten in place, so two stations add 204 bytes.
  ASSERT_EQ(now.size(), made.size() + 2 * 102);
  // Everything before these last four bytes must come through unchanged, byte for byte.
  const std::size_t list = made.size() - 4;  // the empty station list: count, size
  EXPECT_EQ(now.substr(0, list), made.substr(0, list));
  const auto* b = reinterpret_cast<const std::uint8_t*>(now.data());
  EXPECT_EQ(platform::LoadI16(b + list), 2);
  EXPECT_EQ(platform::LoadI16(b + list + 2), 102);
  EXPECT_EQ(now.substr(list + 4 + 1, 1), "L");  // the entry's letter
  // The second entry starts 102 bytes after the first, and its name follows the letter at offset
  // 2. The two UTF-8 bytes C3 A9 become the single code page 437 byte 82, so padding comes right
  // after it.
  EXPECT_EQ(now.substr(list + 4 + 102 + 2, 5), "Caf\x82 ");
  EXPECT_EQ(FileSize(dir.File("menus/A/MM.DAT.new")), -1);
}

TEST(MenuPrep, AddStationNeedsAWholeMenuAndNoOtherOption) {
  testsupport::TempDir dir;
  // Exit status 1 means the menu's state stops the change; 2, further down, means the arguments
  // themselves are refused.
  EXPECT_EQ(RunIn(dir.Path(), MenuPrep() + " --add-station Lobby=news/LOBBY.DAT menus/A"), 1);
  EXPECT_NE(ReadAll(dir.File("err")).find("make a menu first"), std::string::npos) << ReadAll(dir.File("err"));
  EXPECT_EQ(FileSize(dir.File("menus/A/MM.DAT")), -1);
  ASSERT_EQ(RunIn(dir.Path(), MenuPrep() + " menus/A"), 0);
  EXPECT_EQ(RunIn(dir.Path(), MenuPrep() + " --force --add-station L=x menus/A"), 2);
  // E2 82 AC is the euro sign, which code page 437 lacks; the error names it by code point.
  EXPECT_EQ(RunIn(dir.Path(), MenuPrep() + " --add-station 'x\xE2\x82\xAC=y' menus/A"), 2);
  EXPECT_NE(ReadAll(dir.File("err")).find("U+20AC"), std::string::npos);
  { std::ofstream cut(dir.File("menus/A/MM.DAT"), std::ios::binary | std::ios::app); cut << "tail"; }
  // Four stray bytes now follow the station list. The copy is taken after the damage, to show that
  // the refusal writes nothing.
  const std::string damaged = ReadAll(dir.File("menus/A/MM.DAT"));
  EXPECT_EQ(RunIn(dir.Path(), MenuPrep() + " --add-station L=x menus/A"), 1);
  EXPECT_NE(ReadAll(dir.File("err")).find("left as it is"), std::string::npos);
  EXPECT_EQ(ReadAll(dir.File("menus/A/MM.DAT")), damaged);
}

TEST(MenuPrep, ForceReplacesTheMenuWholeAndKeepsItsPermissions) {
  testsupport::TempDir dir;
  ASSERT_EQ(RunIn(dir.Path(), MenuPrep() + " --station A=a menus/B"), 0);
  // Owner-only access differs from the usual creation mode, so a replacement that lost the old
  // permissions would show.
  ASSERT_EQ(::chmod(dir.File("menus/B/MM.DAT").c_str(), 0600), 0);
  ASSERT_EQ(RunIn(dir.Path(), MenuPrep() + " menus/B"), 0);  // left alone
  EXPECT_NE(ReadAll(dir.File("err")).find("exists; left as it is"), std::string::npos);
  ASSERT_EQ(RunIn(dir.Path(), MenuPrep() + " --force menus/B"), 0);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("menus/B/MM.DAT").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FileSize(dir.File("menus/B/MM.DAT.new")), -1);
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
