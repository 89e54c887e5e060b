#include "keyfiles/error_report.h"

#include "tests/keyfiles/keyfiles_fixture.h"
#include "tests/support/keyfiles_fault_file_system.h"

namespace keyfiles_test {
namespace {

using namespace keyfiles;

class ErrorReportTest : public KeyFilesTest {
 protected:
  // A file made with record length 64, three records long.
  void MakeNewsFile() {
    DataFile f;
    MakeFile(f, Files(), "NEWS.DAT", 64);
    CloseFile(f);
    fs_.Contents("NEWS.DAT").resize(192);
  }
};

TEST_F(ErrorReportTest, ReportFileOfAnOpenWithTheWrongRecordLength) {
  MakeNewsFile();
  DataFile f;
  EXPECT_EQ(ExpectFatal([&] { OpenFile(f, Files(), "NEWS.DAT", 171); }), 1003);
  const std::string text = fs_.Text("VIRIDED.ERR");
  EXPECT_EQ(text.rfind("Ravad Oredav Fatal Error generated at  ", 0), 0u);
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{"", "Error 1003: Data File created with different record size", "",
                                                     "File: NEWS.DAT", "Record: 0", "",
                                                     "Error occured in procedure/function OpenFile"}));
}

TEST_F(ErrorReportTest, RoutineLinesFollowTheNestingDepth) {
  // A damaged page reference met during AddKey: GetRec at depth 2, no "As a result".
  {
    IndexFile x;
    MakeIndex(x, Files(), "U.NX1", 16, 0);
    std::string k = "A";
    AddKey(x, 1, k);
    CloseIndex(x);
    platform::StoreI32(fs_.Contents("U.NX1").data() + 8, 5);  // RootRef past the end
    OpenIndex(x, Files(), "U.NX1", 16, 0);
    EXPECT_EQ(ExpectFatal([&] { AddKey(x, 2, k); }), codes::kIndexDamaged);
    const auto lines = ReportLines();
    EXPECT_EQ(lines[1], "Error 1006: Index file is damaged");
    EXPECT_EQ(lines[3], "File: U.NX1");
    EXPECT_EQ(lines[4], "Record: 5");
    EXPECT_EQ(lines.back(), "Error occured in procedure/function GetRec");
  }
  // A write error while CloseIndex writes the header through CloseFile: depth 3.
  KeyFilesInit();
  FaultFileSystem faults(fs_);
  UseFileSystem(faults);
  IndexFile x;
  MakeIndex(x, Files(), "U.NX1", 16, 0);
  x.data.diskHeaderKnown = false;  // so that the close writes the header
  faults.Arm(FaultFileSystem::Call::kWrite, 1, 0);
  EXPECT_EQ(ExpectFatal([&] { CloseIndex(x); }), 101);
  const auto lines = ReportLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Error occured in procedure/function PutRec");
  EXPECT_EQ(lines.back(), "As a result from a call to CloseIndex");
}

// A record added to a file that could not be created: the failure is met
// by the record's write, at depth 2 below AddRec, so PutRec is named and no
// "As a result" line follows.
TEST_F(ErrorReportTest, AddRecOnAFileThatWasNotCreatedNamesPutRec) {
  DataFile f;
  fs_.SetReadOnly(true);  // the create is refused
  MakeFile(f, Files(), "nodir/X.DAT", 64);
  ASSERT_FALSE(CallOK());
  fs_.SetReadOnly(false);
  DataRef ref = 0;
  const std::vector<std::uint8_t> record = Record(64, 0);
  EXPECT_EQ(ExpectFatal([&] { AddRec(f, ref, record.data()); }), 103);
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{"", "Error 103: File not open", "", "File: nodir/X.DAT",
                                                     "Record: 0", "", "Error occured in procedure/function PutRec"}));
}

