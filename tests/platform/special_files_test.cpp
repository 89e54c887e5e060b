// What another member can put at a shared name: a FIFO, a socket, a
// directory, a link to a device, a second name (hard link) of a file
// elsewhere. Every open of the platform's files ends at once (none blocks)
// and refuses what is not a regular file, a write also a file of two names,
// with the reason told; a held directory's operations stay in it when its
// path is swapped; a user's own files are judged private or not.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "platform/beneath.h"
#include "platform/checked_open.h"
#include "platform/file_system.h"
#include "platform/lock_file.h"
#include "platform/open_failure.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A socket bound at `path` (kept open while the test runs); false when the
// path is too long for a socket address.
bool MakeSocket(const std::string& path, int* fd) {
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  *fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  return *fd >= 0 && ::bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

struct Kind {
  const char* name;
  std::function<bool(const std::string& path, const std::string& outside)> make;
  const char* told;  // what the refusal says
};

const Kind kKinds[] = {
    {"FIFO", [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0666) == 0; }, "is a FIFO"},
    {"directory", [](const std::string& p, const std::string&) { return ::mkdir(p.c_str(), 0777) == 0; },
     "is a directory"},
    {"link to a device", [](const std::string& p, const std::string&) { return ::symlink("/dev/zero", p.c_str()) == 0; },
     "symbolic link"},
    {"second name of a file elsewhere",
     [](const std::string& p, const std::string& outside) {
       WriteText(outside, "precious");
       return ::link(outside.c_str(), p.c_str()) == 0;
     },
     "has 2 links"},
};

// Every open of the file system in every kind: refused at once, the reason
// kept; a second name is refused for writing only (reading it changes
// nothing), and nothing is written into the file it shares.
TEST(SpecialFilesTest, OpensRefuseWhatIsNoPlainFileOfItsOwn) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    testsupport::TempDir dir;
    testsupport::TempDir elsewhere;
    const std::string path = dir.File("User.dat");
    ASSERT_TRUE(kind.make(path, elsewhere.File("precious")));
    const bool secondName = std::string(kind.told) == "has 2 links";
    FileSystem& fs = FileSystem::Posix();
    std::unique_ptr<File> file;
    ClearLastOpenRefusal();
    EXPECT_EQ(fs.OpenExisting(path, &file), dos::kAccessDenied);
    EXPECT_NE(LastOpenRefusal().find(kind.told), std::string::npos) << LastOpenRefusal();
    EXPECT_EQ(fs.CreateTruncate(path, &file), dos::kAccessDenied);
    EXPECT_EQ(fs.OpenExistingReadOnly(path, &file), secondName ? dos::kOk : dos::kAccessDenied);
    if (secondName) {
      EXPECT_FALSE(file->SingleLink());
      file.reset();
    }
    EXPECT_EQ(fs.CreateNew(path, &file), dos::kFileExists);
    EXPECT_FALSE(file);
    // The cause the programs print names it too.
    EXPECT_NE(OpenFailureCause(path, true), "");
    if (secondName) {
      EXPECT_EQ(ReadText(elsewhere.File("precious")), "precious");
    }
  }
}

// A lock file that is a FIFO, a socket, a directory or a link is one that
// cannot be used, told at once, never one that is busy.
TEST(SpecialFilesTest, ALockFileThatIsNoPlainFileIsNotBusy) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    testsupport::TempDir dir;
    testsupport::TempDir elsewhere;
    ASSERT_TRUE(kind.make(dir.File("Message.lck"), elsewhere.File("precious")));
    std::unique_ptr<HeldLockFile> held;
    const DosCode code = TryLockFile(dir.File("Message.lck"), &held);
    // A second name is refused too: the lock file is opened for reading
    // and writing, which takes a file of one link.
    EXPECT_EQ(code, dos::kAccessDenied);
    EXPECT_NE(code, kLockHeld);
    EXPECT_FALSE(held);
  }
  testsupport::TempDir dir;
  int socketFd = -1;
  if (!MakeSocket(dir.File("S.lck"), &socketFd)) GTEST_SKIP() << "the temporary path is too long for a socket";
  std::unique_ptr<HeldLockFile> held;
  EXPECT_NE(TryLockFile(dir.File("S.lck"), &held), dos::kOk);
  EXPECT_FALSE(held);
  ::close(socketFd);
}

