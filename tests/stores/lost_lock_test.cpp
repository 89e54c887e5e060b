// A change that loses its lock or its journal in the middle (a network
// client cut off past its server's timeout, whose lock the server gave to
// another client) writes nothing more: at the n-th write of a delivery the
// lock file is taken over (another holder's lock file in its place) or the
// journal is replaced. The change stops and is told as failed with the
// cause of code 33 (the user told, the program going on), the next holder
// rolls back what it wrote, the store is whole with every earlier message,
// and the next delivery succeeds.
//
// A network file system is stood for by the local disk taken for one
// (platform::TreatEveryFileSystemAsNetwork): every check before every
// write. On the local disk itself the lock's name is looked at before each
// write and the journal's at the commit: a replaced lock file stops the
// change at its next write there too, and a replaced journal is seen at the
// commit, left as it is, and the change puts the files back itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "keyfiles/error_report.h"
#include "platform/file_system_traits.h"
#include "platform/program_end.h"
#include "sharing/rollback_journal.h"
#include "sharing/shared_change.h"
#include "stores/message_store.h"
#include "stores/scramble.h"
#include "tests/support/accounts.h"
#include "tests/support/lock_probe.h"
#include "tests/support/keyfiles_fault_file_system.h"
#include "tests/support/shared_files_fixture.h"
#include "tests/support/shared_files_check.h"

namespace sharing {
namespace {

using keyfiles_test::FaultFileSystem;

class LostLockTest : public msgnews::SharedFilesTest {
 protected:
  LostLockTest() {
    char* cwd = ::getcwd(nullptr, 0);
    oldCwd_ = cwd == nullptr ? "." : cwd;
    std::free(cwd);
    EXPECT_EQ(::chdir(dir_.AbsolutePath().c_str()), 0);
  }
  ~LostLockTest() override { (void)::chdir(oldCwd_.c_str()); }

  stores::DeliveryResult Deliver(const std::string& text, const std::string& time,
                                    std::string* problem = nullptr) {
    return stores::DeliverMessage(".", stores::Recipient{platform::PadRight("BOB", 16), "B"},
                                     platform::PadRight("ALICE", 16),
                                     {stores::PrepareLine(text), stores::PrepareLine(""),
                                      stores::PrepareLine(""), stores::PrepareLine("")},
                                     "26.12.22 Tue", time, problem);
  }

