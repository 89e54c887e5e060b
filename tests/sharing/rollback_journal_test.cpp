// The rollback journal: its format, what the next holder of the lock does
// with a journal it finds (complete: roll back; incomplete: remove), and
// the journalled files of a change (held back, written whole, rolled back
// at once when a write fails).
#include "sharing/rollback_journal.h"

#include <unistd.h>

#include "platform/stamp_file.h"
#include "sharing/change_stamp.h"
#include "sharing/journalled_files.h"
#include "sharing/shared_change.h"
#include "tests/support/keyfiles_fault_file_system.h"
#include "tests/support/shared_bytes.h"
#include "tests/support/shared_files_fixture.h"

namespace sharing {
namespace {

using keyfiles_test::FaultFileSystem;
namespace dos = platform::dos;

std::vector<std::uint8_t> Bytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

class RollbackJournalTest : public msgnews::SharedFilesTest {
 protected:
  // DATA.DAT opened for writing through `change`.
  std::unique_ptr<platform::File> OpenData(SharedChange& change) {
    std::unique_ptr<platform::File> file;
    EXPECT_EQ(change.Files().OpenExisting(Path("DATA.DAT"), &file), platform::dos::kOk);
    return file;
  }
  std::vector<std::string> DataOnly() { return {Path("DATA.DAT")}; }
  std::string Text(const std::string& name) {
    const auto bytes = sharedcheck::ReadBytes(Path(name));
    return std::string(bytes.begin(), bytes.end());
  }
  Journal Sample() {
    Journal journal;
    journal.files = {{"DATA.DAT", 8}, {"DATA.NX1", 4}};
    journal.entries = {{0, 2, Bytes("cd")}, {1, 0, Bytes("wxyz")}};
    return journal;
  }
};

TEST(JournalNameTest, SameSplitAsLockAndStamp) {
  EXPECT_EQ(JournalFileName("/net/users/B/Message.dat"), "/net/users/B/Message.JNL");
  EXPECT_EQ(JournalFileName("SPORT.DAT"), "SPORT.JNL");
  EXPECT_EQ(JournalFileName("/net/news/LONGSTATIONNAME.DAT"), "/net/news/LONGSTAT.JNL");
}

TEST(JournalFormatTest, RoundTripsAndRefusesEveryCutOrChangedByte) {
  Journal journal;
  journal.files = {{"Message.dat", 2240}, {"MESSAGE.NX1", 555}};
  journal.entries = {{0, 0, std::vector<std::uint8_t>(224, 7)}, {1, 555, Bytes("page")}};
  const auto image = EncodeJournal(journal);
  Journal back;
  ASSERT_TRUE(DecodeJournal(image, &back));
  ASSERT_EQ(back.files.size(), 2U);
  EXPECT_EQ(back.files[1].name, "MESSAGE.NX1");
  EXPECT_EQ(back.files[0].originalLength, 2240U);
  ASSERT_EQ(back.entries.size(), 2U);
  EXPECT_EQ(back.entries[1].offset, 555U);
  EXPECT_EQ(back.entries[1].bytes, Bytes("page"));
  // A journal cut anywhere (a write that did not finish) is incomplete.
  for (std::size_t size = 0; size < image.size(); size += 7) {
    EXPECT_FALSE(DecodeJournal(std::vector<std::uint8_t>(image.begin(), image.begin() + static_cast<long>(size)), &back))
        << size;
  }
  for (std::size_t at : {std::size_t{0}, std::size_t{9}, std::size_t{17}, std::size_t{30}, image.size() - 1}) {
    auto torn = image;
    torn[at] ^= 0x40;
    EXPECT_FALSE(DecodeJournal(torn, &back)) << at;
  }
  // Names outside the journal's own directory are never rolled back.
  journal.files[0].name = "../Message.dat";
  EXPECT_FALSE(DecodeJournal(EncodeJournal(journal), &back));
}

TEST_F(RollbackJournalTest, ACompleteJournalIsRolledBackAndRemoved) {
  Put("DATA.DAT", "abXXefghEXTENDED");  // overwritten, then extended
  Put("DATA.NX1", "W");                 // cut short
  const auto image = EncodeJournal(Sample());
  Put("DATA.JNL", std::string(image.begin(), image.end()));
  const RecoveryResult result = RecoverLeftover(platform::FileSystem::Posix(), Path("DATA.DAT"), false);
  EXPECT_EQ(result.found, LeftoverJournal::kRolledBack);
  EXPECT_EQ(result.code, dos::kOk);
  EXPECT_EQ(Text("DATA.DAT"), "abcdefgh");
  EXPECT_EQ(Text("DATA.NX1"), "wxyz");
  EXPECT_FALSE(msgnews::Exists(Path("DATA.JNL")));
}

TEST_F(RollbackJournalTest, AnIncompleteJournalChangesNothingAndIsRemoved) {
  Put("DATA.DAT", "abXXefgh");
  Put("DATA.NX1", "wxyz");
  const auto image = EncodeJournal(Sample());
  for (const std::size_t size : {std::size_t{0}, std::size_t{10}, image.size() - 1}) {
    Put("DATA.JNL", std::string(image.begin(), image.begin() + static_cast<long>(size)));
    const RecoveryResult result = RecoverLeftover(platform::FileSystem::Posix(), Path("DATA.DAT"), false);
    EXPECT_EQ(result.found, LeftoverJournal::kRemoved) << size;
    EXPECT_EQ(Text("DATA.DAT"), "abXXefgh");
    EXPECT_FALSE(msgnews::Exists(Path("DATA.JNL")));
  }
  EXPECT_EQ(RecoverLeftover(platform::FileSystem::Posix(), Path("DATA.DAT"), false).found, LeftoverJournal::kNone);
}

TEST_F(RollbackJournalTest, ARollBackThatFailsKeepsTheJournalForTheNextHolder) {
  Put("DATA.DAT", "abXXefgh");
  Put("DATA.NX1", "wxyz");
  const auto image = EncodeJournal(Sample());
  Put("DATA.JNL", std::string(image.begin(), image.end()));
  FaultFileSystem faults(platform::FileSystem::Posix());
  faults.Arm(FaultFileSystem::Call::kWrite, 1, dos::kDiskWriteError);
  const RecoveryResult failed = RecoverLeftover(faults, Path("DATA.DAT"), false);
  EXPECT_EQ(failed.code, dos::kDiskWriteError);
  EXPECT_TRUE(msgnews::Exists(Path("DATA.JNL")));
  EXPECT_EQ(RecoverLeftover(platform::FileSystem::Posix(), Path("DATA.DAT"), false).code, dos::kOk);
  EXPECT_EQ(Text("DATA.DAT"), "abcdefgh");
}

TEST_F(RollbackJournalTest, AReaderRollsBackWhatAKilledWriterLeft) {
  Put("DATA.DAT", "abXXefgh");
  Put("DATA.NX1", "wxyz");
  const auto image = EncodeJournal(Sample());
  Put("DATA.JNL", std::string(image.begin(), image.end()));
  {
    const SharedRead read(platform::FileSystem::Posix(), Path("DATA.DAT"), sharing::SyncPolicy{});
    ASSERT_TRUE(read.Taken());
    EXPECT_EQ(Text("DATA.DAT"), "abcdefgh");
    // It read under the lock taken exclusively.
    std::unique_ptr<platform::HeldLockFile> other;
    ASSERT_EQ(platform::OpenLockFile(Path("DATA.lck"), &other), dos::kOk);
    EXPECT_EQ(other->TryLock(platform::LockMode::kShared), platform::kLockHeld);
  }
  EXPECT_FALSE(msgnews::Exists(Path("DATA.JNL")));
}

TEST_F(RollbackJournalTest, HeldBackWritesReachTheFilesOnlyWhenTheChangeIsWhole) {
  Put("DATA.DAT", "abcdefgh");
  {
    SharedChange change(platform::FileSystem::Posix(), Path("DATA.DAT"), DataOnly(), Stamping::kKeep,
                        sharing::SyncPolicy{});
    ASSERT_TRUE(change.Ready());
    const auto file = OpenData(change);
    ASSERT_NE(file, nullptr);
    std::size_t n = 0;
    ASSERT_EQ(file->WriteAt(2, "CD", 2, &n), dos::kOk);
    ASSERT_EQ(file->WriteAt(8, "IJ", 2, &n), dos::kOk);
    char back[10] = {};
    ASSERT_EQ(file->ReadAt(0, back, 10, &n), dos::kOk);  // the change sees its own writes
    EXPECT_EQ(std::string(back, n), "abCDefghIJ");
    std::uint64_t size = 0;
    EXPECT_EQ(file->Size(&size), dos::kOk);
    EXPECT_EQ(size, 10U);
    EXPECT_EQ(Text("DATA.DAT"), "abcdefgh");  // nothing on the disk yet
    ASSERT_EQ(file->Close(), dos::kOk);
    EXPECT_EQ(Text("DATA.DAT"), "abCDefghIJ");
    EXPECT_FALSE(msgnews::JournalInFlight(Path("DATA.JNL")));  // committed
  }
  {
    // A change that never closes its file (the fatal report ended it)
    // changes nothing.
    SharedChange change(platform::FileSystem::Posix(), Path("DATA.DAT"), DataOnly(), Stamping::kKeep,
                        sharing::SyncPolicy{});
    const auto file = OpenData(change);
    ASSERT_NE(file, nullptr);
    std::size_t n = 0;
    ASSERT_EQ(file->WriteAt(0, "ZZ", 2, &n), dos::kOk);
  }
  EXPECT_EQ(Text("DATA.DAT"), "abCDefghIJ");
  EXPECT_FALSE(msgnews::JournalInFlight(Path("DATA.JNL")));
}

// A write that puts back the original bytes is dropped only when no earlier
// write of the change lies over them: after "XXXXXXXX" the file must get
// "efgh" again, as the change itself reads it.
TEST_F(RollbackJournalTest, AWriteOverAnEarlierOneOfTheChangeReachesTheDisk) {
  Put("DATA.DAT", "abcdefgh");
  {
    SharedChange change(platform::FileSystem::Posix(), Path("DATA.DAT"), DataOnly(), Stamping::kKeep,
                        sharing::SyncPolicy{});
    ASSERT_TRUE(change.Ready());
    const auto file = OpenData(change);
    ASSERT_NE(file, nullptr);
    std::size_t n = 0;
    ASSERT_EQ(file->WriteAt(0, "XXXXXXXX", 8, &n), dos::kOk);
    ASSERT_EQ(file->WriteAt(4, "efgh", 4, &n), dos::kOk);
    char back[8] = {};
    ASSERT_EQ(file->ReadAt(0, back, 8, &n), dos::kOk);
    EXPECT_EQ(std::string(back, n), "XXXXefgh");
    ASSERT_EQ(file->Close(), dos::kOk);
  }
  EXPECT_EQ(Text("DATA.DAT"), "XXXXefgh");
}

// A change reaches its own files and nothing else; one whose journal
// cannot be made is refused and writes nothing.
TEST_F(RollbackJournalTest, AChangeOpensOnlyItsFilesAndNeverRunsWithoutItsJournal) {
  Put("DATA.DAT", "abcdefgh");
  Put("DATA.NX1", "wxyz");
  Put("OTHER.DAT", "other");
  {
    SharedChange change(platform::FileSystem::Posix(), Path("DATA.DAT"), DataOnly(), Stamping::kKeep,
                        sharing::SyncPolicy{});
    ASSERT_TRUE(change.Ready());
    std::unique_ptr<platform::File> file;
    EXPECT_EQ(change.Files().OpenExisting(Path("OTHER.DAT"), &file), dos::kAccessDenied);
    EXPECT_EQ(change.Files().OpenExisting(Path("DATA.NX1"), &file), dos::kAccessDenied);
    EXPECT_EQ(change.Files().CreateTruncate(Path("DATA.DAT"), &file), dos::kAccessDenied);
    EXPECT_EQ(file, nullptr);
  }
  // No journal kept yet: the change looks for one, then makes it, and that
  // fails.
  ASSERT_EQ(::unlink(Path("DATA.JNL").c_str()), 0);
  FaultFileSystem faults(platform::FileSystem::Posix());
  faults.Arm(FaultFileSystem::Call::kOpen, 2, dos::kAccessDenied);  // the journal's creation
  {
    SharedChange change(faults, Path("DATA.DAT"), DataOnly(), Stamping::kRenew, sharing::SyncPolicy{});
    EXPECT_EQ(change.Lock(), AcquireResult::kTaken);
    EXPECT_FALSE(change.Ready());
    EXPECT_EQ(change.Problem(), dos::kAccessDenied);
    std::unique_ptr<platform::File> file;
    EXPECT_EQ(change.Files().OpenExisting(Path("DATA.DAT"), &file), dos::kAccessDenied);
  }
  EXPECT_EQ(Text("DATA.DAT"), "abcdefgh");
  EXPECT_FALSE(msgnews::Exists(Path("DATA.JNL")));
  EXPECT_FALSE(msgnews::Exists(Path("DATA.FLG")));
}

TEST_F(RollbackJournalTest, AFullDiskIsRolledBackToWholeRecordsAtOnce) {
  Put("DATA.DAT", "abcdefgh");
  FaultFileSystem faults(platform::FileSystem::Posix());
  {
    SharedChange change(faults, Path("DATA.DAT"), DataOnly(), Stamping::kKeep, sharing::SyncPolicy{});
    const auto file = OpenData(change);
    ASSERT_NE(file, nullptr);
    std::size_t n = 0;
    ASSERT_EQ(file->WriteAt(0, "AB", 2, &n), dos::kOk);
    ASSERT_EQ(file->WriteAt(8, "IJKL", 4, &n), dos::kOk);
    // Journal, the overwrite, then the extension finds the disk full.
    faults.Arm(FaultFileSystem::Call::kWrite, 3, 0);
    EXPECT_EQ(file->Close(), dos::kDiskWriteError);
  }
  EXPECT_EQ(Text("DATA.DAT"), "abcdefgh");
  EXPECT_FALSE(msgnews::JournalInFlight(Path("DATA.JNL")));
}

}  // namespace
}  // namespace sharing
