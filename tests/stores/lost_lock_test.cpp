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
#include <optional>
#include <vector>

#include "keyfiles/error_report.h"
#include "platform/file_system_traits.h"
#include "platform/program_end.h"
#include "sharing/rollback_journal.h"
#include "sharing/shared_change.h"
#include "sharing/shared_lock.h"
#include "stores/message_store.h"
#include "stores/scramble.h"
#include "stores/station_file.h"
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
    return stores::DeliverMessage(
        Files(), Sync(), ".", stores::Recipient{platform::PadRight("BOB", 16), "B"}, platform::PadRight("ALICE", 16),
        {stores::PrepareLine(text), stores::PrepareLine(""), stores::PrepareLine(""), stores::PrepareLine("")},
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
      UseFileSystem(faults);
      bool ended = false;
      stores::DeliveryResult result = stores::DeliveryResult::kLockBusy;
      std::string problem;
      try {
        const TakenForNetwork treatment(c.network);
        result = Deliver("NEW", "10:00:00", &problem);
      } catch (const platform::ProgramEnd&) {
        ended = true;
      }
      UseFileSystem(platform::FileSystem::Posix());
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
    UseFileSystem(faults);
    std::string problem;
    const stores::DeliveryResult result = Deliver("NEW", "10:00:00", &problem);
    UseFileSystem(platform::FileSystem::Posix());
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

// The changes a lock file taken over can meet: a delivery into a store,
// the owner's delete from it, the desk's broadcast into a station (its item
// composed under the lock) and newspost's (an item known beforehand,
// through the call newspost's main makes).
enum class ChangeKind { kDelivery, kDelete, kBroadcast, kNewspost };

// One guarded write of a change: the pause comes before write `write` of
// the change (1 = the first), which goes to `file`.
struct GuardedWrite {
  const char* what;
  const char* file;
  int write;
};

struct KindCase {
  const char* what;  // "" for the delivery: its cases keep their names
  ChangeKind kind;
  const char* guarded;
  const char* journal;
  std::vector<GuardedWrite> writes;
};

bool OnStation(ChangeKind kind) { return kind == ChangeKind::kBroadcast || kind == ChangeKind::kNewspost; }

stores::NewsRecord StationItem(const std::string& text) {
  return stores::BuildNewsRecord(stores::NewsItem{"3", platform::PadRight("ALICE", 16), text});
}

// The files written by a change, in order, from a log of
// FaultFileSystem::RecordOrder (each by its name without the directory).
std::vector<std::string> WrittenFiles(const std::vector<std::string>& log) {
  std::vector<std::string> files;
  for (const std::string& entry : log) {
    if (entry.rfind("write ", 0) != 0) continue;
    const std::string path = entry.substr(6);
    files.push_back(path.substr(path.rfind('/') + 1));
  }
  return files;
}

// Another lock file put in the place of the held one, at each guarded
// write of a change (a delivery, a delete, a broadcast, a newspost) and
// right after its commit, while an intruder (a second change of the same
// file, in another process: a delivery into the store, a newspost into the
// station) tries to come in by it: the data file's own lock keeps the
// intruder out (told busy), so none of the paused change's writes lands
// in another holder's change. The paused change is made and told so;
// after its commit, with the journal's name taken as well (the intruder's
// journal), it still stands. The store or station is whole, each message
// or item there once, or gone once when deleted, or the change told not
// made.
TEST_F(LostLockTest, AReplacedLockFileLetsNoWriterIntoTheChange) {
  const KindCase kinds[] = {
      {"", ChangeKind::kDelivery, "B/Message.dat", "B/Message.JNL",
       {{"before the journal's write", "B/Message.JNL", 1},
        {"before the data file's write", "B/Message.dat", 2},
        {"before the index's write", "B/Message.nx1", 3}}},
      {"delete ", ChangeKind::kDelete, "B/Message.dat", "B/Message.JNL",
       {{"before the journal's write", "B/Message.JNL", 1},
        {"before the freed record's write", "B/Message.dat", 2},
        {"before the free chain's head write", "B/Message.dat", 3},
        {"before the index's write", "B/Message.nx1", 4}}},
      {"broadcast ", ChangeKind::kBroadcast, "S/SPORT.DAT", "S/SPORT.JNL",
       {{"before the journal's write", "S/SPORT.JNL", 1},
        {"before the station's write", "S/SPORT.DAT", 2}}},
      {"newspost ", ChangeKind::kNewspost, "S/SPORT.DAT", "S/SPORT.JNL",
       {{"before the journal's write", "S/SPORT.JNL", 1},
        {"before the station's write", "S/SPORT.DAT", 2}}},
  };
  for (const KindCase& kind : kinds) {
    const bool station = OnStation(kind.kind);
    stores::MessageEntry shown;  // the delete's message, as listed
    // A fresh store with OLD (and GONE, for the delete), or a fresh
    // station with OLD.
    const auto setUp = [&](const std::string& where) {
      if (station) {
        std::filesystem::remove_all("S");
        msgnews::MakeDir("S");
        keyfiles::DataFile file;
        keyfiles::MakeFile(file, kind.guarded, stores::kStationRecLen);
        ASSERT_TRUE(keyfiles::CallOK()) << where;
        keyfiles::CloseFile(file);
        ASSERT_EQ(stores::PostNewsItem(platform::FileSystem::Posix(), sharing::SyncPolicy{}, kind.guarded,
                                       StationItem("OLD")),
                  stores::PostResult::kPosted)
            << where;
        return;
      }
      std::filesystem::remove_all("B");
      msgnews::MakeStore("B");
      ASSERT_EQ(Deliver("OLD", "09:00:01"), stores::DeliveryResult::kDelivered) << where;
      if (kind.kind != ChangeKind::kDelete) return;
      ASSERT_EQ(Deliver("GONE", "09:00:02"), stores::DeliveryResult::kDelivered) << where;
      keyfiles::DataFile data;
      keyfiles::IndexFile index;
      ASSERT_TRUE(stores::OpenStore("B", data, index)) << where;
      bool found = false;
      stores::ListMessages(data, index, [&](const stores::MessageEntry& entry) {
        if (platform::TrimRight(entry.Text.substr(0, 40)) == "GONE") {
          shown = entry;
          found = true;
        }
      });
      stores::CloseStore(data, index);
      ASSERT_TRUE(found) << where;
    };
    // The paused change through `faults`: whether it was told made, and
    // its result's number.
    const auto change = [&](platform::FileSystem& faults, std::string* problem, int* code) {
      switch (kind.kind) {
        case ChangeKind::kDelivery: {
          const stores::DeliveryResult result = Deliver("NEW", "10:00:00", problem);
          *code = static_cast<int>(result);
          return result == stores::DeliveryResult::kDelivered;
        }
        case ChangeKind::kDelete: {
          const auto store = stores::OpenStoreDirectory(".", "B");
          if (store == nullptr) return false;
          const stores::DeleteResult result = stores::DeleteShownMessage(Files(), Sync(), *store, shown, problem);
          *code = static_cast<int>(result);
          return result == stores::DeleteResult::kDeleted;
        }
        case ChangeKind::kBroadcast: {
          const stores::PostResult result = stores::BroadcastItem(
              faults, Sync(), kind.guarded, [] { return std::optional<stores::NewsRecord>(StationItem("NEW")); },
              problem);
          *code = static_cast<int>(result);
          return result == stores::PostResult::kPosted;
        }
        case ChangeKind::kNewspost: {
          const stores::PostResult result =
              stores::PostNewsItem(faults, Sync(), kind.guarded, StationItem("NEW"), problem);
          *code = static_cast<int>(result);
          return result == stores::PostResult::kPosted;
        }
      }
      return false;
    };

    // The pause points are every write of the change, each to its file:
    // one run of the change, its writes in order.
    {
      const std::string where = std::string(kind.what) + "writes in order";
      setUp(where);
      FaultFileSystem faults(platform::FileSystem::Posix());
      std::vector<std::string> log;
      faults.RecordOrder(&log);
      UseFileSystem(faults);
      std::string problem;
      int code = 0;
      const bool made = change(faults, &problem, &code);
      faults.RecordOrder(nullptr);
      UseFileSystem(platform::FileSystem::Posix());
      keyfiles::KeyFilesInit();
      ASSERT_TRUE(made) << where << ": " << problem << " (result " << code << ")";
      const std::vector<std::string> written = WrittenFiles(log);
      std::string order;
      for (const std::string& entry : log) order += entry + "; ";
      ASSERT_EQ(written.size(), kind.writes.size()) << where << ": " << order;
      for (const GuardedWrite& write : kind.writes) {
        const std::string file(write.file);
        EXPECT_EQ(written[static_cast<std::size_t>(write.write - 1)], file.substr(file.rfind('/') + 1))
            << where << ": write " << write.write << " in " << order;
      }
    }

    std::vector<GuardedWrite> points = kind.writes;
    points.push_back({"after the commit", "", -1});
    for (const bool network : {false, true}) {
      for (const GuardedWrite& point : points) {
        const bool afterCommit = point.write < 0;
        const std::string where =
            std::string(kind.what) + point.what + (network ? " (network)" : " (local disk)");
        setUp(where);
        FaultFileSystem faults(platform::FileSystem::Posix());
        bool intruded = false;
        bool intruderBusy = false;
        const auto intrude = [&] {
          if (intruded) return;
          intruded = true;
          ReplaceByNewFile(sharing::LockFileName(kind.guarded));
          if (afterCommit) ReplaceByNewFile(kind.journal);
          const bool ran = testsupport::RunInChild([&] {
            UseFileSystem(platform::FileSystem::Posix());
            if (station) {
              const stores::PostResult other =
                  stores::PostNewsItem(platform::FileSystem::Posix(), sharing::SyncPolicy{},
                                       dir_.AbsolutePath() + "/" + kind.guarded, StationItem("OTHER"));
              EXPECT_EQ(other, stores::PostResult::kLockBusy);
              return;
            }
            const stores::DeliveryResult other = stores::DeliverMessage(
                Files(), Sync(), dir_.AbsolutePath(), stores::Recipient{platform::PadRight("BOB", 16), "B"},
                platform::PadRight("CAROL", 16),
                {stores::PrepareLine("OTHER"), stores::PrepareLine(""), stores::PrepareLine(""),
                 stores::PrepareLine("")},
                "26.12.22 Tue", "09:30:00", nullptr);
            EXPECT_EQ(other, stores::DeliveryResult::kLockBusy);
          });
          intruderBusy = ran;
        };
        const std::string journalBase = std::string(kind.journal).substr(std::string(kind.journal).rfind('/') + 1);
        if (afterCommit) {
          faults.AfterTruncate([&](const std::string& path, std::uint64_t length) {
            if (length == 0 && path.find(journalBase) != std::string::npos) intrude();
          });
        } else {
          faults.OnWrite([&](int write) {
            if (write == point.write) intrude();
          });
        }
        UseFileSystem(faults);
        std::string problem;
        int code = 0;
        bool made = false;
        {
          const TakenForNetwork treatment(network);
          made = change(faults, &problem, &code);
        }
        UseFileSystem(platform::FileSystem::Posix());
        keyfiles::KeyFilesInit();
        ASSERT_TRUE(intruded) << where;
        EXPECT_TRUE(intruderBusy) << where << ": the intruder came in";
        if (!network || afterCommit) {
          EXPECT_TRUE(made) << where << ": " << problem << " (result " << code << ")";
        }
        if (afterCommit) ::unlink(kind.journal);  // the intruder's, which never ran
        sharedcheck::AsNextHolder(kind.guarded);
        if (station) {
          std::string damage;
          EXPECT_TRUE(keyfiles::CheckDataFile(kind.guarded, stores::kStationRecLen, &damage)) << where << ": " << damage;
          const auto texts = sharedcheck::StationTexts(kind.guarded);
          EXPECT_EQ(sharedcheck::CountOf(texts, "OLD"), 1) << where;
          EXPECT_EQ(sharedcheck::CountOf(texts, "OTHER"), 0) << where;
          EXPECT_EQ(sharedcheck::CountOf(texts, "NEW"), made ? 1 : 0) << where;
          EXPECT_EQ(texts.size(), made ? 2u : 1u) << where;
        } else {
          EXPECT_EQ(sharedcheck::StoreProblem("B"), "") << where;
          const auto texts = sharedcheck::ListedTexts("B");
          EXPECT_EQ(sharedcheck::CountOf(texts, "OLD"), 1) << where;
          EXPECT_EQ(sharedcheck::CountOf(texts, "OTHER"), 0) << where;
          if (kind.kind == ChangeKind::kDelivery) {
            EXPECT_EQ(sharedcheck::CountOf(texts, "NEW"), made ? 1 : 0) << where;
          } else {
            EXPECT_EQ(sharedcheck::CountOf(texts, "GONE"), made ? 0 : 1) << where;
            EXPECT_EQ(texts.size(), made ? 1u : 2u) << where;
          }
        }
        ::unlink("VIRIDED.ERR");
      }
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
    UseFileSystem(faults);
    stores::DeliveryResult result = stores::DeliveryResult::kLockBusy;
    bool ended = false;
    std::string problem;
    try {
      result = Deliver("ONCE", "10:00:00", &problem);
    } catch (const platform::ProgramEnd&) {
      ended = true;
    }
    UseFileSystem(platform::FileSystem::Posix());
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