  std::string oldCwd_;
};

// Another holder's files in place of this change's: a new lock file renamed
// over the held one (its name no longer names the held file), or a new
// journal in place of the change's own; `bytes` written into it.
void ReplaceByNewFile(const std::string& path, const std::string& bytes = std::string()) {
  const std::string fresh = path + ".other";
  const int fd = ::open(fresh.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0664);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  ASSERT_EQ(::rename(fresh.c_str(), path.c_str()), 0);
}

// The local disk taken for a network file system while it lives.
class TakenForNetwork {
 public:
  explicit TakenForNetwork(bool network) { platform::TreatEveryFileSystemAsNetwork(network); }
  ~TakenForNetwork() { platform::TreatEveryFileSystemAsNetwork(false); }
  TakenForNetwork(const TakenForNetwork&) = delete;
  TakenForNetwork& operator=(const TakenForNetwork&) = delete;
};

TEST_F(LostLockTest, ALostLockOrJournalStopsTheChangeAtItsNextWrite) {
  struct Case {
    const char* what;
    const char* replaced;
    bool network;
  };
  const Case cases[] = {{"the lock taken over (network)", "B/Message.lck", true},
                        {"the journal replaced (network)", "B/Message.JNL", true}};
  for (const Case& c : cases) {
    // Lost after writes 0 .. 2 of a delivery (before the journal's, the
    // data file's, the index's write).
    for (int n = 0; n <= 2; ++n) {
      const std::string where = std::string(c.what) + " after write " + std::to_string(n);
      std::filesystem::remove_all("B");
      msgnews::MakeStore("B");
      ASSERT_EQ(Deliver("OLD1", "09:00:01"), stores::DeliveryResult::kDelivered);
      ASSERT_EQ(Deliver("OLD2", "09:00:02"), stores::DeliveryResult::kDelivered);
      const auto dataBefore = sharedcheck::ReadBytes("B/Message.dat");
      const auto indexBefore = sharedcheck::ReadBytes("B/Message.nx1");
      FaultFileSystem faults(platform::FileSystem::Posix());
      bool replaced = false;
      const auto takeOver = [&](int write) {
        if (write == n && !replaced) {
          replaced = true;
          // The holder that took over rolls back the journal it found
          // before it makes its own.
          if (std::string(c.replaced) == "B/Message.JNL")
            (void)RecoverLeftover(platform::FileSystem::Posix(), "B/Message.dat", false);
          ReplaceByNewFile(c.replaced);
        }
      };
      if (n == 0) {
        faults.OnWrite([&](int) { takeOver(0); });
      } else {
        faults.AfterWrite(takeOver);
      }
      keyfiles::UseFileSystem(faults);
      bool ended = false;
      stores::DeliveryResult result = stores::DeliveryResult::kLockBusy;
      std::string problem;
      try {
        const TakenForNetwork treatment(c.network);
        result = Deliver("NEW", "10:00:00", &problem);
      } catch (const platform::ProgramEnd&) {
        ended = true;
      }
      keyfiles::UseFileSystem(platform::FileSystem::Posix());
      keyfiles::KeyFilesInit();
      ASSERT_TRUE(replaced) << where;
      // The change stopped and is told as failed, never as delivered; the
      // program goes on.
      EXPECT_FALSE(ended) << where;
      EXPECT_EQ(result, stores::DeliveryResult::kFailed)
          << where << ": the change went on (result " << static_cast<int>(result) << ")";
      // The user is told why: the cause of code 33, naming the store's file.
      const std::string lost = keyfiles::CauseText(platform::dos::kLockLost);
      EXPECT_EQ(lost, keyfiles::ErrorText(33)) << where;
      EXPECT_NE(problem.find("B/Message."), std::string::npos) << where << ": " << problem;
      EXPECT_NE(problem.find(": " + lost), std::string::npos) << where << ": " << problem;
      // Told, not reported: no report file.
      EXPECT_FALSE(std::filesystem::exists("VIRIDED.ERR")) << where;
      ::unlink("VIRIDED.ERR");
      // Nothing was written after the loss: a data file and index left as
      // they were, or as the next holder's roll-back leaves them.
      // The other holder's journal, empty: it finished.
      if (std::string(c.replaced) == "B/Message.JNL") ::unlink("B/Message.JNL");
      sharedcheck::AsNextHolder("B/Message.dat");
      EXPECT_EQ(sharedcheck::ReadBytes("B/Message.nx1"), indexBefore) << where;
      EXPECT_EQ(sharedcheck::StoreProblem("B"), "") << where;
      const auto texts = sharedcheck::ListedTexts("B");
      EXPECT_EQ(sharedcheck::CountOf(texts, "OLD1"), 1) << where;
      EXPECT_EQ(sharedcheck::CountOf(texts, "OLD2"), 1) << where;
      EXPECT_EQ(sharedcheck::CountOf(texts, "NEW"), 0) << where;
      EXPECT_EQ(sharedcheck::ReadBytes("B/Message.dat"), dataBefore) << where;
      EXPECT_EQ(Deliver("NEXT", "11:00:00"), stores::DeliveryResult::kDelivered) << where;
      EXPECT_EQ(sharedcheck::CountOf(sharedcheck::ListedTexts("B"), "NEXT"), 1) << where;
      EXPECT_EQ(sharedcheck::StoreProblem("B"), "") << where;
    }
  }
}

// On the local disk a journal replaced in the middle of a delivery (after
// its writes 0 .. 2) is seen at the commit: the other file at the
// journal's name is never emptied, renamed over the stamp or removed, the
// change is told lost, and, its lock being still its own, it has put the
// store back as it was (nobody else would roll it back).
TEST_F(LostLockTest, OnALocalDiskAReplacedJournalIsSeenAtTheCommitAndLeftAlone) {
  const std::string other = "ANOTHER HOLDER'S JOURNAL";
  for (int n = 0; n <= 2; ++n) {
    const std::string where = "the journal replaced after write " + std::to_string(n);
    std::filesystem::remove_all("B");
    msgnews::MakeStore("B");
    ASSERT_EQ(Deliver("OLD1", "09:00:01"), stores::DeliveryResult::kDelivered);
    const auto dataBefore = sharedcheck::ReadBytes("B/Message.dat");
    const auto indexBefore = sharedcheck::ReadBytes("B/Message.nx1");
    FaultFileSystem faults(platform::FileSystem::Posix());
    bool replaced = false;
    struct stat replacement {};
    const auto takeOver = [&](int write) {
      if (write != n || replaced) return;
      replaced = true;
      (void)RecoverLeftover(platform::FileSystem::Posix(), "B/Message.dat", false);
      ReplaceByNewFile("B/Message.JNL", other);
      ASSERT_EQ(::stat("B/Message.JNL", &replacement), 0);
    };
    if (n == 0) {
      faults.OnWrite([&](int) { takeOver(0); });
    } else {
      faults.AfterWrite(takeOver);
    }
    keyfiles::UseFileSystem(faults);
    std::string problem;
    const stores::DeliveryResult result = Deliver("NEW", "10:00:00", &problem);
    keyfiles::UseFileSystem(platform::FileSystem::Posix());
    keyfiles::KeyFilesInit();
    ASSERT_TRUE(replaced) << where;
    EXPECT_EQ(result, stores::DeliveryResult::kFailed) << where;
    EXPECT_NE(problem.find(": " + keyfiles::CauseText(platform::dos::kLockLost)), std::string::npos)
        << where << ": " << problem;
    // The other file is where it was, as it was.
    struct stat now {};
    ASSERT_EQ(::stat("B/Message.JNL", &now), 0) << where;
    EXPECT_EQ(now.st_ino, replacement.st_ino) << where;
    const auto bytes = sharedcheck::ReadBytes("B/Message.JNL");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), other) << where;
    // The store as it was, put back by the change itself.
    EXPECT_EQ(sharedcheck::ReadBytes("B/Message.dat"), dataBefore) << where;
    EXPECT_EQ(sharedcheck::ReadBytes("B/Message.nx1"), indexBefore) << where;
    ::unlink("B/Message.JNL");
    EXPECT_EQ(sharedcheck::StoreProblem("B"), "") << where;
    EXPECT_EQ(Deliver("NEXT", "11:00:00"), stores::DeliveryResult::kDelivered) << where;
    const auto texts = sharedcheck::ListedTexts("B");
    EXPECT_EQ(sharedcheck::CountOf(texts, "OLD1"), 1) << where;
    EXPECT_EQ(sharedcheck::CountOf(texts, "NEW"), 0) << where;
    EXPECT_EQ(sharedcheck::CountOf(texts, "NEXT"), 1) << where;
  }
}

