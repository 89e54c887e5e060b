// The checker on a data file and its index together: the keys against the
// records in use.
#include <functional>

#include "keyfiles/checker.h"
#include "tests/keyfiles/keyfiles_fixture.h"

namespace keyfiles_test {
namespace {

using namespace keyfiles;

class PairCheckTest : public KeyFilesTest {
 protected:
  // Records 1..5 with keys K1..K5 (duplicates allowed), then record 3 and
  // its key deleted: record 3 is the free chain.
  void MakeFiles(const std::function<void(DataFile&, IndexFile&)>& damage) {
    DataFile f;
    IndexFile x;
    MakeFile(f, Files(), "P.DAT", 16);
    MakeIndex(x, Files(), "P.NX1", 4, 1);
    const auto rec = Record(16, 0);
    for (int i = 1; i <= 5; ++i) {
      DataRef r = 0;
      AddRec(f, r, rec.data());
      std::string key = "K" + std::to_string(i);
      AddKey(x, r, key);
    }
    DataRef three = 3;
    std::string key = "K3";
    DeleteKey(x, three, key);
    DeleteRec(f, 3);
    damage(f, x);
    std::string problem;
    EXPECT_TRUE(CheckOpenDataFile(f, &problem)) << problem;  // each file alone stays sound
    CloseIndex(x);
    CloseFile(f);
  }
};

TEST_F(PairCheckTest, KeysAgainstRecords) {
  const auto add = [](IndexFile& x, DataRef ref, const char* text) {
    std::string key = text;
    AddKey(x, ref, key);
  };
  struct Case {
    const char* name;
    std::function<void(DataFile&, IndexFile&)> damage;
    const char* problem;
  };
  const Case cases[] = {
      {"intact", [](DataFile&, IndexFile&) {}, ""},
      {"record without a key",
       [](DataFile&, IndexFile& x) {
         DataRef ref = 2;
         std::string key = "K2";
         DeleteKey(x, ref, key);
       },
       "a record in use has no key: 2"},
      {"key of a free record", [](DataFile& f, IndexFile&) { DeleteRec(f, 4); }, "a key points at a free record: 4"},
      {"record with two keys", [&](DataFile&, IndexFile& x) { add(x, 1, "K9"); },
       "a record has more than one key: 1"},
      {"key past the end", [&](DataFile&, IndexFile& x) { add(x, 9, "K8"); }, "a key points outside the data file: 9"},
      {"key of the header", [&](DataFile&, IndexFile& x) { add(x, 0, "K0"); }, "a key points outside the data file: 0"},
      {"several at once",
       [&](DataFile& f, IndexFile& x) {
         DeleteRec(f, 4);
         DeleteRec(f, 5);
         add(x, 1, "K7");
       },
       "2 keys point at free records: 4, 5; a record has more than one key: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFiles(c.damage);
    std::string problem;
    EXPECT_EQ(CheckDataAndIndex(Files(), "P.DAT", 16, "P.NX1", 4, true, &problem), std::string(c.problem).empty());
    EXPECT_EQ(problem, c.problem);
  }
}

TEST_F(PairCheckTest, NamesTheFileThatFailsItsOwnCheck) {
  MakeFiles([](DataFile&, IndexFile&) {});
  std::string problem;
  platform::StoreI32(fs_.Contents("P.DAT").data(), 1);  // the free chain starts at a record in use
  EXPECT_FALSE(CheckDataAndIndex(Files(), "P.DAT", 16, "P.NX1", 4, true, &problem));
  EXPECT_EQ(problem.rfind("data file: free chain", 0), 0u) << problem;
  // A record in use reused but the header not rewritten: its link reads 0.
  MakeFiles([](DataFile&, IndexFile&) {});
  platform::StoreI32(fs_.Contents("P.DAT").data() + 48, 0);
  EXPECT_FALSE(CheckDataAndIndex(Files(), "P.DAT", 16, "P.NX1", 4, true, &problem));
  EXPECT_EQ(problem, "data file: free chain points outside the file: 0");
  MakeFiles([](DataFile&, IndexFile&) {});
  fs_.Contents("P.DAT").resize(16 * 6 - 3);
  EXPECT_FALSE(CheckDataAndIndex(Files(), "P.DAT", 16, "P.NX1", 4, true, &problem));
  EXPECT_EQ(problem, "data file: file size is not a whole number of records");
  MakeFiles([](DataFile&, IndexFile&) {});
  fs_.Contents("P.NX1").resize(PageRecSize(4) + 10);
  EXPECT_FALSE(CheckDataAndIndex(Files(), "P.DAT", 16, "P.NX1", 4, true, &problem));
  EXPECT_EQ(problem, "index: file size is not a whole number of records");
  const PairCheck report = CheckDataAndIndexDetail(Files(), "P.DAT", 16, "P.NX1", 4, true);
  EXPECT_FALSE(report.Clean());
  EXPECT_TRUE(report.DataProblem.empty());
  EXPECT_FALSE(report.IndexProblem.empty());
}

TEST_F(PairCheckTest, OpenFilesSeeTheirHandles) {
  DataFile f;
  IndexFile x;
  MakeFile(f, Files(), "P.DAT", 16);
  MakeIndex(x, Files(), "P.NX1", 4, 1);
  const auto rec = Record(16, 0);
  DataRef r = 0;
  AddRec(f, r, rec.data());
  std::string problem;
  EXPECT_FALSE(CheckOpenDataAndIndex(f, x, &problem));  // the record is there, its key not yet
  EXPECT_EQ(problem, "a record in use has no key: 1");
  std::string key = "K1";
  AddKey(x, r, key);
  EXPECT_TRUE(CheckOpenDataAndIndex(f, x, &problem)) << problem;
  CloseIndex(x);
  CloseFile(f);
  EXPECT_TRUE(CheckDataAndIndex(Files(), "P.DAT", 16, "P.NX1", 4, true, &problem)) << problem;
}

}  // namespace
}  // namespace keyfiles_test
