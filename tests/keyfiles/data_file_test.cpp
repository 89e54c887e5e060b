#include "keyfiles/data_file.h"

#include "tests/keyfiles/keyfiles_fixture.h"
#include "tests/support/keyfiles_fault_file_system.h"

namespace keyfiles_test {
namespace {

using namespace keyfiles;

class DataFileTest : public KeyFilesTest {};

TEST_F(DataFileTest, FreshFileIsOneHeaderRecord) {
  DataFile f;
  MakeFile(f, Files(), "NEWS.DAT", 64);
  ASSERT_TRUE(CallOK());
  EXPECT_EQ(FileRecCount(f), 1);
  EXPECT_EQ(UsedRecCount(f), 0);
  CloseFile(f);
  std::vector<std::uint8_t> expected(64, 0);
  platform::StoreI32(expected.data(), -1);
  platform::StoreU16(expected.data() + 12, 64);
  EXPECT_EQ(fs_.Contents("NEWS.DAT"), expected);
}

TEST_F(DataFileTest, FreeChainIsAStack) {
  DataFile f;
  MakeFile(f, Files(), "A.DAT", 20);
  auto rec = Record(20, 0xAB);
  DataRef r = 0;
  for (DataRef want : {1, 2, 3}) {
    AddRec(f, r, rec.data());
    EXPECT_EQ(r, want);
  }
  DeleteRec(f, 2);
  DeleteRec(f, 1);
  EXPECT_EQ(f.FreeHead, 1);
  EXPECT_EQ(f.FreeCount, 2);
  EXPECT_EQ(UsedRecCount(f), 1);
  EXPECT_EQ(I32At("A.DAT", 20), 2);   // record 1 -> 2
  EXPECT_EQ(I32At("A.DAT", 40), -1);  // record 2 ends the chain
  CloseFile(f);
  // The header on disk after the close: FreeHead 1, FreeCount 2, RootRef 0, RecSize 20, zeros.
  std::vector<std::uint8_t> header(fs_.Contents("A.DAT").begin(), fs_.Contents("A.DAT").begin() + 20);
  std::vector<std::uint8_t> expected(20, 0);
  platform::StoreI32(expected.data(), 1);
  platform::StoreI32(expected.data() + 4, 2);
  platform::StoreU16(expected.data() + 12, 20);
  EXPECT_EQ(header, expected);

  OpenFile(f, Files(), "a.dat", 20);  // case-blind name
  ASSERT_TRUE(CallOK());
  EXPECT_EQ(FileRecCount(f), 4);
  for (DataRef want : {1, 2, 4}) {
    AddRec(f, r, rec.data());
    EXPECT_EQ(r, want);
  }
  EXPECT_EQ(UsedRecCount(f), 4);
  std::vector<std::uint8_t> back(20);
  GetRec(f, 2, back.data());
  EXPECT_EQ(back, rec);
  CloseFile(f);
}

TEST_F(DataFileTest, DeletedRecordKeepsWorkRecordBytesBeyondTheLink) {
  // A deleted record becomes the work record with the link in front: after
  // a header write the work record is zero past the header fields.
  DataFile f;
  MakeFile(f, Files(), "B.DAT", 32);
  auto rec = Record(32, 0x55);
  DataRef r = 0;
  AddRec(f, r, rec.data());
  DeleteRec(f, r);
  std::vector<std::uint8_t> expected(32, 0);
  platform::StoreI32(expected.data(), -1);
  platform::StoreU16(expected.data() + 12, 32);  // MakeFile's header is still in the work record
  std::vector<std::uint8_t> got(fs_.Contents("B.DAT").begin() + 32, fs_.Contents("B.DAT").begin() + 64);
  EXPECT_EQ(got, expected);
  CloseFile(f);
}

TEST_F(DataFileTest, RefusedOpenAndCreateAreReportedThroughCallOK) {
  DataFile f;
  OpenFile(f, Files(), "MISSING.DAT", 64);
  EXPECT_FALSE(CallOK());
  EXPECT_EQ(StatusCode(), platform::dos::kFileNotFound);
  EXPECT_FALSE(fs_.Exists("VIRIDED.ERR"));
  fs_.SetReadOnly(true);
  MakeFile(f, Files(), "NEW.DAT", 64);
  EXPECT_FALSE(CallOK());
  EXPECT_EQ(StatusCode(), 0);
  EXPECT_FALSE(fs_.Exists("VIRIDED.ERR"));
}

TEST_F(DataFileTest, BadRecordLengthsAreFatal) {
  DataFile f;
  MakeFile(f, Files(), "NEWS.DAT", 64);
  CloseFile(f);
  fs_.Contents("NEWS.DAT").resize(64 * 3);  // 192 bytes: a 171-byte header read succeeds
  struct Case {
    std::uint16_t recLen;
    int code;
  };
  for (const Case c : {Case{225, 1000}, Case{13, 1001}, Case{171, 1003}}) {
    SCOPED_TRACE(c.recLen);
    DataFile g;
    EXPECT_EQ(ExpectFatal([&] { OpenFile(g, Files(), "NEWS.DAT", c.recLen); }), c.code);
    const auto lines = ReportLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "File: NEWS.DAT");
    EXPECT_EQ(lines[4], "Record: 0");
    KeyFilesInit();
  }
  DataFile g;
  EXPECT_EQ(ExpectFatal([&] { MakeFile(g, Files(), "X.DAT", 225); }), 1000);
  KeyFilesInit();
  EXPECT_EQ(ExpectFatal([&] { MakeFile(g, Files(), "X.DAT", 13); }), 1001);
  KeyFilesInit();
  fs_.Contents("NEWS.DAT").resize(170);  // shorter than the header read
  EXPECT_EQ(ExpectFatal([&] { OpenFile(g, Files(), "NEWS.DAT", 171); }), 100);
  EXPECT_EQ(ReportLines()[6], "Error occured in procedure/function GetRec");
}

TEST_F(DataFileTest, GetRecPastTheEndIsADiskReadError) {
  DataFile f;
  MakeFile(f, Files(), "A.DAT", 20);
  auto rec = Record(20, 1);
  DataRef r = 0;
  AddRec(f, r, rec.data());
  std::vector<std::uint8_t> back(20);
  EXPECT_EQ(ExpectFatal([&] { GetRec(f, FileRecCount(f), back.data()); }), 100);
  EXPECT_EQ(ReportLines()[4], "Record: 2");
}

TEST_F(DataFileTest, PutRecPastTheEndExtendsTheFile) {
  DataFile f;
  MakeFile(f, Files(), "A.DAT", 20);
  auto rec = Record(20, 7);
  PutRec(f, 3, rec.data());
  EXPECT_EQ(fs_.Contents("A.DAT").size(), 80u);
  CloseFile(f);
}

TEST_F(DataFileTest, EveryRecordWriteIsOneCallReadsAtMostOneAndTheHeaderCostsNothingBetween) {
  FaultFileSystem faults(fs_);
  UseFileSystem(faults);
  DataFile f;
  MakeFile(f, Files(), "A.DAT", 20);
  auto rec = Record(20, 3);
  faults.ResetCounts();
  DataRef r = 0;
  for (int i = 0; i < 10; ++i) AddRec(f, r, rec.data());
  std::vector<std::uint8_t> back(20);
  for (DataRef i = 1; i <= 10; ++i) GetRec(f, i, back.data());
  DeleteRec(f, 4);
  AddRec(f, r, rec.data());  // reuses 4: one read of the link, one write
  EXPECT_EQ(faults.Count().writes, 12);
  // The scan of records 1 to 10 reads blocks of 1, 2, 4 and 8 records; the
  // link of record 4 is read once more, since the buffer has moved on.
  EXPECT_EQ(faults.Count().reads, 5);
  // The header is on disk as it stands (the reuse undid the delete's
  // change): the flush only commits.
  FlushFile(f);
  EXPECT_EQ(faults.Count().writes, 12);
  EXPECT_EQ(faults.Count().commits, 1);
  // A changed header is written by the flush, once, and not by the close.
  DeleteRec(f, 5);
  FlushFile(f);
  EXPECT_EQ(faults.Count().writes, 14);
  CloseFile(f);
  EXPECT_EQ(faults.Count().writes, 14);
}

// A scan in either direction reads blocks (at most one read per 4 KiB once
// under way); scattered records are read one call each; what the handle
// writes is what it reads back, also from a block read before the write.
TEST_F(DataFileTest, ScansReadInBlocksAndSeeTheirOwnWrites) {
  constexpr int kRecords = 2000;
  constexpr std::uint16_t kLen = 64;
  DataFile f;
  MakeFile(f, Files(), "S.DAT", kLen);
  DataRef r = 0;
  for (int i = 1; i <= kRecords; ++i) AddRec(f, r, Record(kLen, static_cast<std::uint8_t>(i)).data());
  CloseFile(f);
  FaultFileSystem faults(fs_);
  UseFileSystem(faults);
  struct Case {
    const char* name;
    std::vector<DataRef> order;
    int maxReads;
  };
  std::vector<DataRef> up, down, scattered;
  for (DataRef i = 1; i <= kRecords; ++i) up.push_back(i);
  for (DataRef i = kRecords; i >= 1; --i) down.push_back(i);
  for (DataRef i = 1; i <= kRecords; i += 97) scattered.push_back((i * 7919) % kRecords + 1);
  const int blocks = kRecords * kLen / 4096 + 12;  // the ramp up to full blocks
  const Case cases[] = {{"forwards", up, blocks}, {"backwards", down, blocks},
                        {"scattered", scattered, static_cast<int>(scattered.size()) + 1}};
  for (const Case& c : cases) {
    OpenFile(f, Files(), "S.DAT", kLen);
    ASSERT_TRUE(CallOK());
    faults.ResetCounts();
    std::vector<std::uint8_t> back(kLen);
    for (const DataRef ref : c.order) {
      GetRec(f, ref, back.data());
      ASSERT_EQ(back, Record(kLen, static_cast<std::uint8_t>(ref))) << c.name << " " << ref;
    }
    EXPECT_LE(faults.Count().reads, c.maxReads) << c.name;
    // A record written after its block was read is read back as written.
    const DataRef last = c.order.back();
    PutRec(f, last, Record(kLen, 0xEE).data());
    GetRec(f, last, back.data());
    EXPECT_EQ(back, Record(kLen, 0xEE)) << c.name;
    PutRec(f, last, Record(kLen, static_cast<std::uint8_t>(last)).data());
    CloseFile(f);
  }
  OpenFile(f, Files(), "S.DAT", kLen);
  faults.ResetCounts();
  std::vector<std::uint8_t> back(kLen);
  for (const DataRef ref : scattered) GetRec(f, ref, back.data());
  EXPECT_EQ(faults.Count().reads, static_cast<int>(scattered.size()));
  CloseFile(f);
}

// Another workstation changes the file between this one's close and its
// next open (each under its own lock): the next open reads the change, not
// the block the scan before it read.
TEST_F(DataFileTest, AChangeMadeBetweenCloseAndOpenIsRead) {
  constexpr std::uint16_t kLen = 32;
  DataFile f;
  MakeFile(f, Files(), "C.DAT", kLen);
  DataRef r = 0;
  for (int i = 1; i <= 40; ++i) AddRec(f, r, Record(kLen, static_cast<std::uint8_t>(i)).data());
  CloseFile(f);
  std::vector<std::uint8_t> back(kLen);
  OpenFile(f, Files(), "C.DAT", kLen);
  for (DataRef i = 1; i <= 40; ++i) GetRec(f, i, back.data());
  CloseFile(f);
  DataFile other;
  OpenFile(other, Files(), "C.DAT", kLen);
  PutRec(other, 20, Record(kLen, 0xD1).data());
  DeleteRec(other, 30);
  CloseFile(other);
  OpenFile(f, Files(), "C.DAT", kLen);
  ASSERT_TRUE(CallOK());
  EXPECT_EQ(f.FreeHead, 30);
  for (DataRef i = 1; i <= 40; ++i) GetRec(f, i, back.data());  // the same scan as before
  GetRec(f, 20, back.data());
  EXPECT_EQ(back, Record(kLen, 0xD1));
  GetRec(f, 30, back.data());
  EXPECT_EQ(platform::LoadI32(back.data()), -1);  // the free record's link
  CloseFile(f);
}

TEST_F(DataFileTest, PlatformFailuresAreFatalWithTheirCodes) {
  FaultFileSystem faults(fs_);
  UseFileSystem(faults);
  struct Case {
    FaultFileSystem::Call call;
    platform::DosCode code;
    int expected;
    const char* routine;
  };
  const Case cases[] = {
      {FaultFileSystem::Call::kWrite, 0, 101, "PutRec"},     // disk full: nothing written
      {FaultFileSystem::Call::kWrite, 5, 5, "PutRec"},
      {FaultFileSystem::Call::kRead, 6, 6, "GetRec"},
      {FaultFileSystem::Call::kCommit, 103, 103, "FlushFile"},
      {FaultFileSystem::Call::kClose, 6, 6, "CloseFile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.routine);
    KeyFilesInit();
    DataFile f;
    MakeFile(f, Files(), "A.DAT", 20);
    auto rec = Record(20, 3);
    DataRef r = 0;
    AddRec(f, r, rec.data());
    faults.Arm(c.call, 1, c.code);
    std::vector<std::uint8_t> back(20);
    const int code = ExpectFatal([&] {
      switch (c.call) {
        case FaultFileSystem::Call::kWrite: PutRec(f, 1, rec.data()); break;
        case FaultFileSystem::Call::kRead: GetRec(f, 1, back.data()); break;
        case FaultFileSystem::Call::kCommit: FlushFile(f); break;
        case FaultFileSystem::Call::kClose: CloseFile(f); break;
        default: break;
      }
    });
    EXPECT_EQ(code, c.expected);
    EXPECT_EQ(ReportLines()[6], std::string("Error occured in procedure/function ") + c.routine);
    faults.Disarm();
  }
}

TEST_F(DataFileTest, DamagedFreeChainsAreFatalNotReused) {
  auto rec = Record(20, 9);
  struct Case {
    const char* name;
    std::function<void(DataFile&)> damage;
  };
  const Case cases[] = {
      {"head outside the file", [](DataFile& f) { f.FreeHead = 99; }},
      {"head is the header", [](DataFile& f) { f.FreeHead = 0; }},
      {"link outside the file",
       [this](DataFile&) { platform::StoreI32(fs_.Contents("A.DAT").data() + 40, 77); }},
      {"loop: chain longer than its count",
       [this](DataFile& f) {
         platform::StoreI32(fs_.Contents("A.DAT").data() + 40, 1);  // 2 -> 1 -> 2 ...
         f.FreeCount = 1;
       }},
      {"count says more than the chain holds", [](DataFile& f) { f.FreeCount = 5; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyFilesInit();
    DataFile f;
    MakeFile(f, Files(), "A.DAT", 20);
    DataRef r = 0;
    for (int i = 0; i < 3; ++i) AddRec(f, r, rec.data());
    DeleteRec(f, 1);
    DeleteRec(f, 2);  // chain 2 -> 1
    c.damage(f);
    EXPECT_EQ(ExpectFatal([&] {
                AddRec(f, r, rec.data());
                AddRec(f, r, rec.data());
              }),
              codes::kDataDamaged);
    EXPECT_EQ(ReportLines()[1], "Error 1007: Data file is damaged");
  }
}

TEST_F(DataFileTest, RecordOperationsOnAHandleThatIsNotOpenReportFileNotOpen) {
  DataFile f;
  OpenFile(f, Files(), "MISSING.DAT", 20);
  ASSERT_FALSE(CallOK());
  auto rec = Record(20, 1);
  DataRef r = 0;
  EXPECT_EQ(ExpectFatal([&] { AddRec(f, r, rec.data()); }), platform::dos::kFileNotOpen);
  KeyFilesInit();
  EXPECT_EQ(ExpectFatal([&] { DeleteRec(f, 1); }), platform::dos::kFileNotOpen);
  KeyFilesInit();
  EXPECT_EQ(ExpectFatal([&] { GetRec(f, 1, rec.data()); }), platform::dos::kFileNotOpen);
  KeyFilesInit();
  IndexFile x;
  OpenIndex(x, Files(), "MISSING.NX1", 16, 0);
  ASSERT_FALSE(CallOK());
  std::string key = "A";
  EXPECT_EQ(ExpectFatal([&] { AddKey(x, 1, key); }), platform::dos::kFileNotOpen);
}

TEST_F(DataFileTest, DeletingTheHeaderOrARecordOutsideTheFileIsFatal) {
  DataFile f;
  MakeFile(f, Files(), "A.DAT", 20);
  auto rec = Record(20, 9);
  DataRef r = 0;
  AddRec(f, r, rec.data());
  for (DataRef bad : {0, -1, 2, 1000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ExpectFatal([&] { DeleteRec(f, bad); }), codes::kDataDamaged);
    KeyFilesInit();
  }
  EXPECT_EQ(f.FreeHead, -1);
  CloseFile(f);
}

}  // namespace
}  // namespace keyfiles_test