// The lock's own check: held, then its file replaced by another; on a
// network file system and on the local disk.
TEST_F(LostLockTest, TheLockKnowsWhenItIsNoLongerHeld) {
  for (const bool network : {true, false}) {
    const TakenForNetwork treatment(network);
    std::filesystem::remove_all("B");
    msgnews::MakeDir("B");
    const auto lock = testsupport::TakeLock("B/Message.dat", 1);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->MayBeLost(), network);
    EXPECT_EQ(lock->StillHeld(), platform::dos::kOk) << network;
    ReplaceByNewFile("B/Message.lck");
    EXPECT_EQ(lock->StillHeld(), platform::dos::kLockLost) << network;
  }
}

// Another lock file put in the place of the held one, at each guarded
// write of a delivery and right after its commit, while an intruder (a
// second delivery, in another process) tries to come in by it: the data
// file's own lock keeps the intruder out (told busy), so none of the
// paused delivery's writes lands in another holder's change. The paused
// delivery is made and told so; after its commit, with the journal's name
// taken as well (the intruder's journal), it still stands. The store is
// whole, each message there once or told not delivered.
TEST_F(LostLockTest, AReplacedLockFileLetsNoWriterIntoTheChange) {
  struct Point {
    const char* what;
    int write;           // the pause before write n (0: the journal's), or -1
    bool afterCommit;    // the pause right after the journal was emptied
  };
  const Point points[] = {{"before the journal's write", 1, false},
                          {"before the data file's write", 2, false},
                          {"before the index's write", 3, false},
                          {"after the commit", -1, true}};
  for (const bool network : {false, true}) {
    for (const Point& point : points) {
      const std::string where = std::string(point.what) + (network ? " (network)" : " (local disk)");
      std::filesystem::remove_all("B");
      msgnews::MakeStore("B");
      ASSERT_EQ(Deliver("OLD", "09:00:01"), stores::DeliveryResult::kDelivered) << where;
      FaultFileSystem faults(platform::FileSystem::Posix());
      bool intruded = false;
      stores::DeliveryResult intruder = stores::DeliveryResult::kDelivered;
      const auto intrude = [&] {
        if (intruded) return;
        intruded = true;
        ReplaceByNewFile("B/Message.lck");
        if (point.afterCommit) ReplaceByNewFile("B/Message.JNL");
        const bool ran = testsupport::RunInChild([&] {
          keyfiles::UseFileSystem(platform::FileSystem::Posix());
          const stores::DeliveryResult other = stores::DeliverMessage(
              dir_.AbsolutePath(), stores::Recipient{platform::PadRight("BOB", 16), "B"},
              platform::PadRight("CAROL", 16),
              {stores::PrepareLine("OTHER"), stores::PrepareLine(""), stores::PrepareLine(""),
               stores::PrepareLine("")},
              "26.12.22 Tue", "09:30:00", nullptr);
          EXPECT_EQ(other, stores::DeliveryResult::kLockBusy);
        });
        intruder = ran ? stores::DeliveryResult::kLockBusy : stores::DeliveryResult::kDelivered;
      };
      if (point.afterCommit) {
        faults.AfterTruncate([&](const std::string& path, std::uint64_t length) {
          if (length == 0 && path.find("Message.JNL") != std::string::npos) intrude();
        });
      } else {
        faults.OnWrite([&](int write) {
          if (write == point.write) intrude();
        });
      }
      keyfiles::UseFileSystem(faults);
      std::string problem;
      stores::DeliveryResult result = stores::DeliveryResult::kFailed;
      {
        const TakenForNetwork treatment(network);
        result = Deliver("NEW", "10:00:00", &problem);
      }
      keyfiles::UseFileSystem(platform::FileSystem::Posix());
      keyfiles::KeyFilesInit();
      ASSERT_TRUE(intruded) << where;
      EXPECT_EQ(intruder, stores::DeliveryResult::kLockBusy) << where << ": the intruder came in";
      if (!network || point.afterCommit) {
        EXPECT_EQ(result, stores::DeliveryResult::kDelivered) << where << ": " << problem;
      }
      if (point.afterCommit) ::unlink("B/Message.JNL");  // the intruder's, which never ran
      sharedcheck::AsNextHolder("B/Message.dat");
      EXPECT_EQ(sharedcheck::StoreProblem("B"), "") << where;
      const auto texts = sharedcheck::ListedTexts("B");
      EXPECT_EQ(sharedcheck::CountOf(texts, "OLD"), 1) << where;
      EXPECT_EQ(sharedcheck::CountOf(texts, "OTHER"), 0) << where;
      EXPECT_EQ(sharedcheck::CountOf(texts, "NEW"), result == stores::DeliveryResult::kDelivered ? 1 : 0) << where;
      ::unlink("VIRIDED.ERR");
    }
  }
}

