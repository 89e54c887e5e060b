// The menu file: its layout and sizes, the start-up reading and the
// shutdown writing, the untouched file after a run without changes, and
// damaged files.
#include "windows/menu_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/fault_file_system.h"
#include "tests/windows/memory_file_system.h"
#include "tests/windows/menu_test_support.h"

namespace {

using windows::MenuFile;
using windows::MenuFileContents;
using windowstest::Main;
using windowstest::MemoryFileSystem;
using windowstest::Sub;
using Bytes = std::vector<std::uint8_t>;

const std::string kPath = windows::MenuFilePath("/menus/userA");

MenuFileContents TenMainEntries() {
  MenuFileContents contents;
  contents.UserName = "ALICE";
  contents.NewsDelay = 50;
  contents.Main.push_back(Main("MESSAGES"));
  for (int i = 2; i <= 9; ++i) contents.Main.push_back(Main("CHOICE " + std::to_string(i), "PROG" + std::to_string(i), "-" + std::to_string(i)));
  contents.Main.push_back(Main("NEWS", "SUBMENU"));
  return contents;
}

MenuFileContents WithSubmenus() {
  MenuFileContents contents = TenMainEntries();
  contents.Main[2] = Main("TOOLS", "SUBMENU");
  contents.Subs[1] = {Sub('E', "EDITOR", "ED.EXE", "/N"), Sub('C', "CALC", "CALC.EXE")};
  contents.Subs[8] = {Sub('L', "LOCAL NEWS", "LOCAL.NWS"), Sub('W', "WORLD", "WORLD.NWS")};
  return contents;
}

// One run of the shell's menu part: windows, the file read at start-up.
struct ShellRun {
  explicit ShellRun(platform::FileSystem& fs) : file(fs, /*syncs=*/false) {
    for (auto& sub : subWindows) sub = std::make_unique<windows::SubMenuWindow>(desk.console);
    for (std::size_t i = 0; i < subs.size(); ++i) subs[i] = subWindows[i].get();
  }
  platform::DosCode Start() {
    const platform::DosCode code = file.Open(kPath);
    if (code != 0) return code;
    file.LoadMainMenu(main);
    for (auto* sub : subs) file.LoadSubMenu(*sub);
    return 0;
  }
  windows::SubMenuWindow& SubOf(int choice) { return *subs[static_cast<std::size_t>(choice - 2)]; }

  windowstest::HeadlessDesk desk;
  MenuFile file;
  windows::MainMenuWindow main{desk.console};
  std::array<std::unique_ptr<windows::SubMenuWindow>, windows::kSubMenuCount> subWindows;
  windows::SubMenuWindows subs{};
};

Bytes Write(MemoryFileSystem& fs, const MenuFileContents& contents) {
  EXPECT_EQ(windows::WriteMenuFile(fs, kPath, contents, /*syncs=*/false), 0);
  return fs.Bytes(kPath);
}

TEST(MenuFileTest, TenMainEntriesAndNineEmptyListsAre871Bytes) {
  MemoryFileSystem fs;
  const Bytes bytes = Write(fs, TenMainEntries());
  ASSERT_EQ(bytes.size(), 871u);
  EXPECT_EQ(bytes[0], 5);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 6), "ALICE");
  EXPECT_EQ(Bytes(bytes.begin() + 17, bytes.begin() + 21), (Bytes{0x03, 0x20, 0x35, 0x30}));
  EXPECT_EQ(Bytes(bytes.begin() + 21, bytes.begin() + 25), (Bytes{10, 0, 81, 0}));
  EXPECT_EQ(bytes[25], 80);  // entry 1's length byte
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE(k + 2);
    const std::size_t at = 835 + 4 * static_cast<std::size_t>(k);
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4),
              (Bytes{0, 0, 102, 0}));
  }
}

