// Journals planted by a hostile member, or left in a state nobody can roll
// back: a journal that names a second name of a file elsewhere writes
// nothing into it; each journal that cannot be rolled back is told by its
// name and the cause, and the checker's look at it says the same without
// changing anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/beneath.h"
#include "platform/file_system.h"
#include "sharing/rollback_journal.h"
#include "tests/support/shared_bytes.h"
#include "tests/support/temp_dir.h"

namespace sharing {
namespace {

namespace dos = platform::dos;

void Put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}
std::vector<std::uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

Journal Naming(const std::string& name, std::uint64_t offset = 0) {
  Journal journal;
  journal.files = {{name, 4}};
  journal.entries = {{0, offset, Text("evil")}};
  return journal;
}

struct Planted {
  const char* what;
  std::function<void(const std::string& store, const std::string& outside)> plant;
  const char* cause;  // part of the cause told
};

// `store` is the held store directory, `outside` a file elsewhere.
const Planted kPlanted[] = {
    {"a symbolic link",
     [](const std::string& store, const std::string& outside) {
       Put(outside, EncodeJournal(Naming("Message.dat")));
       ASSERT_EQ(::symlink(outside.c_str(), (store + "/Message.JNL").c_str()), 0);
     },
     "symbolic link"},
    {"a directory", [](const std::string& store, const std::string&) { ::mkdir((store + "/Message.JNL").c_str(), 0775); },
     "is a directory"},
    {"a FIFO", [](const std::string& store, const std::string&) { ::mkfifo((store + "/Message.JNL").c_str(), 0666); },
     "is a FIFO"},
    {"offsets past 2^63",
     [](const std::string& store, const std::string&) {
       Put(store + "/Message.JNL", EncodeJournal(Naming("Message.dat", 0x8000000000000000ULL)));
     },
     "past what a file can hold"},
    {"over 64 MiB",
     [](const std::string& store, const std::string&) {
       Put(store + "/Message.JNL", EncodeJournal(Naming("Message.dat")));
       ASSERT_EQ(::truncate((store + "/Message.JNL").c_str(), (64 << 20) + 1), 0);
     },
     "larger than a journal can be"},
    {"naming a second name of a file elsewhere",
     [](const std::string& store, const std::string& outside) {
       Put(outside, Text("PRIVATE PROFILE LINE"));
       ASSERT_EQ(::link(outside.c_str(), (store + "/PROFILE").c_str()), 0);
       Put(store + "/Message.JNL", EncodeJournal(Naming("PROFILE")));
     },
     "a hard link to a file elsewhere"},
};

TEST(UnusableJournalTest, EachIsToldByNameAndCauseAndNothingElsewhereChanges) {
  for (const Planted& planted : kPlanted) {
    SCOPED_TRACE(planted.what);
    testsupport::TempDir net;
    testsupport::TempDir elsewhere;
    ASSERT_EQ(::mkdir(net.File("B").c_str(), 0775), 0);
    Put(net.File("B/Message.dat"), Text("store bytes"));
    const std::string outside = elsewhere.File("profile");
    planted.plant(net.File("B"), outside);
    const auto outsideBefore = sharedcheck::ReadBytes(outside);
    const auto store = platform::DirectoryHandle::OpenBeneath(net.Path(), "B");
    ASSERT_NE(store, nullptr);
    const std::string guarded = store->Name() + "/Message.dat";
    platform::FileSystem& fs = platform::FileSystem::Posix();

    std::string cause;
    EXPECT_EQ(ExamineJournal(fs, guarded, &cause), JournalCondition::kDamaged);
    EXPECT_NE(cause.find(planted.cause), std::string::npos) << cause;
    const RecoveryResult result = RecoverLeftover(fs, guarded, false);
    EXPECT_NE(result.code, dos::kOk);
    EXPECT_EQ(result.failedFile, store->Name() + "/Message.JNL");
    // The cause alone: the callers name the journal once.
    EXPECT_EQ(result.cause.find("Message.JNL cannot be rolled back"), std::string::npos) << result.cause;
    EXPECT_NE(result.cause.find(planted.cause), std::string::npos) << result.cause;
    // Nothing was written: not the store, not the file elsewhere.
    EXPECT_EQ(sharedcheck::ReadBytes(net.File("B/Message.dat")), Text("store bytes"));
    EXPECT_EQ(sharedcheck::ReadBytes(outside), outsideBefore);
  }
}

// A journal that members may read but not write is read all the same: it
// is opened for reading only.
TEST(UnusableJournalTest, AJournalThatIsOnlyReadableIsRolledBack) {
  testsupport::TempDir net;
  Put(net.File("Message.dat"), Text("changed!"));
  Journal journal;
  journal.files = {{"Message.dat", 5}};
  journal.entries = {{0, 0, Text("whole")}};
  Put(net.File("Message.JNL"), EncodeJournal(journal));
  ASSERT_EQ(::chmod(net.File("Message.JNL").c_str(), 0444), 0);
  std::string cause;
  EXPECT_EQ(ExamineJournal(platform::FileSystem::Posix(), net.File("Message.dat"), &cause),
            JournalCondition::kRollable)
      << cause;
  const RecoveryResult result = RecoverLeftover(platform::FileSystem::Posix(), net.File("Message.dat"), false);
  EXPECT_EQ(result.code, dos::kOk) << result.cause;
  EXPECT_EQ(result.found, LeftoverJournal::kRolledBack);
  EXPECT_EQ(sharedcheck::ReadBytes(net.File("Message.dat")), Text("whole"));
}

}  // namespace
}  // namespace sharing
