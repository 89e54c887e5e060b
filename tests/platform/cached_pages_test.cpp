// The cache drop after a lock is taken: which files beside the guarded one
// it reaches, and on which file systems it acts at all.
#include "platform/cached_pages.h"
#include "platform/file_system_traits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

void MakeFiles(const std::string& dir, const std::vector<std::string>& names) {
  std::filesystem::create_directories(dir);
  for (const auto& name : names) std::ofstream(dir + "/" + name) << name;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CachedPages, NamesShareTheBaseNameWithoutRegardToCase) {
  const testsupport::TempDir dir;
  MakeFiles(dir.File("B"), {"Message.dat", "Message.nx1", "MESSAGE.JNL", "message.lck", "Message.FLG", "Message",
                            "Message.dat.old", "Messages.dat", "Messag.dat", "MessageX.nx1", "Other.dat", ".Message"});
  // A point in a directory name is no part of the base name.
  MakeFiles(dir.File("news.d"), {"SPORT.DAT", "sport.nx1", "SPORT.JNL", "SPORTS.DAT", "news.DAT"});
  struct Case {
    std::string guarded;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {dir.File("B/Message.dat"),
       {"MESSAGE.JNL", "Message", "Message.FLG", "Message.dat", "Message.dat.old", "Message.nx1", "message.lck"}},
      // Spelt otherwise, and not there itself: the same files.
      {dir.File("B/MESSAGE.NX1"),
       {"MESSAGE.JNL", "Message", "Message.FLG", "Message.dat", "Message.dat.old", "Message.nx1", "message.lck"}},
      {dir.File("news.d/Sport.dat"), {"SPORT.DAT", "SPORT.JNL", "sport.nx1"}},
      {dir.File("B/Other.dat"), {"Other.dat"}},
      {dir.File("B/Nothing.dat"), {}},
      // No base name, or no directory: nothing.
      {dir.File("B/.dat"), {}},
      {dir.File("B/"), {}},
      {dir.File("GONE/Message.dat"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Sorted(CachedPageNames(c.guarded)), c.names) << c.guarded;
}

TEST(CachedPages, AGuardedNameWithoutDirectoryIsInTheCurrentOne) {
  const testsupport::TempDir dir(testsupport::TempDir::Use::kEntered);
  MakeFiles(".", {"User.dat", "USER.NX1", "Users.dat"});
  EXPECT_EQ(Sorted(CachedPageNames("User.dat")), (std::vector<std::string>{"USER.NX1", "User.dat"}));
}

// The side files of a base name longer than 8 characters are named by its
// first 8 (the lock and the journal of LONGSTATION.DAT are LONGSTAT.lck and
// LONGSTAT.JNL), and the drop must reach them too.
TEST(CachedPages, ALongBaseNameReachesItsSideFilesCutToEight) {
  const testsupport::TempDir dir;
  MakeFiles(dir.Path(), {"LONGSTATION.DAT", "LONGSTATION.NX1", "LONGSTAT.JNL", "LONGSTAT.lck", "LONGSTAT.FLG",
                         "LONGSTA.JNL", "OTHER.DAT"});
  const std::vector<std::string> names = CachedPageNames(dir.File("LONGSTATION.DAT"));
  for (const char* name : {"LONGSTATION.DAT", "LONGSTATION.NX1", "LONGSTAT.JNL", "LONGSTAT.lck", "LONGSTAT.FLG"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  for (const char* name : {"LONGSTA.JNL", "OTHER.DAT"}) {
    EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

TEST(CachedPages, OnlyNetworkAndFuseFileSystemsMayCacheStalePages) {
  struct Case {
    const char* kind;
    std::uint32_t magic;  // statfs f_type
    bool stale;
  };
  const Case cases[] = {
      {"FUSE", 0x65735546, true},  {"NFS", 0x6969, true},          {"CIFS", 0xFF534D42, true},
      {"SMB2", 0xFE534D42, true},  {"SMB", 0x517B, true},          {"9P", 0x01021997, true},
      {"Ceph", 0x00C36400, true},  {"ext4", 0xEF53, false},        {"tmpfs", 0x01021994, false},
      {"XFS", 0x58465342, false},  {"Btrfs", 0x9123683E, false},   {"overlayfs", 0x794C7630, false},
      {"unknown 0", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TraitsFrom(static_cast<long>(c.magic), nullptr).mayCacheStalePages, c.stale) << c.kind;
    // A C library whose f_type is a signed 32-bit value gives the high
    // magic numbers sign-extended.
    EXPECT_EQ(TraitsFrom(static_cast<long>(static_cast<std::int32_t>(c.magic)), nullptr).mayCacheStalePages, c.stale)
        << c.kind;
  }
}

TEST(CachedPages, TheDropChangesNoFile) {
  const testsupport::TempDir dir;
  MakeFiles(dir.File("B"), {"Message.dat", "Message.nx1", "Message.JNL"});
  const auto listing = [&] {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("B"))) {
      std::ifstream in(entry.path(), std::ios::binary);
      out.push_back(entry.path().filename().string() + "=" + std::string(std::istreambuf_iterator<char>(in), {}) +
                    "@" + std::to_string(entry.last_write_time().time_since_epoch().count()));
    }
    return Sorted(out);
  };
  const auto before = listing();
  DropCachedPages(dir.File("B/Message.dat"));
  DropCachedPages(dir.File("GONE/Message.dat"));
  EXPECT_EQ(listing(), before);
}

}  // namespace
}  // namespace platform