TEST(MenuFileTest, NewsDelayFieldReadingAndWriting) {
  struct Case {
    Bytes field;
    std::uint16_t delay;
  };
  const Case cases[] = {
      {{3, ' ', '5', '0'}, 50}, {{3, ' ', ' ', ' '}, 0}, {{3, 'a', 'b', 'c'}, 0}, {{3, '0', '5', '0'}, 50},
      {{3, '9', '9', '9'}, 999}, {{2, '5', '0', '7'}, 50}, {{0, '1', '2', '3'}, 0}, {{9, '1', '2', '3'}, 123},
      {{3, ' ', '-', '5'}, 0},  {{3, '5', ' ', ' '}, 0},  {{3, ' ', '1', 'x'}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field.begin() + 1, c.field.end()));
    EXPECT_EQ(windows::ParseNewsDelay(c.field.data()), c.delay);
  }
  const std::pair<std::uint16_t, Bytes> written[] = {
      {50, {3, ' ', '5', '0'}}, {0, {3, ' ', ' ', '0'}}, {999, {3, '9', '9', '9'}},
      {1000, {3, '9', '9', '9'}}, {65535, {3, '9', '9', '9'}},
  };
  for (const auto& [delay, field] : written) {
    SCOPED_TRACE(delay);
    Bytes out(4);
    windows::FormatNewsDelay(delay, out.data());
    EXPECT_EQ(out, field);
    EXPECT_EQ(windows::ParseNewsDelay(out.data()), std::min<std::uint16_t>(delay, windows::kMaxNewsDelay));
  }
}

TEST(MenuFileTest, StartUpReadsHeaderAndAllTenLists) {
  MemoryFileSystem fs;
  Write(fs, WithSubmenus());
  ShellRun run(fs);
  ASSERT_EQ(run.Start(), 0);
  EXPECT_EQ(run.file.UserNameField(), "ALICE");
  EXPECT_EQ(run.file.NewsDelay(), 50);
  EXPECT_EQ(run.main.Count, 10);
  EXPECT_EQ(run.main.CurrentIndex(), 1);
  EXPECT_EQ(run.main.Title, console::PadRight("MESSAGES", 20));
  EXPECT_TRUE(run.main.IsActive());
  EXPECT_EQ(run.SubOf(3).Count, 2);
  EXPECT_EQ(run.SubOf(3).CurrentIndex(), 1);
  EXPECT_EQ(run.SubOf(3).Abbr, 'E');
  EXPECT_FALSE(run.SubOf(3).IsActive());
  EXPECT_EQ(run.SubOf(10).Count, 2);
  EXPECT_EQ(run.SubOf(10).Path, console::PadRight("LOCAL.NWS", 40));
  EXPECT_EQ(run.SubOf(2).Count, 0);
  EXPECT_EQ(run.SubOf(2).CurrentIndex(), 0);
}

TEST(MenuFileTest, RunWithoutChangesLeavesTheFileUntouched) {
  MemoryFileSystem fs;
  const Bytes before = Write(fs, WithSubmenus());
  const int creations = fs.Creations(kPath);
  fs.writeCalls.clear();
  {
    ShellRun run(fs);
    ASSERT_EQ(run.Start(), 0);
    run.main.GoNext();  // moving is no change
    run.SubOf(3).GoNext();
    EXPECT_FALSE(run.file.NeedsSave(50, run.main, run.subs));
    EXPECT_EQ(run.file.Shutdown("SOMEONE ELSE", 50, run.main, run.subs), 0);
  }
  EXPECT_EQ(fs.Creations(kPath), creations);
  EXPECT_TRUE(fs.writeCalls.empty());
  EXPECT_EQ(fs.Bytes(kPath), before);
}

