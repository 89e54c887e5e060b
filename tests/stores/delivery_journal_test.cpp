// What the rollback journal costs a common delivery into a message store,
// and the stamp renewed with the delivery's commit.
#include "platform/stamp_file.h"
#include "sharing/change_stamp.h"
#include "stores/message_record.h"
#include "stores/message_store.h"
#include "stores/message_store_files.h"
#include "tests/support/keyfiles_fault_file_system.h"
#include "tests/support/shared_files_check.h"
#include "tests/support/shared_files_fixture.h"

namespace sharing {
namespace {

using keyfiles_test::FaultFileSystem;
namespace dos = platform::dos;

class RollbackJournalTest : public msgnews::SharedFilesTest {};

TEST_F(RollbackJournalTest, ACommonDeliveryCostsAFewCallsAndNoExtraReads) {
  msgnews::MakeStore(Path("B"));
  const auto deliver = [&] {
    return stores::DeliverMessage(Files(), Sync(), dir_.Path(), stores::Recipient{platform::PadRight("BOB", 16), "B"},
                                  platform::PadRight("ALICE", 16), {"", "", "", ""}, "26.12.22 Tue", "10:00:00");
  };
  ASSERT_EQ(deliver(), stores::DeliveryResult::kDelivered);
  FaultFileSystem counting(platform::FileSystem::Posix());
  UseFileSystem(counting);
  // The same record and key added by the engine straight into the files,
  // with no lock, journal or stamp: what the journal's costs are set against.
  const auto bareDelivery = [&] {
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    ASSERT_EQ(stores::OpenStoreFiles(Files(), Path("B"), data, index), stores::StoreOpened::kBoth);
    const stores::MessageRecord record = stores::BuildMessageRecord(
        "26.12.22 Tue", "10:00:00", platform::PadRight("ALICE", 16), platform::PadRight("BOB", 16), {"", "", "", ""});
    keyfiles::DataRef ref = 0;
    keyfiles::AddRec(data, ref, record.data());
    std::string key = stores::MessageKey("26.12.22 Tue", "10:00:00");
    keyfiles::AddKey(index, ref, key);
    stores::CloseStore(data, index);
  };
  int readsWithoutJournal = -1;
  for (const bool journal : {false, true}) {
    counting.ResetCounts();
    if (journal) {
      ASSERT_EQ(deliver(), stores::DeliveryResult::kDelivered);
    } else {
      bareDelivery();
    }
    const auto& c = counting.Count();
    if (!journal) {
      // The two headers and the leaf, which is the root here.
      EXPECT_EQ(c.reads, 3);
      readsWithoutJournal = c.reads;
      // Without a journal the engine writes the record and the leaf; the
      // headers hold nothing new for an appended record and are not written.
      EXPECT_EQ(c.writes, 2);
    } else {
      // One write of the journal; headers that did not change are not
      // written again.
      EXPECT_LE(c.writes, 3);
      // The stamp's length made one more, the journal emptied (the
      // commit); no file made, renamed or removed.
      EXPECT_EQ(c.truncates, 2);
      EXPECT_EQ(c.renames, 0);
      EXPECT_EQ(c.creates, 0);
      // The original bytes come from what the engine read: no extra reads.
      EXPECT_EQ(c.reads, readsWithoutJournal);
    }
  }
  UseFileSystem(platform::FileSystem::Posix());
  EXPECT_EQ(sharedcheck::StoreProblem(Path("B")), "");
}

// A delivery renews the stamp in place just before its commit, which
// empties the journal; where the renewal or the emptying fails, the change
// is still whole, no journal is left in flight, and the stamp is renewed
// all the same.
TEST_F(RollbackJournalTest, ADeliveryRenewsTheStampWithItsCommit) {
  struct Case {
    const char* name;
    bool armed;
    FaultFileSystem::Call call;
    int n;
  };
  const Case cases[] = {
      {"all works", false, FaultFileSystem::Call::kAny, 0},
      {"the stamp's renewal in place fails", true, FaultFileSystem::Call::kTruncate, 1},
      {"emptying the journal fails", true, FaultFileSystem::Call::kTruncate, 2},
  };
  msgnews::MakeStore(Path("B"));
  int delivered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stamp = Path("B/Message.FLG");
    platform::StampIdentity before;
    const bool hadStamp = platform::ReadStampFile(stamp, &before) == dos::kOk;
    FaultFileSystem faulty(platform::FileSystem::Posix());
    if (c.armed) faulty.Arm(c.call, c.n, dos::kAccessDenied);
    UseFileSystem(faulty);
    const auto result =
        stores::DeliverMessage(Files(), Sync(), dir_.Path(), stores::Recipient{platform::PadRight("BOB", 16), "B"},
                               platform::PadRight("ALICE", 16), {"", "", "", ""}, "26.12.22 Tue", "10:00:00");
    UseFileSystem(platform::FileSystem::Posix());
    ASSERT_EQ(result, stores::DeliveryResult::kDelivered);
    ++delivered;
    EXPECT_EQ(faulty.Tripped(), c.armed);
    EXPECT_FALSE(msgnews::JournalInFlight(Path("B/Message.JNL")));
    platform::StampIdentity after;
    ASSERT_EQ(platform::ReadStampFile(stamp, &after), dos::kOk);
    if (hadStamp) {
      EXPECT_NE(StampValue(after), StampValue(before));
      EXPECT_EQ(after.size, before.size + 1);
    }
    EXPECT_EQ(sharedcheck::StoreProblem(Path("B")), "");
    EXPECT_EQ(sharedcheck::ListedTexts(Path("B")).size(), static_cast<std::size_t>(delivered));
  }
}

}  // namespace
}  // namespace sharing