// A close that fails after the commit: the delivery is made and told so,
// with a warning; the message is there once, and the store is whole.
TEST_F(LostLockTest, ACloseFailingAfterTheCommitIsADeliveryWithAWarning) {
  msgnews::MakeStore("B");
  FaultFileSystem faults(platform::FileSystem::Posix());
  // The data file's and the index's closes come after the commit; the
  // first close of the change is the journal's (made, then emptied).
  bool told = false;
  for (int n = 1; n <= 4 && !told; ++n) {
    std::filesystem::remove_all("B");
    msgnews::MakeStore("B");
    faults.Arm(FaultFileSystem::Call::kClose, n, platform::dos::kDiskWriteError);
    keyfiles::UseFileSystem(faults);
    stores::DeliveryResult result = stores::DeliveryResult::kLockBusy;
    bool ended = false;
    std::string problem;
    try {
      result = Deliver("ONCE", "10:00:00", &problem);
    } catch (const platform::ProgramEnd&) {
      ended = true;
    }
    keyfiles::UseFileSystem(platform::FileSystem::Posix());
    keyfiles::KeyFilesInit();
    ::unlink("VIRIDED.ERR");
    sharedcheck::AsNextHolder("B/Message.dat");
    const int listed = sharedcheck::CountOf(sharedcheck::ListedTexts("B"), "ONCE");
    // Whatever failed: reported made exactly when it was made.
    EXPECT_EQ(listed == 1, !ended && (result == stores::DeliveryResult::kDelivered ||
                                      result == stores::DeliveryResult::kDeliveredCloseFailed))
        << "close " << n;
    told = result == stores::DeliveryResult::kDeliveredCloseFailed;
    // The warning names the cause and says that the message is stored.
    if (told) {
      EXPECT_NE(problem.find(keyfiles::CauseText(platform::dos::kDiskWriteError)), std::string::npos) << problem;
      EXPECT_NE(problem.find("the message is stored"), std::string::npos) << problem;
    }
    EXPECT_EQ(sharedcheck::StoreProblem("B"), "") << "close " << n;
  }
  EXPECT_TRUE(told) << "no close after the commit was failed";
}

}  // namespace
}  // namespace sharing