TEST(MenuFileTest, EditingOneSubmenuEntryRewritesTheWholeFileInOrder) {
  MemoryFileSystem fs;
  MenuFileContents contents = WithSubmenus();
  // An entry with bytes past its text's length: written back as read.
  contents.Subs[8][1][0] = 60;
  contents.Subs[8][1][90] = 0xEE;
  const Bytes before = Write(fs, contents);
  {
    ShellRun run(fs);
    ASSERT_EQ(run.Start(), 0);
    windows::SubMenuWindow& tools = run.SubOf(3);
    tools.SetActive(true);
    tools.GoNext();  // edit the second entry, CALC
    tools.ShowPage(2);
    run.desk.platform.PushKey(console::key::kSpace);
    run.desk.platform.PushKey(console::key::kEsc);
    run.desk.platform.PushKey(console::key::kEsc);
    run.desk.platform.PushKey(console::key::kEsc);
    run.desk.platform.PushText("x");
    run.desk.platform.PushKey(console::key::kEnter);
    tools.HandleKey();
    EXPECT_TRUE(run.file.NeedsSave(50, run.main, run.subs));
    EXPECT_EQ(run.file.Shutdown("ALICE", 50, run.main, run.subs), 0);
  }
  contents.Subs[1][1] = Sub('C', "CALC", "CALC.EXE", "x");
  contents.Subs[8][1][0] = 60;
  contents.Subs[8][1][90] = 0xEE;
  MemoryFileSystem expectedFs;
  const Bytes expected = Write(expectedFs, contents);
  ASSERT_EQ(fs.Bytes(kPath).size(), before.size());
  EXPECT_EQ(fs.Bytes(kPath), expected);
}

TEST(MenuFileTest, ChangedDelayIsSavedAndBoundedAt999) {
  MemoryFileSystem fs;
  Write(fs, TenMainEntries());
  {
    ShellRun run(fs);
    ASSERT_EQ(run.Start(), 0);
    EXPECT_TRUE(run.file.NeedsSave(1230, run.main, run.subs));
    EXPECT_EQ(run.file.Shutdown("ALICE", 1230, run.main, run.subs), 0);
  }
  EXPECT_EQ(fs.Bytes(kPath).size(), 871u);
  ShellRun again(fs);
  ASSERT_EQ(again.Start(), 0);
  EXPECT_EQ(again.file.NewsDelay(), 999);
  EXPECT_EQ(again.main.Count, 10);
}

TEST(MenuFileTest, MissingFileIsReported) {
  MemoryFileSystem fs;
  ShellRun run(fs);
  EXPECT_EQ(run.Start(), platform::dos::kFileNotFound);
  run.file.Shutdown("ALICE", 10, run.main, run.subs);  // nothing to close or write
  EXPECT_FALSE(fs.Exists(kPath));
}

TEST(MenuFileTest, WriteErrorAtShutdownIsReportedAndKeepsTheOldFile) {
  MemoryFileSystem fs;
  Write(fs, WithSubmenus());
  ShellRun run(fs);
  ASSERT_EQ(run.Start(), 0);
  const Bytes before = fs.Bytes(kPath);
  fs.diskFree = 100;
  EXPECT_EQ(run.file.Shutdown("ALICE", 70, run.main, run.subs), 101);
  // The full disk cut the new file short; the old menu file is kept whole
  // and the cut file is gone.
  EXPECT_EQ(fs.Bytes(kPath), before);
  EXPECT_FALSE(fs.Exists(std::string(kPath) + ".new"));
  // Without create rights the file is written in place: over its own
  // bytes, which takes no more of the full disk.
  fs.refuseCreate = true;
  EXPECT_EQ(run.file.Save("ALICE", 70, run.main, run.subs), 0);
  ShellRun again(fs);
  ASSERT_EQ(again.Start(), 0);
  EXPECT_EQ(again.file.NewsDelay(), 70);
  EXPECT_EQ(fs.Bytes(kPath).size(), before.size());
}

TEST(MenuFileTest, WithoutCreateRightsBesideItTheFileIsWrittenInPlace) {
  MemoryFileSystem fs;
  Write(fs, WithSubmenus());
  ShellRun run(fs);
  ASSERT_EQ(run.Start(), 0);
  fs.refuseCreateOf.insert(std::string(kPath) + ".new");
  EXPECT_EQ(run.file.Shutdown("ALICE", 70, run.main, run.subs), 0);
  ShellRun again(fs);
  ASSERT_EQ(again.Start(), 0);
  EXPECT_EQ(again.file.NewsDelay(), 70);
}

// --- damaged files ---

