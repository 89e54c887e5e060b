// What the checker tells of the records in use beyond the keys (a status
// that is not 0, a record without a key whose key another has), and which
// records a rebuild keeps: the walks the check-and-repair tool stands on.
#include <functional>
#include <string>
#include <vector>

#include "keyfiles/checker.h"
#include "keyfiles/records_to_keep.h"
#include "tests/keyfiles/keyfiles_fixture.h"

namespace keyfiles_test {
namespace {

using namespace keyfiles;

// A record's key: "K" and its byte 4.
std::string KeyOf(const std::uint8_t* record) { return "K" + std::to_string(record[4]); }

class RecordsToKeepTest : public KeyFilesTest {
 protected:
  // Records 1..6, record n keyed Kn (byte 4 n), record 3 deleted with its
  // key; then `damage` on the open files, then `bytes` on the closed data
  // file.
  void MakeFiles(const std::function<void(DataFile&, IndexFile&)>& damage = {}) {
    DataFile f;
    IndexFile x;
    MakeFile(f, Files(), "P.DAT", 16);
    MakeIndex(x, Files(), "P.NX1", 4, 1);
    for (int i = 1; i <= 6; ++i) {
      auto rec = Record(16, 0);
      rec[4] = static_cast<std::uint8_t>(i);
      DataRef r = 0;
      AddRec(f, r, rec.data());
      std::string key = KeyOf(rec.data());
      AddKey(x, r, key);
    }
    DataRef three = 3;
    std::string key = "K3";
    DeleteKey(x, three, key);
    DeleteRec(f, 3);
    if (damage) damage(f, x);
    CloseIndex(x);
    CloseFile(f);
  }
  std::uint8_t* RecordBytes(DataRef ref) { return fs_.Contents("P.DAT").data() + ref * 16; }
  static void Unkey(IndexFile& x, DataRef ref) {
    std::string key = "K" + std::to_string(ref);
    DeleteKey(x, ref, key);
  }
};

TEST_F(RecordsToKeepTest, TheCheckTellsStatusAndRepeatedKeysOfRecordsInUse) {
  struct Case {
    const char* name;
    std::function<void(DataFile&, IndexFile&)> damage;
    std::function<void()> bytes;
    std::vector<DataRef> notRecords, keyless, keyTaken;
  };
  const Case cases[] = {
      {"sound", {}, {}, {}, {}, {}},
      {"a record in use of status 7", {}, [&] { platform::StoreI32(RecordBytes(2), 7); }, {2}, {}, {}},
      {"a record without a key whose key another has",
       [](DataFile&, IndexFile& x) { Unkey(x, 5); }, [&] { RecordBytes(5)[4] = 1; }, {}, {5}, {5}},
      {"a record without a key of its own", [](DataFile&, IndexFile& x) { Unkey(x, 6); }, {}, {}, {6}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFiles(c.damage);
    if (c.bytes) c.bytes();
    const PairCheck check = CheckDataAndIndexDetail(Files(), "P.DAT", 16, "P.NX1", 4, true, KeyOf);
    EXPECT_EQ(check.NotRecords, c.notRecords);
    EXPECT_EQ(check.Keyless, c.keyless);
    EXPECT_EQ(check.KeylessKeyTaken, c.keyTaken);
    // Neither finding changes what the check tells its other callers.
    EXPECT_EQ(CheckDataAndIndexDetail(Files(), "P.DAT", 16, "P.NX1", 4, true).Clean(), c.keyless.empty());
  }
}

TEST_F(RecordsToKeepTest, ARebuildKeepsTheRecordsInUseAndOnlyThose) {
  const auto kept = [](const RecordsToKeep& judged) {
    std::vector<DataRef> refs;
    for (DataRef r = 1; r < static_cast<DataRef>(judged.InUse.size()); ++r)
      if (judged.InUse[static_cast<std::size_t>(r)]) refs.push_back(r);
    return refs;
  };
  struct Case {
    const char* name;
    std::function<void()> bytes;
    std::vector<DataRef> inUse, freedByChain, mended, blankTail;
    std::int32_t rekeyed;
  };
  const Case cases[] = {
      {"sound", {}, {1, 2, 4, 5, 6}, {}, {}, {}, 0},
      // The deleted record's link damaged to 0: on the chain, no key.
      {"a free record's link reads 0", [&] { platform::StoreI32(RecordBytes(3), 0); }, {1, 2, 4, 5, 6}, {3}, {}, {}, 0},
      {"a keyed record's status damaged", [&] { platform::StoreI32(RecordBytes(4), 0x41414141); },
       {1, 2, 4, 5, 6}, {}, {4}, {}, 0},
      {"a key that does not match its record", [&] { RecordBytes(2)[4] = 9; }, {1, 2, 4, 5, 6}, {}, {}, {}, 1},
      {"zero-filled records at the end",
       [&] { fs_.Contents("P.DAT").resize(fs_.Contents("P.DAT").size() + 2 * 16, 0); }, {1, 2, 4, 5, 6}, {}, {}, {7, 8},
       0},
      {"no index: status 0 keeps a record",
       [&] {
         platform::StoreI32(RecordBytes(3), 0);
         fs_.Contents("P.NX1").resize(7);
       },
       {1, 2, 3, 4, 5, 6}, {}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFiles();
    if (c.bytes) c.bytes();
    StoredRecords records;
    std::string problem;
    ASSERT_TRUE(ReadStoredRecords(Files(), "P.DAT", 16, &records, &problem)) << problem;
    const RecordsToKeep judged = JudgeRecordsToKeep(Files(), records, "P.NX1", 4, true, KeyOf, false);
    EXPECT_EQ(kept(judged), c.inUse);
    EXPECT_EQ(judged.FreedByChain, c.freedByChain);
    EXPECT_EQ(judged.Mended, c.mended);
    EXPECT_EQ(judged.BlankTail, c.blankTail);
    EXPECT_EQ(judged.Rekeyed, c.rekeyed);
    MendStatus(&records, judged.Mended);
    for (const DataRef r : judged.Mended) EXPECT_EQ(records.Status(r), 0);
  }
}

}  // namespace
}  // namespace keyfiles_test
