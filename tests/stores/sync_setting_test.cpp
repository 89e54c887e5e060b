// The sync setting: off by default; on through SYNC.ON in the user
// directory (any case) or DESKHALL_SYNC=1. With it on, a delivery syncs the
// journal and its directory entry before the first byte of the store is
// overwritten, and every changed file before the journal goes; off, it
// syncs nothing.
#include <cstdio>
#include <cstdlib>

#include "stores/message_store.h"
#include "stores/scramble.h"
#include "sharing/sync_setting.h"
#include "tests/support/keyfiles_fault_file_system.h"
#include "tests/support/shared_files_fixture.h"
#include "tests/support/shared_files_check.h"

namespace sharing {
namespace {

using keyfiles_test::FaultFileSystem;

struct SyncCase {
  const char* name;
  const char* switchFile;   // made in the user directory, or null
  const char* environment;  // DESKHALL_SYNC, or null
  bool syncs;
};

const SyncCase kCases[] = {
    {"default", nullptr, nullptr, false},
    {"environment off", nullptr, "0", false},
    {"network file", "SYNC.ON", nullptr, true},
    {"network file in lower case", "sync.on", nullptr, true},
    {"environment", nullptr, "1", true},
};

class SyncSettingTest : public msgnews::SharedFilesTest {
 protected:
  ~SyncSettingTest() override {
    ::unsetenv(kSyncEnvironmentName);
    UseFileSystem(platform::FileSystem::Posix());
  }

  void MakeEmpty(const std::string& name) {
    FILE* f = std::fopen(Path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }

  bool Deliver(const std::string& text) {
    return stores::DeliverMessage(
               Files(), Sync(), dir_.Path(), stores::Recipient{platform::PadRight("BOB", 16), "B"},
               platform::PadRight("ALICE", 16),
               {stores::PrepareLine(text), stores::PrepareLine(""), stores::PrepareLine(""), stores::PrepareLine("")},
               "26.12.22 Tue", "10:00:00") == stores::DeliveryResult::kDelivered;
  }
};

// The place of the first entry equal to `entry` at or after `from`;
// npos when there is none.
std::size_t Find(const std::vector<std::string>& log, const std::string& entry, std::size_t from = 0) {
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i] == entry) return i;
  }
  return std::string::npos;
}

std::string Joined(const std::vector<std::string>& log) {
  std::string text;
  for (const std::string& entry : log) text += entry + "; ";
  return text;
}

TEST_F(SyncSettingTest, SyncsComeInTheOrderThatKeepsAChangeWholeOverAPowerCut) {
  msgnews::MakeStore(Path("B"));
  ASSERT_TRUE(Deliver("FIRST"));  // the store has a record and a leaf to overwrite
  for (const SyncCase& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.switchFile != nullptr) MakeEmpty(c.switchFile);
    if (c.environment != nullptr) ::setenv(kSyncEnvironmentName, c.environment, 1);
    // The policy as the program's network reads it at its open.
    UseSyncPolicy(ReadSyncPolicy(platform::FileSystem::Posix(), dir_.Path(), WorkstationSyncOn()));
    EXPECT_EQ(Sync().On(), c.syncs);

    FaultFileSystem recording(platform::FileSystem::Posix());
    std::vector<std::string> log;
    recording.RecordOrder(&log);
    UseFileSystem(recording);
    ASSERT_TRUE(Deliver(c.name));
    UseFileSystem(platform::FileSystem::Posix());
    recording.RecordOrder(nullptr);
    SCOPED_TRACE(Joined(log));

    // The commit of a delivery empties the journal, which stays; the stamp
    // is renewed in place just before it.
    const std::size_t journalWrite = Find(log, "write Message.JNL");
    const std::size_t commit = Find(log, "truncate Message.JNL");
    ASSERT_NE(journalWrite, std::string::npos);
    ASSERT_NE(commit, std::string::npos);
    std::size_t firstOverwrite = std::string::npos;
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].rfind("write ", 0) == 0 && log[i] != "write Message.JNL") {
        firstOverwrite = i;
        break;
      }
    }
    ASSERT_NE(firstOverwrite, std::string::npos);
    ASSERT_LT(journalWrite, firstOverwrite);
    ASSERT_LT(firstOverwrite, commit);
    const std::size_t stamp = Find(log, "truncate Message.FLG", firstOverwrite);
    EXPECT_LT(stamp, commit);
    for (const std::string& entry : log) {
      EXPECT_NE(entry.rfind("rename", 0), 0U) << entry;
      EXPECT_NE(entry.rfind("remove", 0), 0U) << entry;
    }

    if (!c.syncs) {
      for (const std::string& entry : log) EXPECT_NE(entry.rfind("sync", 0), 0U) << entry;
    } else {
      // The journal and its name are on the disk before the store changes.
      const std::size_t journalSync = Find(log, "sync Message.JNL", journalWrite);
      const std::size_t journalEntry = Find(log, "syncdir Message.JNL", journalWrite);
      EXPECT_LT(journalSync, firstOverwrite);
      EXPECT_LT(journalEntry, firstOverwrite);
      // Every file written is synced after its last write, before the commit.
      for (const char* file : {"Message.dat", "Message.nx1"}) {
        std::size_t lastWrite = std::string::npos;
        for (std::size_t i = 0; i < commit; ++i) {
          if (log[i] == std::string("write ") + file) lastWrite = i;
        }
        ASSERT_NE(lastWrite, std::string::npos) << file;
        const std::size_t synced = Find(log, std::string("sync ") + file, lastWrite);
        EXPECT_LT(synced, commit) << file;
      }
      // The new stamp reaches the disk before the commit: a power cut never
      // leaves the change made under the old stamp. And the emptied journal
      // reaches it before the change is told done.
      EXPECT_LT(Find(log, "sync Message.FLG", stamp), commit);
      EXPECT_NE(Find(log, "sync Message.JNL", commit), std::string::npos);
    }

    if (c.switchFile != nullptr) std::remove(Path(c.switchFile).c_str());
    ::unsetenv(kSyncEnvironmentName);
  }
  EXPECT_EQ(sharedcheck::StoreProblem(Path("B")), "");
}

TEST_F(SyncSettingTest, AMissingUserDirectoryTurnsNothingOn) {
  MakeEmpty("SYNC.ON");
  EXPECT_TRUE(ReadSyncPolicy(platform::FileSystem::Posix(), dir_.Path(), false).network);
  EXPECT_FALSE(ReadSyncPolicy(platform::FileSystem::Posix(), Path("elsewhere"), false).network);
}

}  // namespace
}  // namespace sharing