// A menu file built by hand: header, then raw lists.
Bytes Header(std::uint16_t delay = 50) {
  Bytes bytes(21, 0);
  platform::StoreCounted<16>(bytes.data(), "BOB");
  windows::FormatNewsDelay(delay, bytes.data() + 17);
  return bytes;
}
void AppendList(Bytes& bytes, std::int16_t count, std::uint16_t itemSize, const Bytes& items) {
  std::uint8_t word[2];
  platform::StoreI16(word, count);
  bytes.insert(bytes.end(), word, word + 2);
  platform::StoreU16(word, itemSize);
  bytes.insert(bytes.end(), word, word + 2);
  bytes.insert(bytes.end(), items.begin(), items.end());
}
template <typename Entry>
Bytes Items(const std::vector<Entry>& entries) {
  Bytes bytes;
  for (const auto& e : entries) bytes.insert(bytes.end(), e.begin(), e.end());
  return bytes;
}

// Loads, then saves as a run with a changed delay does, then loads again.
Bytes SaveAfterLoad(MemoryFileSystem& fs, std::uint16_t delay) {
  ShellRun run(fs);
  EXPECT_EQ(run.Start(), 0);
  EXPECT_EQ(run.file.Shutdown("BOB", delay, run.main, run.subs), 0);
  return fs.Bytes(kPath);
}

TEST(MenuFileTest, WrongItemSizesAreReadWithTheirSizeAndSavedByteForByte) {
  Bytes file = Header();
  // Main menu stored with 30-byte items: length byte 80 but only 29 text
  // bytes are there; the window sees blanks after them.
  Bytes shortItems;
  for (int i = 0; i < 2; ++i) {
    windows::MenuEntry e = Main("ITEM " + std::to_string(i), "PATHX");
    shortItems.insert(shortItems.end(), e.begin(), e.begin() + 30);
  }
  AppendList(file, 2, 30, shortItems);
  // Submenu of choice 2 stored with 120-byte items: the window sees the
  // first 102 bytes, the rest is kept.
  Bytes longItems(120, 0xAB);
  const windows::SubMenuEntry s = Sub('Q', "QUIT", "Q.EXE");
  std::copy(s.begin(), s.end(), longItems.begin());
  AppendList(file, 1, 120, longItems);
  // Choice 3 with item size 0 and three (empty) items.
  AppendList(file, 3, 0, {});
  for (int k = 4; k <= 10; ++k) AppendList(file, 0, 102, {});
  MemoryFileSystem fs;
  fs.Put(kPath, file);
  {
    ShellRun run(fs);
    ASSERT_EQ(run.Start(), 0);
    EXPECT_EQ(run.main.ItemSize, 30);
    EXPECT_EQ(run.main.Count, 2);
    EXPECT_EQ(run.main.Title, console::PadRight("ITEM 0", 20));
    EXPECT_EQ(run.main.Path, "PATHX" + std::string(35, ' '));
    EXPECT_EQ(run.SubOf(2).ItemSize, 120);
    EXPECT_EQ(run.SubOf(2).Abbr, 'Q');
    EXPECT_EQ(run.SubOf(3).Count, 3);
    EXPECT_EQ(run.SubOf(3).Title, "");
    EXPECT_EQ(run.file.Shutdown("BOB", 60, run.main, run.subs), 0);
  }
  Bytes expected = file;
  windows::FormatNewsDelay(60, expected.data() + 17);
  EXPECT_EQ(fs.Bytes(kPath), expected);
}