// The held directory's own operations: after the path is swapped for a
// link to a directory elsewhere, they still act in the held one, and
// nothing elsewhere is made, written or removed.
TEST(SpecialFilesTest, HeldDirectoryOperationsStayInTheHeldDirectory) {
  testsupport::TempDir base;
  testsupport::TempDir outside;
  ASSERT_EQ(::mkdir(base.File("B").c_str(), 0775), 0);
  WriteText(base.File("B/Message.dat"), "store");
  WriteText(outside.File("Message.dat"), "precious");
  const auto held = DirectoryHandle::Hold(base.File("B"));
  ASSERT_NE(held, nullptr);
  std::filesystem::rename(base.File("B"), base.File("B.old"));
  ASSERT_EQ(::symlink(outside.Path().c_str(), base.File("B").c_str()), 0);

  std::unique_ptr<File> file;
  ASSERT_EQ(held->CreateNewAt("Message.RPD", DirectoryHandle::NewFile::kShared, &file), dos::kOk);
  ASSERT_EQ(WriteWhole(*file, 0, "rebuilt", 7), dos::kOk);
  ASSERT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(held->ReplaceAt("Message.RPD", "Message.dat"), dos::kOk);
  EXPECT_EQ(ReadText(base.File("B.old/Message.dat")), "rebuilt");
  ASSERT_EQ(held->OpenForWriteAt("Message.dat", &file), dos::kOk);
  ASSERT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(held->RenameNewAt("Message.dat", "Message.old"), dos::kOk);
  EXPECT_EQ(held->RemoveAt("Message.old"), dos::kOk);
  // The path-named operations of the file system go through it as well.
  FileSystem& fs = FileSystem::Posix();
  ASSERT_EQ(fs.CreateNew(base.File("B") + "/Message.nx1", &file), dos::kOk);
  ASSERT_EQ(file->Close(), dos::kOk);
  EXPECT_TRUE(std::filesystem::exists(base.File("B.old/Message.nx1")));

  EXPECT_EQ(ReadText(outside.File("Message.dat")), "precious");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(outside.Path())) ++entries;
  EXPECT_EQ(entries, 1);
  // Names with a directory part are not names in the held directory.
  EXPECT_EQ(held->OpenForReadAt("../x", &file), dos::kFileNotFound);
  EXPECT_EQ(held->CreateNewAt("a/b", DirectoryHandle::NewFile::kShared, &file), dos::kPathNotFound);
}

// A user's own directory and file: private when only its account (or
// root) may write it; the group's write bit, the others', or a symbolic
// link make it not so; a private new file stays private under any umask.
TEST(SpecialFilesTest, PrivateFilesAreTheirOwnersAlone) {
  testsupport::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const auto held = DirectoryHandle::Hold(dir.Path());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->NotPrivateBecause(), "");
  EXPECT_EQ(held->NotPrivateBecause("MM.DAT"), "");  // not there: the open tells
  const mode_t old = ::umask(0);
  std::unique_ptr<File> file;
  ASSERT_EQ(held->CreateNewAt("MM.DAT", DirectoryHandle::NewFile::kPrivate, &file), dos::kOk);
  ::umask(old);
  file.reset();
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("MM.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 022, 0u);
  EXPECT_EQ(held->NotPrivateBecause("mm.dat"), "");  // the case-blind match is judged
  const struct {
    mode_t mode;
    const char* told;
  } modes[] = {{0664, "can be written by its group"}, {0646, "can be written by every account"}};
  for (const auto& m : modes) {
    ASSERT_EQ(::chmod(dir.File("MM.DAT").c_str(), m.mode), 0);
    EXPECT_EQ(held->NotPrivateBecause("MM.DAT"), m.told);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755 | (m.mode & 022)), 0);
    EXPECT_EQ(held->NotPrivateBecause(), m.told);
    EXPECT_EQ(held->MakePrivate(), dos::kOk);
    EXPECT_EQ(held->MakePrivate("MM.DAT"), dos::kOk);
    EXPECT_EQ(held->NotPrivateBecause(), "");
    EXPECT_EQ(held->NotPrivateBecause("MM.DAT"), "");
  }
  std::filesystem::rename(dir.File("MM.DAT"), dir.File("real"));
  ASSERT_EQ(::symlink("real", dir.File("MM.DAT").c_str()), 0);
  EXPECT_EQ(held->NotPrivateBecause("MM.DAT"), "is a symbolic link");
}

}  // namespace
}  // namespace platform
