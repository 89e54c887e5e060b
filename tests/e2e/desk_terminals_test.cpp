// The real desk on the terminals of today, in a pseudo-terminal read with
// libvterm: 80 x 24 with every dialog whole, the enlarge request's way out,
// the desk centred in a large window and following a resize, xterm's Alt
// modes asked and given back, a terminal without an alternate screen left
// clean, told failures that never hold up the keys, and the broadcast rules
// of the station list.
#ifdef DESKHALL_HAVE_VTERM

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "stores/message_store.h"
#include "stores/news_record.h"
#include "stores/scramble.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/msgnews_fixture.h"
#include "tests/support/pty_session.h"

namespace shell::testing {
namespace {

using testsupport::BinaryPath;
using testsupport::PtyOptions;
using testsupport::PtySession;

constexpr int kOffset = 0;

// Users ALICE (A, a store), BOB (B) and CARL (C), whose message
// directories are missing; stations SPORT (1, one item), EMPTY (2, no
// path) and OTHER (3, one item) in the network directory, the desks'
// working directory.
class DeskTerminals : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteUsers({{'A', "ALICE"}, {'B', "BOB"}, {'C', "CARL"}});
    msgnews::MakeStore(net_.File("A"));
    MakeStation("SPORT.DAT", "WELCOME");
    MakeStation("OTHER.DAT", "OVER THERE");
    windows::MenuFileContents menu = StandardMenu(10);
    menu.Subs[8] = {Sub('S', "SPORT", "SPORT.DAT", ""), Sub('E', "EMPTY", "", ""), Sub('O', "OTHER", "OTHER.DAT", "")};
    WriteMenu(menu);
    bufferFd_ = open(net_.File("buffer").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(bufferFd_, 0);
  }
  void TearDown() override { close(bufferFd_); }

  void MakeStation(const std::string& name, const std::string& text) {
    keyfiles::DataFile station;
    keyfiles::MakeFile(station, net_.File(name), stores::kStationRecLen);
    ASSERT_TRUE(keyfiles::CallOK());
    const stores::NewsRecord record = stores::BuildNewsRecord({"9", console::PadRight("DESK", 16), text});
    keyfiles::DataRef ref = 0;
    keyfiles::AddRec(station, ref, record.data());
    keyfiles::CloseFile(station);
  }
  int StationItems(const std::string& name) {
    keyfiles::DataFile station;
    keyfiles::OpenFile(station, net_.File(name), stores::kStationRecLen);
    if (!keyfiles::CallOK()) return -1;
    const int count = static_cast<int>(keyfiles::UsedRecCount(station));
    keyfiles::CloseFile(station);
    return count;
  }