TEST(MenuFileTest, EditOfAShortItemChangesOnlyItsStoredBytes) {
  Bytes file = Header();
  const windows::MenuEntry full = Main("FIRST", "P1");
  Bytes items(full.begin(), full.begin() + 10);
  items.insert(items.end(), full.begin(), full.begin() + 10);
  AppendList(file, 2, 10, items);
  for (int k = 2; k <= 10; ++k) AppendList(file, 0, 102, {});
  MemoryFileSystem fs;
  fs.Put(kPath, file);
  {
    ShellRun run(fs);
    ASSERT_EQ(run.Start(), 0);
    run.main.ShowPage(1);
    run.main.SetActive(true);
    run.desk.platform.PushKey('1');
    ASSERT_EQ(run.main.HandleKey(), console::key::kEnter);
    run.desk.platform.PushKey(console::key::kSpace);
    run.desk.platform.PushKey(console::key::kCtrlY);
    run.desk.platform.PushText("abcdefghijklmnop");
    for (int i = 0; i < 3; ++i) run.desk.platform.PushKey(console::key::kEnter);
    run.main.HandleKey();
    EXPECT_EQ(run.main.Title, console::PadRight("ABCDEFGHI", 20));  // what the 10-byte item holds
    run.file.Shutdown("BOB", 50, run.main, run.subs);
  }
  const Bytes& saved = fs.Bytes(kPath);
  ASSERT_EQ(saved.size(), file.size());
  EXPECT_EQ(saved[25 + 10], 80);
  EXPECT_EQ(std::string(saved.begin() + 36, saved.begin() + 45), "ABCDEFGHI");
  EXPECT_EQ(Bytes(saved.begin() + 25, saved.begin() + 35), Bytes(file.begin() + 25, file.begin() + 35));
}

TEST(MenuFileTest, NegativeCountIsAnEmptyListAndTheRestIsRead) {
  Bytes file = Header();
  AppendList(file, 10, 81, Items(TenMainEntries().Main));
  AppendList(file, -3, 102, {});
  AppendList(file, 1, 102, Items(std::vector<windows::SubMenuEntry>{Sub('A', "ALPHA")}));
  for (int k = 4; k <= 10; ++k) AppendList(file, 0, 102, {});
  MemoryFileSystem fs;
  fs.Put(kPath, file);
  ShellRun run(fs);
  ASSERT_EQ(run.Start(), 0);
  EXPECT_EQ(run.SubOf(2).Count, 0);
  EXPECT_EQ(run.SubOf(2).ItemSize, 102);
  EXPECT_EQ(run.SubOf(3).Count, 1);
  EXPECT_EQ(run.SubOf(3).Abbr, 'A');
}

TEST(MenuFileTest, CountBeyondTheFileKeepsTheCompleteEntriesOnly) {
  Bytes file = Header();
  const auto main = TenMainEntries().Main;
  Bytes items = Items(main);
  items.resize(81 * 4 + 30);  // four entries and a piece of the fifth
  AppendList(file, 10, 81, items);
  MemoryFileSystem fs;
  fs.Put(kPath, file);
  {
    ShellRun run(fs);
    ASSERT_EQ(run.Start(), 0);
    EXPECT_EQ(run.main.Count, 4);
    for (auto* sub : run.subs) {
      EXPECT_EQ(sub->Count, 0);
      EXPECT_EQ(sub->ItemSize, 102);
    }
  }
  // A later save writes the four entries and nine proper empty lists.
  const Bytes saved = SaveAfterLoad(fs, 70);
  EXPECT_EQ(saved.size(), 25u + 4 * 81 + 9 * 4);
  EXPECT_EQ(Bytes(saved.begin() + 21, saved.begin() + 25), (Bytes{4, 0, 81, 0}));
  EXPECT_EQ(Bytes(saved.begin() + 25, saved.begin() + 25 + 4 * 81), Bytes(items.begin(), items.begin() + 4 * 81));
  ShellRun again(fs);
  ASSERT_EQ(again.Start(), 0);
  EXPECT_EQ(again.main.Count, 4);
  EXPECT_EQ(again.file.NewsDelay(), 70);
}

TEST(MenuFileTest, FilesCutShortStartWithWhatCanBeRead) {
  const Bytes whole = Write(*std::make_unique<MemoryFileSystem>(), WithSubmenus());
  for (std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{21}, std::size_t{23}, std::size_t{500},
                           std::size_t{835}, std::size_t{900}, whole.size() - 1}) {
    SCOPED_TRACE(size);
    MemoryFileSystem fs;
    fs.Put(kPath, Bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
    ShellRun run(fs);
    ASSERT_EQ(run.Start(), 0);
    EXPECT_EQ(run.main.Count, size >= 25 ? std::min<int>(10, static_cast<int>((size - 25) / 81)) : 0);
    EXPECT_EQ(run.file.NewsDelay(), size >= 21 ? 50 : 0);
    run.main.ShowPage(1);
    for (auto* sub : run.subs) {
      sub->ShowPage(1);
      EXPECT_GE(sub->Count, 0);
    }
  }
}