// The report names a file as its open call was given it, or by the name
// shown for it, at most 66 characters either way.
TEST_F(ErrorReportTest, FileNameAsOpenedOrShownCutTo66) {
  MakeNewsFile();
  const std::string longName = std::string(70, 'D') + "/X.DAT";
  struct Case {
    std::string opened;
    std::string shown;
    std::string reported;
  };
  const Case cases[] = {
      {"NEWS.DAT", "", "NEWS.DAT"},
      {"NEWS.DAT", "users/B/Message.dat", "users/B/Message.dat"},
      {"NEWS.DAT", longName, longName.substr(0, 66)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    DataFile f;
    EXPECT_EQ(ExpectFatal([&] { OpenFile(f, Files(), c.opened, 171, c.shown); }), 1003);
    EXPECT_EQ(ReportLines()[3], "File: " + c.reported);
    KeyFilesInit();
    UseFileSystem(fs_);
  }
  IndexFile x;
  MakeIndex(x, Files(), "U.NX1", 16, 0);
  CloseIndex(x);
  EXPECT_EQ(ExpectFatal([&] { OpenIndex(x, Files(), "U.NX1", 8, 0, "users/B/Message.nx1"); }), 1004);
  EXPECT_EQ(ReportLines()[3], "File: users/B/Message.nx1");
  // A direct report with a longer name is cut the same way.
  SetStatusCode(32);
  ExpectFatal([&] { FatalError(longName, 1); });
  EXPECT_EQ(ReportLines()[3], "File: " + longName.substr(0, 66));
}

// An empty name and record 0 leave out the File and Record lines. With no engine routine running
// the routine name is empty, but the space before it stays.
TEST_F(ErrorReportTest, ReportWithoutFileOrRoutine) {
  SetStatusCode(1005);
  ExpectFatal([] { FatalError("", 0); });
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{"", "Error 1005: Not enough memory for page stack", "", "",
                                                     "Error occured in procedure/function "}));
}

// What the engine hands a report screen: its clock dates the file, and the
// report is shown once, after the file is written, with the code line and
// the hint that the box and standard error show.
class RecordingScreen : public platform::ReportScreen {
 public:
  struct Shown {
    std::string codeLine;
    std::string hint;
    bool fileThere;
  };
  explicit RecordingScreen(MemoryFileSystem& fs) : fs_(fs) {}
  platform::LocalTime Now() override { return time; }
  void ShowFatalReport(const std::string& codeLine, const std::string& hint) override {
    // Looked up during the call, so a report file written only afterwards would be recorded as
    // missing.
    shown.push_back({codeLine, hint, fs_.Exists("VIRIDED.ERR") && !fs_.Contents("VIRIDED.ERR").empty()});
  }
  platform::LocalTime time;
  std::vector<Shown> shown;

 private:
  MemoryFileSystem& fs_;
};

TEST_F(ErrorReportTest, ReportScreenGetsTheLinesOnceAndDatesTheFile) {
  RecordingScreen screen(fs_);
  screen.time.year = 2031;
  screen.time.month = 7;
  screen.time.day = 4;
  screen.time.hour = 23;
  screen.time.minute = 0;
  screen.time.second = 59;
  SetErrorScreen(&screen);
  struct Case {
    int code;
    bool readOnly;
    std::string codeLine;
    std::string hint;
  };
  const Case cases[] = {
      {1007, false, "1007: Data file is damaged", "See VIRIDED.ERR for more information"},
      {7, false, "7", "See VIRIDED.ERR for more information"},
      {101, true, "101: Disk write error", "Could not create error file VIRIDED.ERR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    fs_.SetReadOnly(c.readOnly);
    // Emptied each round so that the size of 1 below counts this case alone.
    screen.shown.clear();
    SetStatusCode(c.code);
    ExpectFatal([] { FatalError("NEWS.DAT", 7); });
    ASSERT_EQ(screen.shown.size(), 1u);
    EXPECT_EQ(screen.shown[0].codeLine, c.codeLine);
    EXPECT_EQ(screen.shown[0].hint, c.hint);
    EXPECT_EQ(screen.shown[0].fileThere, !c.readOnly);
    if (!c.readOnly) {
      const std::string text = fs_.Text("VIRIDED.ERR");
      EXPECT_EQ(text.substr(0, text.find("\r\n")), "Ravad Oredav Fatal Error generated at  23:0:59 7/4/2031");
    }
    fs_.SetReadOnly(false);
    KeyFilesInit();
  }
  // Unregistered, nothing is shown any more.
  SetErrorScreen(nullptr);
  // Drops the entry of the last case, so an empty list proves the screen was not called.
  screen.shown.clear();
  SetStatusCode(1007);
  ExpectFatal([] { FatalError("NEWS.DAT", 7); });
  EXPECT_TRUE(screen.shown.empty());
}

TEST_F(ErrorReportTest, ErrorTexts) {
  EXPECT_EQ(ErrorText(100), "Disk read error");
  EXPECT_EQ(ErrorText(204), "Invalid pointer operation");
  EXPECT_EQ(ErrorText(1002), "Key length is greater than MaxKeyLen");
  EXPECT_EQ(ErrorText(1007), "Data file is damaged");
  // A code without a text gives an empty string, which is why its code line is just the number.
  EXPECT_EQ(ErrorText(7), "");
}

}  // namespace
}  // namespace keyfiles_test