  PtyOptions Options(int rows, int cols, std::vector<std::string> options = {}, const std::string& station = "1") {
    PtyOptions pty;
    pty.argv = {BinaryPath("deskhall")};
    pty.argv.insert(pty.argv.end(), options.begin(), options.end());
    pty.argv.insert(pty.argv.end(),
                    {net_.Path(), menuDir_, std::to_string(bufferFd_), std::to_string(kOffset), "1", station});
    pty.inheritFds = {bufferFd_};
    pty.cwd = net_.Path();
    pty.rows = rows;
    pty.cols = cols;
    return pty;
  }
  std::string BufferText() {
    std::string bytes(64, '\0');
    EXPECT_EQ(pread(bufferFd_, bytes.data(), 64, kOffset), 64);
    return bytes.substr(1, static_cast<unsigned char>(bytes[0]));
  }
  static void ExpectEnded(PtySession& s) {
    int status = -1;
    ASSERT_TRUE(s.WaitExit(5000, &status)) << s.Screen();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  static void Type(PtySession& s, const std::string& text) {
    for (const char c : text) s.SendKey(c == ' ' ? "Space" : std::string(1, c));
  }

  int bufferFd_ = -1;
};

// 80 x 24: the page's first row (the title bar's top edge) is given up,
// everything else one row up and whole: the desk, the entry editor, the
// send dialog with its recipient box down to the last row, the news dialog.
TEST_F(DeskTerminals, At80x24TheDeskAndEveryDialogAreWhole) {
  PtySession s(Options(24, 80));
  ASSERT_TRUE(s.WaitForRow(12, "Menu Choices")) << s.Screen();
  s.Pump(200);
  EXPECT_NE(s.Row(1).find("DESKHALL - ALICE"), std::string::npos) << s.Screen();
  EXPECT_EQ(s.Cell(2, 2), "├");
  EXPECT_NE(s.Row(3).find("0 - MESSAGES"), std::string::npos);
  EXPECT_EQ(s.Cell(2, 24), "└");
  EXPECT_EQ(s.Cell(79, 24), "┘");
  EXPECT_NE(s.Row(23).find("SPORT                      ->"), std::string::npos) << s.Row(23);

  // The entry editor of main entry 2.
  s.SendKey("Down");
  s.SendKey("Space");
  ASSERT_TRUE(s.WaitForRow(10, "Title: EDITOR")) << s.Screen();
  EXPECT_EQ(s.Cell(15, 9), "┌");
  EXPECT_EQ(s.Cell(65, 13), "┘");
  EXPECT_NE(s.Row(12).find("Comm : WP"), std::string::npos);
  for (int field = 0; field < 3; ++field) s.SendKey("Esc");
  ASSERT_TRUE(s.WaitForRow(5, "1 - EDITOR")) << s.Screen();
  EXPECT_EQ(s.Screen().find("Title:"), std::string::npos);

  // The send dialog: its recipient box reaches the last row.
  s.SendKey("Up");
  s.SendKey("Enter");
  s.SendKey("Insert");
  ASSERT_TRUE(s.WaitForRow(23, "<ENTER>=Finish")) << s.Screen();
  EXPECT_NE(s.Row(10).find("Send To :"), std::string::npos) << s.Screen();
  EXPECT_NE(s.Row(10).find("ALICE"), std::string::npos) << s.Screen();
  EXPECT_EQ(s.Cell(25, 24), "└");
  EXPECT_EQ(s.Cell(43, 24), "┘");
  s.SendKey("Esc");
  ASSERT_TRUE(s.WaitForRow(12, "Menu Choices")) << s.Screen();
  s.Pump(100);
  EXPECT_EQ(s.Screen().find("Send To"), std::string::npos) << s.Screen();
  s.SendKey("Esc");  // the message center gives the keyboard back

  // The news dialog of the station list.
  s.SendKey("9");
  ASSERT_TRUE(s.WaitForRow(14, "S - SPORT")) << s.Screen();
  s.SendKey("Insert");
  ASSERT_TRUE(s.WaitForRow(11, "(0=Sun .. 6=Sat)")) << s.Screen();
  EXPECT_NE(s.Row(10).find("News   :"), std::string::npos);
  EXPECT_EQ(s.Cell(15, 9), "┌");
  EXPECT_EQ(s.Cell(65, 12), "┘");
  s.SendKey("Esc");
  s.SendKey("Esc");
  s.Pump(200);
  s.SendKey("Esc");  // the station list
  s.SendKey("Esc");  // the desk
  ExpectEnded(s);
  EXPECT_EQ(BufferText(), "ESC");
  EXPECT_EQ(StationItems("SPORT.DAT"), 1);
}

// Started smaller than 80 x 24, before the desk was ever seen: the request
// says how to leave, and Esc leaves as Esc in the main menu does.
TEST_F(DeskTerminals, StartedAt60x20EscOnTheEnlargeRequestHandsOffEsc) {
  PtySession s(Options(20, 60));
  ASSERT_TRUE(s.WaitForText("Please enlarge the terminal to 80 x 24 (now 60 x 20)")) << s.Screen();
  EXPECT_NE(s.Row(2).find("Press Esc to leave."), std::string::npos) << s.Screen();
  s.SendKey("Down");
  s.SendKey("Enter");  // typed blind: dropped
  s.Pump(200);
  EXPECT_FALSE(s.Exited());
  s.SendKey("Esc");
  ExpectEnded(s);
  EXPECT_EQ(BufferText(), "ESC");
}

// 132 x 43: the frame's top left corner at column 27, row 10, the rest
// blank; a resize moves it; --top-left keeps the corner.
TEST_F(DeskTerminals, InALargeWindowTheDeskIsCentredAndFollowsAResize) {
  {
    PtySession s(Options(43, 132));
    ASSERT_TRUE(s.WaitForRow(22, "Menu Choices")) << s.Screen();
    s.Pump(200);
    // The page's 80 columns from column 27, its 25 rows from row 10; the
    // frame starts in the page's second column.
    EXPECT_EQ(s.Cell(28, 10), "┌") << s.Screen();
    EXPECT_EQ(s.Cell(105, 34), "┘") << s.Screen();
    for (const int row : {1, 9, 35, 43}) EXPECT_EQ(s.Row(row), std::string(132, ' ')) << row;
    for (int column = 1; column <= 132; ++column) {
      if (column < 28 || column > 105) {
        EXPECT_EQ(s.Cell(column, 20), " ") << column;
      }
    }
    s.Resize(30, 100);
    ASSERT_TRUE(s.WaitForRow(15, "Menu Choices")) << s.Screen();
    s.Pump(100);
    EXPECT_EQ(s.Cell(12, 3), "┌") << s.Screen();
    EXPECT_EQ(s.Row(1), std::string(100, ' '));
    s.SendKey("Esc");
    ExpectEnded(s);
  }
  PtySession s(Options(43, 132, {"--top-left"}));
  ASSERT_TRUE(s.WaitForRow(13, "Menu Choices")) << s.Screen();
  s.Pump(100);
  EXPECT_EQ(s.Cell(2, 1), "┌");
  s.SendKey("Esc");
  ExpectEnded(s);
}

// xterm: ESC-prefixed Alt keys asked for at the start (the modes as they
// were saved first) and given back at the end; the 8-bit meta form of
// Alt-L (ì in UTF-8) opens the password box like ESC l.
TEST_F(DeskTerminals, XtermIsAskedForEscPrefixedAltKeysAndGetsItsModesBack) {
  PtySession s(Options(25, 80));
  ASSERT_TRUE(s.WaitForRow(13, "Menu Choices")) << s.Screen();
  const std::string asked = "\x1b[?1036s\x1b[?1039s\x1b[?1036h\x1b[?1039h";
  const std::size_t askedAt = s.RawOutput().find(asked);
  ASSERT_NE(askedAt, std::string::npos);
  EXPECT_LT(askedAt, s.RawOutput().find("DESKHALL"));
  s.Send("\xc3\xac");
  ASSERT_TRUE(s.WaitForText("Password")) << s.Screen();
  s.SendKey("Esc");
  s.Pump(300);
  s.SendKey("Esc");
  ExpectEnded(s);
  const std::size_t givenBack = s.RawOutput().rfind("\x1b[?1036r\x1b[?1039r");
  ASSERT_NE(givenBack, std::string::npos);
  EXPECT_GT(givenBack, askedAt);
  EXPECT_EQ(s.RawOutput().find("\x1b[?1036h", givenBack), std::string::npos);
}

// The Linux console has no alternate screen: after Esc no character of the
// desk's frame is left on it.
TEST_F(DeskTerminals, WithoutAnAlternateScreenTheDeskIsClearedAtTheEnd) {
  for (const char* term : {"linux", "vt220"}) {
    SCOPED_TRACE(term);
    PtyOptions options = Options(25, 80);
    options.env = {{"TERM", term}};
    PtySession s(options);
    ASSERT_TRUE(s.WaitForText("Menu Choices")) << s.Screen();
    s.Pump(200);
    s.SendKey("Esc");
    ExpectEnded(s);
    const std::string screen = s.Screen();
    for (const char* frame : {"┌", "┐", "└", "┘", "─", "│", "├", "┤", "┬", "┴", "DESKHALL"})
      EXPECT_EQ(screen.find(frame), std::string::npos) << frame << "\n" << screen;
  }
}

// A send to three users of whom two have no store: the failures are told as
// one line while the desk goes on; the keys typed at once (leave, the
// station list, a broadcast) all act, and the clock runs meanwhile.
TEST_F(DeskTerminals, AfterASendWithTwoFailuresABroadcastTypedAtOnceLands) {
  PtySession s(Options(25, 80));
  ASSERT_TRUE(s.WaitForRow(13, "Menu Choices")) << s.Screen();
  s.Pump(200);
  s.SendKey("Enter");
  s.SendKey("Insert");
  ASSERT_TRUE(s.WaitForText("<ENTER>=Finish")) << s.Screen();
  for (int user = 0; user < 3; ++user) {
    s.SendKey("Space");
    s.SendKey("Down");
  }
  s.SendKey("Enter");
  ASSERT_TRUE(s.WaitForText("Selected Recipients")) << s.Screen();
  Type(s, "hi");
  for (int line = 0; line < 4; ++line) s.SendKey("Enter");
  ASSERT_TRUE(s.WaitForRow(24, "System Message:")) << s.Screen();
  auto clock = [&] {
    std::string text;
    for (int column = 71; column <= 78; ++column) text += s.Cell(column, 2);
    return text;
  };
  const std::string told = clock();
  bool toldAsOne = false;
  bool clockMoved = false;
  auto look = [&] {
    const std::string row = s.Row(24);
    const bool telling = row.find("System Message:") != std::string::npos;
    toldAsOne = toldAsOne || (telling && row.find("; Not delivered to ") != std::string::npos);
    clockMoved = clockMoved || (telling && clock() != told);
  };
  s.SendKey("Esc");
  s.SendKey("9");
  s.SendKey("Insert");
  Type(s, "late news");
  s.SendKey("Enter");
  s.SendKey("3");
  s.SendKey("Enter");
  bool landed = false;
  for (int i = 0; i < 60 && !landed; ++i) {
    s.Pump(100);
    look();
    landed = StationItems("SPORT.DAT") == 2;
  }
  EXPECT_TRUE(landed) << s.Screen();
  for (int i = 0; i < 300 && s.Row(24).find("System Message:") != std::string::npos; ++i) {
    look();
    s.Pump(100);
  }
  EXPECT_TRUE(toldAsOne) << "the two failures on one line";
  EXPECT_TRUE(clockMoved) << "the clock runs while the failure is told";
  ASSERT_TRUE(s.WaitForRow(24, "From ALICE: LATE NEWS", 20000)) << s.Row(24);
  s.SendKey("Esc");
  s.SendKey("Esc");
  ExpectEnded(s);
}

// Started at station 2, whose entry has no path: Insert on it shows
// nothing at all.
TEST_F(DeskTerminals, InsertOnAStationWithoutAPathShowsNothing) {
  PtySession s(Options(25, 80, {}, "2"));
  ASSERT_TRUE(s.WaitForRow(13, "Menu Choices")) << s.Screen();
  s.SendKey("9");
  ASSERT_TRUE(s.WaitForRow(15, "S - SPORT")) << s.Screen();
  s.SendKey("Down");
  ASSERT_TRUE(s.WaitForRow(13, " 2 of  3")) << s.Screen();
  const std::size_t before = s.RawOutput().size();
  s.SendKey("Insert");
  s.Pump(700);
  const std::string after = s.RawOutput().substr(before);
  for (const char* text : {"Connecting", "System Message", "Connected", "(0=Sun"})
    EXPECT_EQ(after.find(text), std::string::npos) << text;
  EXPECT_EQ(s.Screen().find("Connecting"), std::string::npos) << s.Screen();
  s.SendKey("Esc");
  s.SendKey("Esc");
  ExpectEnded(s);
}

// A broadcast to the highlighted station that is not on display: the
// displayed ticker keeps scrolling its own item.
TEST_F(DeskTerminals, ABroadcastToAnotherStationLeavesTheTickerOnItsOwnItem) {
  PtySession s(Options(25, 80));
  ASSERT_TRUE(s.WaitForRow(24, "From DESK: WELCOME", 10000)) << s.Row(24);
  s.SendKey("9");
  ASSERT_TRUE(s.WaitForRow(15, "S - SPORT")) << s.Screen();
  s.SendKey("Down");
  s.SendKey("Down");
  ASSERT_TRUE(s.WaitForRow(13, " 3 of  3")) << s.Screen();
  s.SendKey("Insert");
  ASSERT_TRUE(s.WaitForText("(0=Sun .. 6=Sat)")) << s.Screen();
  Type(s, "goal elsewhere");
  s.SendKey("Enter");
  s.SendKey("3");
  s.SendKey("Enter");
  bool own = false;
  for (int i = 0; i < 40; ++i) {
    s.Pump(50);
    EXPECT_EQ(s.Row(24).find("ELSEWHERE"), std::string::npos) << s.Row(24);
    own = own || s.Row(24).find("WELCOME") != std::string::npos;
  }
  EXPECT_TRUE(own);
  EXPECT_EQ(StationItems("OTHER.DAT"), 2);
  EXPECT_EQ(StationItems("SPORT.DAT"), 1);
  s.SendKey("Esc");
  s.SendKey("Esc");
  ExpectEnded(s);
}

// An SGR press and release of the left button at a terminal cell, and a
// turn of the wheel.
std::string Click(int column, int row) {
  const std::string cell = std::to_string(column) + ";" + std::to_string(row);
  return "\x1b[<0;" + cell + "M\x1b[<0;" + cell + "m";
}
std::string WheelDown(int column, int row) {
  return "\x1b[<65;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

// The mouse on the centred desk of a large window: mouse reports asked for
// and given back; a click on "3 - LIST" moves the highlight, a click beside
// the desk does nothing, a second click hands the entry's command off.
TEST_F(DeskTerminals, AClickChoosesAMainMenuEntry) {
  PtySession s(Options(43, 132));
  ASSERT_TRUE(s.WaitForRow(22, "Menu Choices")) << s.Screen();
  EXPECT_NE(s.RawOutput().find("\x1b[?1000h\x1b[?1006h"), std::string::npos);
  // Page cell (5, 10) is terminal cell (31, 19).
  s.Send(Click(31, 19));
  ASSERT_TRUE(s.WaitForText("3 - LIST")) << s.Screen();
  s.Pump(200);
  EXPECT_EQ(s.Bg(29, 19), 3) << "highlighted";
  s.Send(Click(5, 19));  // beside the desk
  s.Pump(200);
  EXPECT_FALSE(s.Exited());
  s.Send(Click(40, 20));  // the same line's second row
  ExpectEnded(s);
  EXPECT_EQ(BufferText(), Pad("/BIN/LS", 40) + Pad("-L", 20) + "4 1");
  const std::size_t off = s.RawOutput().rfind("\x1b[?1006l\x1b[?1000l");
  EXPECT_NE(off, std::string::npos) << "mouse reports given back";
}

// --no-mouse leaves the mouse to the terminal; a VT220 has none.
TEST_F(DeskTerminals, NoMouseReportsWithTheOptionOrWithoutAMouse) {
  for (const bool vt220 : {false, true}) {
    PtyOptions options = Options(25, 80, vt220 ? std::vector<std::string>{} : std::vector<std::string>{"--no-mouse"});
    if (vt220) options.env = {{"TERM", "vt220"}};
    PtySession s(options);
    ASSERT_TRUE(s.WaitForText("Menu Choices")) << s.Screen();
    EXPECT_EQ(s.RawOutput().find("\x1b[?1000h"), std::string::npos) << vt220;
    s.SendKey("Esc");
    ExpectEnded(s);
  }
}

// Four messages for ALICE: the wheel moves the message list as Down does,
// on to the second page; in the send dialog a click marks a recipient.
TEST_F(DeskTerminals, TheWheelMovesTheMessageListAndAClickMarksARecipient) {
  for (int n = 1; n <= 4; ++n) {
    const stores::StoredLines lines = {stores::PrepareLine("NOTE " + std::to_string(n)),
                                          stores::PrepareLine(""), stores::PrepareLine(""),
                                          stores::PrepareLine("")};
    ASSERT_EQ(stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, net_.Path(), stores::Recipient{console::PadRight("ALICE", 16), "A"},
                                        console::PadRight("BOB", 16), lines, "27.01.05 Tue",
                                        "10:00:0" + std::to_string(n)),
              stores::DeliveryResult::kDelivered);
  }
  PtySession s(Options(25, 80));
  ASSERT_TRUE(s.WaitForRow(7, "NOTE 4")) << s.Screen();
  s.SendKey("Enter");  // the message center takes the keyboard
  ASSERT_TRUE(s.WaitForRow(4, " 1 of  4")) << s.Screen();
  for (int turn = 0; turn < 3; ++turn) s.Send(WheelDown(50, 8));
  ASSERT_TRUE(s.WaitForRow(4, " 4 of  4")) << s.Screen();
  s.Send(WheelDown(10, 8));  // over the main menu, not active: nothing
  s.Pump(200);
  EXPECT_NE(s.Row(4).find(" 4 of  4"), std::string::npos);

  s.SendKey("Insert");
  ASSERT_TRUE(s.WaitForText("<ENTER>=Finish")) << s.Screen();
  s.Send(Click(30, 12));  // BOB, the second recipient
  ASSERT_TRUE(s.WaitForRow(12, ">BOB")) << s.Screen();
  s.Send(Click(30, 12));
  ASSERT_TRUE(s.WaitForRow(12, " BOB")) << s.Screen();
  s.SendKey("Esc");
  s.Pump(200);
  s.SendKey("Esc");
  s.SendKey("Esc");
  ExpectEnded(s);
}

}  // namespace
}  // namespace shell::testing

#endif  // DESKHALL_HAVE_VTERM