TEST(MenuFileTest, RealFilesInAMenuDirectory) {
  testsupport::TempDir dir;
  const std::string path = windows::MenuFilePath(dir.Path());
  EXPECT_EQ(path, dir.Path() + "/MM.DAT");
  EXPECT_EQ(windows::MenuFilePath(dir.Path() + "/"), path);
  ASSERT_EQ(windows::WriteMenuFile(platform::FileSystem::Posix(), path, TenMainEntries(), /*syncs=*/false), 0);
  windowstest::HeadlessDesk desk;
  MenuFile file(platform::FileSystem::Posix(), /*syncs=*/false);
  ASSERT_EQ(file.Open(path), 0);
  windows::MainMenuWindow main(desk.console);
  file.LoadMainMenu(main);
  std::array<std::unique_ptr<windows::SubMenuWindow>, 9> owned;
  windows::SubMenuWindows subs{};
  for (std::size_t i = 0; i < 9; ++i) {
    owned[i] = std::make_unique<windows::SubMenuWindow>(desk.console);
    subs[i] = owned[i].get();
    file.LoadSubMenu(*subs[i]);
  }
  EXPECT_EQ(main.Count, 10);
  EXPECT_EQ(file.Shutdown("ALICE", 40, main, subs), 0);
  MenuFile reread(platform::FileSystem::Posix(), /*syncs=*/false);
  ASSERT_EQ(reread.Open(path), 0);
  EXPECT_EQ(reread.NewsDelay(), 40);
}

// A read that fails at start-up is not a short file: the shell starts with
// what it got, but a save never writes over the file, and says why.
TEST(MenuFileTest, ReadErrorAtStartUpNeverLeadsToASaveOverTheFile) {
  MemoryFileSystem fs;
  const Bytes before = Write(fs, WithSubmenus());
  ASSERT_GT(before.size(), 1024u + 100u);  // a second buffer load is needed
  ShellRun run(fs);
  ASSERT_EQ(run.file.Open(kPath), 0);
  run.file.LoadMainMenu(run.main);
  fs.readError = 100;  // the disk fails at the next buffer load
  for (auto* sub : run.subs) run.file.LoadSubMenu(*sub);
  fs.readError = 0;
  EXPECT_FALSE(run.file.ReadWhole());
  EXPECT_EQ(run.file.Shutdown("ALICE", 70, run.main, run.subs), 100);
  EXPECT_EQ(fs.Bytes(kPath), before);
  EXPECT_EQ(run.file.SaveFailureText(100), "Menu changes not saved: MM.DAT could not be read whole");
  // A file that is merely short was read whole: its save goes ahead.
  MemoryFileSystem shortFs;
  shortFs.Put(kPath, Bytes(before.begin(), before.begin() + 900));
  ShellRun shortRun(shortFs);
  ASSERT_EQ(shortRun.Start(), 0);
  EXPECT_TRUE(shortRun.file.ReadWhole());
  EXPECT_EQ(shortRun.file.Shutdown("ALICE", 70, shortRun.main, shortRun.subs), 0);
  EXPECT_EQ(shortRun.file.SaveFailureText(101), "Menu changes not saved: Disk write error");
}

// In place (no new file can be made beside it), the new bytes go in before
// the tail is cut: a full disk while the file grows leaves the old file,
// and a shorter new file loses only the old tail.
TEST(MenuFileTest, InPlaceSaveWritesBeforeItCutsAndPutsTheOldBytesBackOnFailure) {
  const Bytes whole = Write(*std::make_unique<MemoryFileSystem>(), WithSubmenus());
  const Bytes shorter(whole.begin(), whole.begin() + 835);  // the submenu lists missing: the save is longer
  Bytes longer = whole;
  longer.insert(longer.end(), 300, 0xAB);  // bytes after the last list: the save is shorter
  for (const Bytes& old : {shorter, longer}) {
    SCOPED_TRACE(old.size());
    MemoryFileSystem fs;
    fs.Put(kPath, old);
    fs.refuseCreateOf.insert(std::string(kPath) + ".new");
    {
      ShellRun run(fs);
      ASSERT_EQ(run.Start(), 0);
      fs.diskFree = 0;  // only the file's own bytes can be written
      const platform::DosCode result = run.file.Shutdown("ALICE", 70, run.main, run.subs);
      if (old.size() < 871) {
        EXPECT_EQ(result, 101);
        EXPECT_EQ(fs.Bytes(kPath), old);
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(fs.Bytes(kPath).size(), whole.size());
        EXPECT_EQ(fs.truncateCalls, 1);
        MenuFileContents saved = WithSubmenus();
        saved.NewsDelay = 70;
        EXPECT_EQ(fs.Bytes(kPath), Write(*std::make_unique<MemoryFileSystem>(), saved));
      }
    }
    ShellRun again(fs);
    ASSERT_EQ(again.Start(), 0);
    EXPECT_EQ(again.file.NewsDelay(), old.size() < 871 ? 50 : 70);
  }
}

// The fault loop of the menu save: for N = 1, 2, ... until a whole run
// (start-up and save) goes through untouched, fail the N-th file call with
// EIO and with ENOSPC, and kill the program at the N-th write. After each N
// the menu file is the old one or the new one, whole, and a failure is
// never reported as success; the next start reads it. A kill while the
// file is written in place can leave a mix (there is no second file to
// switch to), so the kills run on the normal path only.
TEST(MenuFileTest, FaultLoopLeavesTheOldOrTheNewFileWhole) {
  const Bytes whole = Write(*std::make_unique<MemoryFileSystem>(), WithSubmenus());
  Bytes longer = whole;
  longer.insert(longer.end(), 300, 0xAB);
  const Bytes shorter(whole.begin(), whole.begin() + 835);
  enum class Fault { kEio, kEnospc, kKill };
  int runs = 0;
  for (const Bytes& old : {whole, longer, shorter}) {
    for (const bool inPlace : {false, true}) {
      // The new file as a run without faults writes it.
      Bytes expected;
      {
        MemoryFileSystem clean;
        clean.Put(kPath, old);
        ShellRun run(clean);
        ASSERT_EQ(run.Start(), 0);
        ASSERT_EQ(run.file.Shutdown("BOB", 70, run.main, run.subs), 0);
        expected = clean.Bytes(kPath);
      }
      for (const Fault fault : {Fault::kEio, Fault::kEnospc, Fault::kKill}) {
        if (fault == Fault::kKill && inPlace) continue;
        bool completed = false;
        for (int n = 1; n <= 200 && !completed; ++n) {
          SCOPED_TRACE(testing::Message() << "old " << old.size() << " inPlace " << inPlace << " fault "
                                          << static_cast<int>(fault) << " n " << n);
          MemoryFileSystem mem;
          mem.Put(kPath, old);
          if (inPlace) mem.refuseCreateOf.insert(std::string(kPath) + ".new");
          windowstest::FaultFileSystem faults(mem);
          if (fault == Fault::kKill) {
            faults.KillAtWrite(n);
          } else {
            faults.FailCall(n, platform::DosCodeFromErrno(fault == Fault::kEio ? EIO : ENOSPC));
          }
          platform::DosCode result = 1;
          {
            ShellRun run(faults);
            if (run.Start() == 0) result = run.file.Shutdown("BOB", 70, run.main, run.subs);
          }
          ++runs;
          const Bytes now = mem.Bytes(kPath);
          if (!faults.Tripped()) {
            completed = true;
            EXPECT_EQ(result, 0);
            EXPECT_EQ(now, expected);
            continue;
          }
          EXPECT_TRUE(now == old || now == expected) << now.size();
          if (fault != Fault::kKill) {
            EXPECT_EQ(now == expected, result == 0);
          }
          ShellRun again(mem);
          EXPECT_EQ(again.Start(), 0);
          EXPECT_EQ(again.main.Count, 10);
        }
        EXPECT_TRUE(completed);
      }
    }
  }
  EXPECT_GT(runs, 50);
}

}  // namespace
