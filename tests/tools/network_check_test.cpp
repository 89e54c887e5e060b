// deskcheck's checks and repairs on a small network: the user list, two
// message stores and a station named by a menu file, damaged each way a
// killed or failed change leaves them, and in the shapes of the fuzz corpus.
#include "stores/station_file.h"
#include "tools/network_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "keyfiles/checker.h"
#include "keyfiles/data_file.h"
#include "keyfiles/file_rebuild.h"
#include "keyfiles/index_file.h"
#include "stores/message_record.h"
#include "stores/message_store.h"
#include "stores/message_store_files.h"
#include "stores/user_record.h"
#include "stores/news_record.h"
#include "platform/bytes.h"
#include "platform/program_end.h"
#include "platform/stamp_file.h"
#include "sharing/change_stamp.h"
#include "sharing/rollback_journal.h"
#include "stores/scramble.h"
#include "terminal/headless_platform.h"
#include "tests/support/accounts.h"
#include "tests/support/keyfiles_fault_file_system.h"
#include "tests/support/msgnews_fixture.h"
#include "tests/tools/tools_fixture.h"
#include "tools/user_list_editor.h"
#include "tools/user_list.h"
#include "messaging/message_window.h"
#include "console/console.h"
#include "tools/menu_maker.h"
#include "tools/message_store_setup.h"
#include "tools/news_file_maker.h"

namespace tools_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Save(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Describe(const tools::FileReport& report) {
  std::string text;
  for (const auto& line : tools::ReportLines(report)) text += line + "\n";
  return text;
}

class NetworkCheckTest : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    tools::SetLockWaitMs(0);
    MakeUsers({"ALICE", "BOB"});
    std::string problem;
    ASSERT_EQ(tools::EnsureMessageStore("A", /*syncs=*/false, &problem), tools::StoreSetup::kCreated) << problem;
    ASSERT_EQ(tools::EnsureMessageStore("B", /*syncs=*/false, &problem), tools::StoreSetup::kCreated) << problem;
    std::filesystem::create_directories("news");
    tools::MakeNewsFile("news/LOBBY.DAT", /*syncs=*/false);
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(stores::PostResult::kPosted ==
                  stores::PostNewsItem(platform::FileSystem::Posix(), sharing::SyncPolicy{}, "news/LOBBY.DAT",
                                       tools::BuildNewsItem('3', "ALICE", "ITEM " + std::to_string(i))));
    std::filesystem::create_directories("menus/A");
    tools::MenuPlan plan;
    plan.userName = "ALICE";
    plan.stations = {{"Lobby", "news/LOBBY.DAT"}, {"Gone", "news/GONE.DAT"}};
    ASSERT_EQ(windows::WriteMenuFile(platform::FileSystem::Posix(), "menus/A/MM.DAT", tools::BuildMenuContents(plan), /*syncs=*/false), 0);
  }
  void TearDown() override {
    tools::SetLockWaitMs(tools::kLockWaitMs);
    InTempDir::TearDown();
  }

  static void MakeUsers(const std::vector<std::string>& names) {
    keyfiles::DataFile users;
    keyfiles::IndexFile index;
    keyfiles::MakeFile(users, stores::kUserDataName, stores::user_record::kSize);
    keyfiles::MakeIndex(index, stores::kUserIndexName, stores::user_record::kKeyLength, 0);
    char letter = 'A';
    for (const auto& name : names) {
      std::string stored = name;
      stored.resize(16, ' ');
      const auto record = stores::BuildUserRecord(letter, stored, std::string(1, letter));
      keyfiles::DataRef ref = 0;
      keyfiles::AddRec(users, ref, record.data());
      keyfiles::AddKey(index, ref, stored);
      ++letter;
    }
    keyfiles::CloseIndex(index);
    keyfiles::CloseFile(users);
  }

  // A delivery as the desk makes it: record, key, both files closed.
  static keyfiles::DataRef Deliver(const std::string& dir, int n) {
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    EXPECT_TRUE(stores::OpenStore(dir, data, index));
    char time[16];
    std::snprintf(time, sizeof time, "14:%02d:%02d", n / 60 % 60, n % 60);
    const std::string line = "MESSAGE NUMBER " + std::to_string(n);
    const auto record = stores::BuildMessageRecord("91.02.27 Wed", time, "ALICE", "BOB",
                                                      {line, "SECOND LINE", "", ""});
    keyfiles::DataRef ref = 0;
    keyfiles::AddRec(data, ref, record.data());
    std::string key = stores::MessageKey("91.02.27 Wed", time);
    keyfiles::AddKey(index, ref, key);
    stores::CloseStore(data, index);
    return ref;
  }

  // The owner's delete of record `ref`.
  static void Delete(const std::string& dir, keyfiles::DataRef ref,
                     platform::FileSystem& files = platform::FileSystem::Posix()) {
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    ASSERT_EQ(stores::OpenStoreFiles(files, dir, data, index), stores::StoreOpened::kBoth);
    stores::MessageRecord record{};
    keyfiles::GetRec(data, ref, record.data());
    const auto entry = stores::ReadMessageRecord(record, ref);
    stores::DeleteMessage(data, index, ref, entry.Date, entry.Time);
    stores::CloseStore(data, index);
  }

  // What the desk's own listing shows, newest first.
  static std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> shown;
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    if (!stores::OpenStore(dir, data, index)) return {"<store does not open>"};
    stores::ListMessages(data, index, [&](const stores::MessageEntry& e) {
      shown.push_back(std::to_string(e.RecNo) + " " + e.Date + " " + e.Time + " " + e.Sender + " " + e.Text);
    });
    stores::CloseStore(data, index);
    return shown;
  }

  static bool StoreSound(const std::string& dir, std::string* problem) {
    return keyfiles::CheckDataAndIndex(dir + "/Message.dat", 224, dir + "/Message.nx1", 16, true, problem);
  }

  // Store B: six messages, records 2 and 4 deleted (the free chain 4, 2).
  static void FillStoreB() {
    for (int i = 1; i <= 6; ++i) Deliver("B", i);
    Delete("B", 2);
    Delete("B", 4);
  }
};

TEST_F(NetworkCheckTest, RepairsEachDamageOfAStoreKeepingEveryMessage) {
  struct Case {
    const char* name;
    // Damages store B; returns what the listing must show after the repair.
    std::function<std::vector<std::string>()> damage;
    const char* finding;  // the start of the summary after "damaged: "
  };
  const auto keepHeader = [](const std::function<void()>& change) {
    const Bytes before = Load("B/Message.dat");
    change();
    Bytes after = Load("B/Message.dat");
    std::copy_n(before.begin(), 224, after.begin());
    Save("B/Message.dat", after);
  };
  const auto keepFile = [](const std::string& path, const std::function<void()>& change) {
    const Bytes before = Load(path);
    change();
    Save(path, before);
  };
  const Case cases[] = {
      {"a delivery reused a free record, the header was not rewritten",
       [&] {
         keepHeader([] { EXPECT_EQ(Deliver("B", 7), 4); });
         return Listing("B");
       },
       "data file: free chain"},
      {"a delivery wrote its record but not its key",
       [&] {
         std::vector<std::string> whole;
         keepFile("B/Message.nx1", [&] {
           Deliver("B", 7);
           whole = Listing("B");
         });
         return whole;
       },
       "a record in use has no key: 4"},
      {"a delete removed the key but not the record",
       [&] {
         const auto before = Listing("B");
         keepFile("B/Message.dat", [] { Delete("B", 5); });
         return before;
       },
       "a record in use has no key: 5"},
      {"a delete freed the record, the header was not rewritten",
       [&] {
         keepHeader([] { Delete("B", 5); });
         return Listing("B");
       },
       "a record is neither free nor in use (status not 0): 5"},
      {"a key points at a free record",
       [&] {
         std::vector<std::string> after;
         keepFile("B/Message.nx1", [&] {
           Delete("B", 5);
           after = Listing("B");
         });
         return after;
       },
       "a key points at a free record: 5"},
      {"a record with two keys",
       [&] {
         const auto before = Listing("B");
         keyfiles::IndexFile index;
         keyfiles::OpenIndex(index, "B/Message.nx1", 16, 1);
         std::string key = "91.02.2815:00:00";
         keyfiles::AddKey(index, 3, key);
         keyfiles::CloseIndex(index);
         return before;
       },
       "a record has more than one key: 3"},
      {"a partial record at the end",
       [&] {
         const auto before = Listing("B");
         Bytes dat = Load("B/Message.dat");
         dat.resize(dat.size() + 100, 0x41);
         Save("B/Message.dat", dat);
         return before;
       },
       "data file: file size is not a whole number of records"},
      {"a truncated index",
       [&] {
         const auto before = Listing("B");
         Bytes nx1 = Load("B/Message.nx1");
         nx1.resize(700);
         Save("B/Message.nx1", nx1);
         return before;
       },
       "index: file size is not a whole number of records"},
      {"a garbage header in the data file",
       [&] {
         const auto before = Listing("B");
         Bytes dat = Load("B/Message.dat");
         std::fill_n(dat.begin(), 14, 0xAB);
         Save("B/Message.dat", dat);
         return before;
       },
       "data file: RecSize differs"},
      {"a garbage header in the index",
       [&] {
         const auto before = Listing("B");
         Bytes nx1 = Load("B/Message.nx1");
         std::fill_n(nx1.begin(), 12, 0xCD);
         Save("B/Message.nx1", nx1);
         return before;
       },
       "index: "},
      {"the index is gone",
       [&] {
         const auto before = Listing("B");
         std::filesystem::remove("B/Message.nx1");
         return before;
       },
       "the index file is missing"},
      {"448 zero bytes at the end (two records never written)",
       [&] {
         const auto before = Listing("B");
         Bytes dat = Load("B/Message.dat");
         dat.resize(dat.size() + 448, 0);
         Save("B/Message.dat", dat);
         return before;
       },
       "2 records in use have no key: 7, 8"},
      {"the status bytes of a keyed message damaged",
       [&] {
         const auto before = Listing("B");
         Bytes dat = Load("B/Message.dat");
         std::fill_n(dat.begin() + 3 * 224, 4, 0x5A);
         Save("B/Message.dat", dat);
         return before;
       },
       "a record is neither free nor in use (status not 0): 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("B");
    std::string problem;
    ASSERT_EQ(tools::EnsureMessageStore("B", /*syncs=*/false, &problem), tools::StoreSetup::kCreated) << problem;
    FillStoreB();
    const std::vector<std::string> expected = c.damage();

    const Bytes datBefore = Load("B/Message.dat");
    const tools::FileReport checked = tools::CheckMessageStore("B", "B", false, /*syncs=*/false);
    EXPECT_EQ(checked.state, tools::FileState::kDamaged);
    EXPECT_EQ(checked.summary.rfind(std::string("damaged: ") + c.finding, 0), 0u) << checked.summary;
    EXPECT_EQ(Load("B/Message.dat"), datBefore) << "a check without --repair changed the file";

    const tools::FileReport repaired = tools::CheckMessageStore("B", "B", true, /*syncs=*/false);
    EXPECT_EQ(repaired.state, tools::FileState::kRepaired) << Describe(repaired);
    EXPECT_TRUE(StoreSound("B", &problem)) << problem;
    EXPECT_EQ(Listing("B"), expected);
    EXPECT_EQ(tools::CheckMessageStore("B", "B", false, /*syncs=*/false).state, tools::FileState::kClean);
    // The store takes the next delivery.
    Deliver("B", 30);
    EXPECT_EQ(Listing("B").size(), expected.size() + 1);
    EXPECT_TRUE(StoreSound("B", &problem)) << problem;
  }
}

TEST_F(NetworkCheckTest, WholeNetworkExitCodesAndStamps) {
  FillStoreB();
  tools::NetworkReport report = tools::CheckNetwork(".", false, /*syncs=*/false);
  ASSERT_EQ(report.files.size(), 5u);  // user list, two stores, two stations
  EXPECT_EQ(report.files[0].name, "User.dat, User.nx1");
  EXPECT_EQ(report.files[0].summary, "ok, 2 users");
  EXPECT_EQ(report.files[2].name, "B/Message.dat, Message.nx1 (BOB)");
  EXPECT_EQ(report.files[2].summary, "ok, 4 messages");
  EXPECT_EQ(report.files[3].name, "news/LOBBY.DAT");
  EXPECT_EQ(report.files[3].summary, "ok, 4 news items");
  EXPECT_EQ(report.files[4].state, tools::FileState::kMissing);  // named by the menu, not made: no damage
  EXPECT_EQ(report.ExitCode(), 0);

  // Damage in the user list's index, store B and the station.
  Bytes nx1 = Load("User.nx1");
  nx1.resize(nx1.size() - 1);
  Save("User.nx1", nx1);
  Bytes dat = Load("B/Message.dat");
  platform::StoreI32(dat.data(), 3);  // the free chain starts at a message
  Save("B/Message.dat", dat);
  Bytes station = Load("news/LOBBY.DAT");
  platform::StoreI32(station.data() + 4, 2);  // FreeCount 2 with an empty chain
  Save("news/LOBBY.DAT", station);

  report = tools::CheckNetwork(".", false, /*syncs=*/false);
  EXPECT_EQ(report.ExitCode(), 2);
  EXPECT_EQ(report.files[0].state, tools::FileState::kDamaged);
  EXPECT_EQ(report.files[2].state, tools::FileState::kDamaged);
  EXPECT_EQ(report.files[3].state, tools::FileState::kDamaged);

  ASSERT_EQ(platform::CreateStampFile(sharing::StampFileName("B/Message.dat")), 0);
  platform::StampIdentity stampBefore;
  ASSERT_EQ(platform::ReadStampFile(sharing::StampFileName("B/Message.dat"), &stampBefore), 0);
  report = tools::CheckNetwork(".", true, /*syncs=*/false);
  EXPECT_EQ(report.ExitCode(), 1);
  EXPECT_EQ(report.files[0].state, tools::FileState::kRepaired) << Describe(report.files[0]);
  EXPECT_EQ(report.files[2].state, tools::FileState::kRepaired) << Describe(report.files[2]);
  EXPECT_EQ(report.files[3].state, tools::FileState::kRepaired) << Describe(report.files[3]);
  platform::StampIdentity stampAfter;
  ASSERT_EQ(platform::ReadStampFile(sharing::StampFileName("B/Message.dat"), &stampAfter), 0);
  EXPECT_NE(sharing::StampValue(stampAfter), sharing::StampValue(stampBefore))
      << "the desks would not reload the repaired store";
  EXPECT_EQ(Listing("B").size(), 4u);
  std::string problem;
  EXPECT_TRUE(keyfiles::CheckDataAndIndex("User.dat", 171, "User.nx1", 16, false, &problem)) << problem;
  EXPECT_TRUE(keyfiles::CheckDataFile("news/LOBBY.DAT", 64, &problem)) << problem;
  EXPECT_EQ(IndexEntries("User.nx1", 16, false).size(), 2u);
  keyfiles::StoredRecords items;
  ASSERT_TRUE(keyfiles::ReadStoredRecords("news/LOBBY.DAT", 64, &items, &problem));
  int shown = 0;
  for (int r = 1; r < items.Count; ++r) shown += items.Status(r) == 0 ? 1 : 0;
  EXPECT_EQ(shown, 4);
  EXPECT_EQ(tools::CheckNetwork(".", false, /*syncs=*/false).ExitCode(), 0);
}

TEST_F(NetworkCheckTest, StationReusedRecordWithOldHeader) {
  // A broadcast into a freed record, killed before the header was written.
  keyfiles::DataFile station;
  keyfiles::OpenFile(station, "news/LOBBY.DAT", 64);
  keyfiles::DeleteRec(station, 2);
  keyfiles::CloseFile(station);
  const Bytes before = Load("news/LOBBY.DAT");
  const Bytes header(before.begin(), before.begin() + 64);
  ASSERT_TRUE(stores::PostResult::kPosted == stores::PostNewsItem(platform::FileSystem::Posix(), sharing::SyncPolicy{},
                                                                  "news/LOBBY.DAT",
                                                                  tools::BuildNewsItem('3', "BOB", "REUSED")));
  Bytes file = Load("news/LOBBY.DAT");
  std::copy(header.begin(), header.end(), file.begin());
  Save("news/LOBBY.DAT", file);
  tools::FileReport report = tools::CheckStationFile("news/LOBBY.DAT", "news/LOBBY.DAT", true, /*syncs=*/false);
  EXPECT_EQ(report.state, tools::FileState::kRepaired) << report.summary;
  keyfiles::StoredRecords items;
  std::string problem;
  ASSERT_TRUE(keyfiles::ReadStoredRecords("news/LOBBY.DAT", 64, &items, &problem));
  std::vector<std::string> texts;
  for (int r = 1; r < items.Count; ++r)
    if (items.Status(r) == 0) {
      stores::NewsRecord record{};
      std::copy_n(items.Record(r), 64, record.begin());
      texts.push_back(console::TrimRight(stores::ReadNewsRecord(record).NewsText));
    }
  EXPECT_EQ(texts, (std::vector<std::string>{"REUSED", "ITEM 1", "ITEM 2", "ITEM 3"}));
  // The next broadcast goes in whole.
  EXPECT_TRUE(stores::PostResult::kPosted == stores::PostNewsItem(platform::FileSystem::Posix(), sharing::SyncPolicy{},
                                                                  "news/LOBBY.DAT",
                                                                  tools::BuildNewsItem('3', "BOB", "NEXT")));
  EXPECT_TRUE(keyfiles::CheckDataFile("news/LOBBY.DAT", 64, &problem)) << problem;
}

TEST_F(NetworkCheckTest, RepeatedUserNameIsNoDamage) {
  MakeUsers({"ALICE", "ALICE", "CAROL"});  // userprep keeps the second ALICE without a key
  const tools::FileReport report = tools::CheckUserList(".", true, /*syncs=*/false);
  EXPECT_EQ(report.state, tools::FileState::kClean) << report.summary;
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_EQ(report.notes[0], "1 user with a repeated name and no key, as userprep keeps them: 2");
  // Rebuilt after damage, the repeated name again stays without a key.
  Bytes nx1 = Load("User.nx1");
  nx1.resize(10);
  Save("User.nx1", nx1);
  const tools::FileReport repaired = tools::CheckUserList(".", true, /*syncs=*/false);
  EXPECT_EQ(repaired.state, tools::FileState::kRepaired) << repaired.summary;
  EXPECT_EQ(IndexEntries("User.nx1", 16, false).size(), 2u);
}

TEST_F(NetworkCheckTest, LockedStoreAndJournalAreNotTouched) {
  FillStoreB();
  Bytes dat = Load("B/Message.dat");
  platform::StoreI32(dat.data(), 3);
  Save("B/Message.dat", dat);
  {
    msgnews::LockHolder other("B/Message.dat");
    ASSERT_TRUE(other.Holding());
    const tools::FileReport report = tools::CheckMessageStore("B", "B", true, /*syncs=*/false);
    EXPECT_EQ(report.state, tools::FileState::kNotChecked);
    EXPECT_EQ(report.summary, "not checked: locked by another workstation (try again later)");
    EXPECT_EQ(Load("B/Message.dat"), dat);
    EXPECT_EQ(other.Free(), 0);
  }
  // A complete journal: a change cut short. A check leaves it (and the
  // files) to the next desk or to a repair.
  sharing::Journal journal;
  journal.files.push_back({"Message.dat", dat.size()});
  const auto image = sharing::EncodeJournal(journal);
  Save("B/Message.JNL", Bytes(image.begin(), image.end()));
  const tools::FileReport report = tools::CheckMessageStore("B", "B", false, /*syncs=*/false);
  EXPECT_EQ(report.state, tools::FileState::kNotChecked);
  EXPECT_NE(report.summary.find("a change is in flight"), std::string::npos) << report.summary;
  EXPECT_EQ(Load("B/Message.dat"), dat);
  tools::NetworkReport network;
  network.files.push_back(report);
  EXPECT_EQ(network.ExitCode(), tools::kExitNotChecked);
  // An incomplete journal rolls nothing back: no change is in flight, and
  // a repair removes it itself and repairs the store.
  Save("B/Message.JNL", Bytes{1, 2, 3});
  const tools::FileReport repaired = tools::CheckMessageStore("B", "B", true, /*syncs=*/false);
  EXPECT_EQ(repaired.state, tools::FileState::kRepaired) << repaired.summary;
  EXPECT_FALSE(msgnews::Exists("B/Message.JNL"));
}

// A delivery or a delete that fails at its N-th read, write or close (an
// I/O error, or a full disk that takes nothing), for every N until it
// completes: the repair leaves a sound store that lists every message
// written before, the interrupted one whole or not at all, and takes the
// next delivery.
TEST_F(NetworkCheckTest, RepairsAfterEveryFailedCallOfADeliveryOrDelete) {
  terminal::HeadlessPlatform headless;
  console::Console console(headless);
  windows::ListWindow window(console, 1, 1, 1, 1, 1, false);
  const stores::StoredLines lines{stores::PrepareLine("INTERRUPTED"), stores::PrepareLine(""),
                                     stores::PrepareLine(""), stores::PrepareLine("")};
  struct Op {
    const char* name;
    std::function<void()> run;
  };
  const Op ops[] = {
      {"delivery",
       [&] {
         // The delivery's own sequence: lock, open, record, key, close,
         // stamp, release; a fatal report gives the lock back with the
         // change, as the end of the program would.
         const auto store = stores::OpenStoreDirectory(".", "B");
         ASSERT_NE(store, nullptr);
         stores::DeliverToStore(Files(), Sync(), *store, stores::Recipient{"BOB", "B"}, "ALICE", lines, "91.02.28 Thu",
                                "09:00:00");
       }},
      {"delete", [this] { Delete("B", 5, Files()); }},
  };
  // The listing line of the delivery made whole (without its record number).
  FillStoreB();
  ops[0].run();
  const std::string whole = Listing("B").front().substr(Listing("B").front().find(' '));
  ASSERT_NE(whole.find("91.02.28 Thu 09:00:00 ALICE INTERRUPTED"), std::string::npos) << whole;
  using Call = keyfiles_test::FaultFileSystem::Call;
  const std::pair<Call, const char*> calls[] = {{Call::kWrite, "write"}, {Call::kRead, "read"}, {Call::kClose, "close"}};
  int interrupted = 0;
  int repaired = 0;
  for (const Op& op : ops) {
    for (const auto& [call, callName] : calls) {
      for (const platform::DosCode code : {platform::dos::kDiskWriteError, platform::DosCode{0}}) {
        for (int n = 1; n < 100; ++n) {
          SCOPED_TRACE(std::string(op.name) + " " + callName + " " + std::to_string(n) + " code " + std::to_string(code));
          std::filesystem::remove_all("B");
          std::string problem;
          ASSERT_EQ(tools::EnsureMessageStore("B", /*syncs=*/false, &problem), tools::StoreSetup::kCreated) << problem;
          FillStoreB();
          const std::vector<std::string> before = Listing("B");
          keyfiles_test::FaultFileSystem faulty(platform::FileSystem::Posix());
          UseFileSystem(faulty);
          faulty.Arm(call, n, code);
          try {
            op.run();
          } catch (const platform::ProgramEnd&) {
          }
          UseFileSystem(platform::FileSystem::Posix());
          keyfiles::KeyFilesInit();  // as the next program starts
          const auto& counts = faulty.Count();
          const int reached = call == Call::kWrite ? counts.writes : call == Call::kRead ? counts.reads : counts.closes;
          if (reached < n) break;  // the operation completed before the N-th call
          ++interrupted;

          const tools::FileReport report = tools::CheckMessageStore("B", "B", true, /*syncs=*/false);
          ASSERT_TRUE(report.state == tools::FileState::kClean || report.state == tools::FileState::kRepaired)
              << Describe(report);
          repaired += report.state == tools::FileState::kRepaired ? 1 : 0;
          ASSERT_TRUE(StoreSound("B", &problem)) << problem;
          const std::vector<std::string> after = Listing("B");
          if (std::string(op.name) == "delivery") {
            // Every earlier message, and the new one whole or not at all.
            for (const auto& line : before)
              EXPECT_NE(std::find(after.begin(), after.end(), line), after.end()) << line;
            ASSERT_LE(after.size(), before.size() + 1);
            if (after.size() == before.size() + 1) {
              EXPECT_EQ(after.front().substr(after.front().find(' ')), whole);
            }
          } else {
            // The message deleted is gone or still there; every other stays.
            std::vector<std::string> others = before;
            others.erase(std::remove_if(others.begin(), others.end(),
                                        [](const std::string& line) { return line.rfind("5 ", 0) == 0; }),
                         others.end());
            EXPECT_TRUE(after == before || after == others) << testing::PrintToString(after) << testing::PrintToString(before);
          }
          Deliver("B", 40);
          EXPECT_EQ(Listing("B").size(), after.size() + 1);
        }
      }
    }
  }
  EXPECT_GT(interrupted, 20);
  EXPECT_GT(repaired, 5);
}

// A repair replaces files: never one that a symbolic link or a menu leads
// to outside the network.
TEST_F(NetworkCheckTest, RepairsNothingOutsideTheNetwork) {
  testsupport::TempDir outside;
  const Bytes precious(300, 0x55);
  Save(outside.File("precious"), precious);
  std::filesystem::remove("B/Message.dat");
  std::filesystem::create_symlink(outside.File("precious"), "B/Message.dat");
  tools::FileReport report = tools::CheckMessageStore("B", "B", true, /*syncs=*/false);
  EXPECT_EQ(report.state, tools::FileState::kDamaged);
  // Refused as a link to repair, or not opened through a link at all.
  const std::string text = Describe(report);
  EXPECT_TRUE(text.find("not repaired: a file of it is a symbolic link") != std::string::npos ||
              text.find("the data file is a symbolic link, which is never followed") != std::string::npos)
      << text;
  EXPECT_EQ(Load(outside.File("precious")), precious);

  Save(outside.File("NEWS.DAT"), precious);
  tools::MenuPlan plan;
  plan.userName = "ALICE";
  const std::string far = outside.SiblingPath() + "/NEWS.DAT";  // a station path has at most 40 characters
  plan.stations = {{"Far", far}};
  ASSERT_LE(far.size(), 40u);
  ASSERT_EQ(windows::WriteMenuFile(platform::FileSystem::Posix(), "menus/A/MM.DAT", tools::BuildMenuContents(plan), /*syncs=*/false), 0);
  const tools::NetworkReport network = tools::CheckNetwork(".", true, /*syncs=*/false);
  ASSERT_EQ(network.files.size(), 4u);
  // A station outside is told as such and not even opened: no lock file
  // is made beside it.
  EXPECT_EQ(network.files[3].state, tools::FileState::kOutside);
  EXPECT_EQ(network.files[3].summary, "not opened: a menu names it outside the user directory");
  EXPECT_TRUE(network.files[3].notes.empty());
  EXPECT_EQ(Load(outside.File("NEWS.DAT")), precious);
  EXPECT_FALSE(std::filesystem::exists(outside.File("NEWS.lck")));
  EXPECT_EQ(network.ExitCode(), 2);
}

// The shapes of the fuzz corpus of the keyed-file engine, and mutations of
// them, as a message store: a repair never crashes, never loses a record in
// use that it can read, and leaves a store that passes the checker and
// lists every message.
TEST_F(NetworkCheckTest, FuzzCorpusShapesAsStores) {
  const std::string corpus = std::string(DESKHALL_SOURCE_DIR) + "/tests/fuzz/corpus/keyfiles_fuzz";
  std::vector<Bytes> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) seeds.push_back(Load(entry.path().string()));
  ASSERT_FALSE(seeds.empty());
  // A store of 9 messages, 3 deleted, supplies a sound start; each input
  // then overwrites parts of both files.
  FillStoreB();
  Deliver("B", 7);
  Deliver("B", 8);
  Deliver("B", 9);
  Delete("B", 7);
  const Bytes soundDat = Load("B/Message.dat");
  const Bytes soundNx1 = Load("B/Message.nx1");
  std::uint32_t random = 12345;
  const auto next = [&random] {
    random = random * 1103515245u + 12345u;
    return random >> 8;
  };
  int runs = 0;
  int repaired = 0;
  for (const Bytes& seed : seeds) {
    for (int variant = 0; variant < 60; ++variant, ++runs) {
      Bytes dat = soundDat;
      Bytes nx1 = soundNx1;
      // The seed's bytes over the index's header and first page, or over
      // the data file's header and free links; then a few random bytes, and
      // a cut of either file.
      Bytes& target = variant % 2 == 0 ? nx1 : dat;
      const std::size_t at = (variant / 2 % 3) * 224;
      for (std::size_t i = 0; i < seed.size() && at + i < target.size(); ++i) target[at + i] = seed[i];
      for (int flips = static_cast<int>(next() % 6); flips > 0; --flips) {
        Bytes& file = next() % 2 == 0 ? dat : nx1;
        if (!file.empty()) file[next() % file.size()] = static_cast<std::uint8_t>(next());
      }
      if (variant % 7 == 3) dat.resize(next() % (dat.size() + 1));
      if (variant % 5 == 1) nx1.resize(next() % (nx1.size() + 1));
      Save("B/Message.dat", dat);
      Save("B/Message.nx1", nx1);
      SCOPED_TRACE("seed of " + std::to_string(seed.size()) + " bytes, variant " + std::to_string(variant));

      // The records in use that can be read: whole records of status 0,
      // but for one that the free chain reaches from the header and that a
      // sound index gives no key (a deleted message whose link the damage
      // turned to 0: it stays deleted), and the zero-filled records at the
      // end after the last keyed one; and the records that a sound index
      // keys whose status is no link at all (kept, the status mended).
      std::set<int> keyed;
      std::vector<keyfiles::IndexEntryFound> entries;
      std::string indexProblem;
      const bool indexSound = keyfiles::ReadIndexEntries("B/Message.nx1", 16, true, &entries, &indexProblem);
      for (const auto& entry : entries) keyed.insert(entry.Ref);
      std::set<int> chained;
      if (dat.size() >= 224)
        for (std::int32_t ref = platform::LoadI32(dat.data());
             ref >= 1 && (static_cast<std::size_t>(ref) + 1) * 224 <= dat.size() && chained.insert(ref).second;
             ref = platform::LoadI32(dat.data() + static_cast<std::size_t>(ref) * 224)) {
        }
      const auto wholeRecords = static_cast<std::int32_t>(dat.size() / 224);
      const auto statusOf = [&dat](std::size_t r) { return platform::LoadI32(dat.data() + r * 224); };
      const auto mendable = [&](std::size_t r) {
        const std::int32_t status = statusOf(r);
        return indexSound && keyed.count(static_cast<int>(r)) != 0 && status != 0 && status != -1 &&
               !(status >= 1 && status < wholeRecords);
      };
      int lastKeyed = 0;
      for (std::size_t r = 1; (r + 1) * 224 <= dat.size(); ++r)
        if (indexSound && keyed.count(static_cast<int>(r)) != 0 && (statusOf(r) == 0 || mendable(r)))
          lastKeyed = static_cast<int>(r);
      int tailStart = wholeRecords;
      while (tailStart - 1 > lastKeyed &&
             std::all_of(dat.begin() + static_cast<long>(tailStart - 1) * 224,
                         dat.begin() + static_cast<long>(tailStart) * 224, [](std::uint8_t b) { return b == 0; }))
        --tailStart;
      std::vector<std::pair<int, Bytes>> readable;
      for (std::size_t r = 1; (r + 1) * 224 <= dat.size(); ++r) {
        const bool kept =
            mendable(r) ||
            (statusOf(r) == 0 && static_cast<int>(r) < tailStart &&
             !(indexSound && chained.count(static_cast<int>(r)) != 0 && keyed.count(static_cast<int>(r)) == 0));
        if (!kept) continue;
        Bytes bytes(dat.begin() + static_cast<long>(r * 224), dat.begin() + static_cast<long>((r + 1) * 224));
        platform::StoreI32(bytes.data(), 0);
        readable.emplace_back(static_cast<int>(r), bytes);
      }
      tools::FileReport report;
      try {
        report = tools::CheckMessageStore("B", "B", true, /*syncs=*/false);
      } catch (const platform::ProgramEnd&) {
        ADD_FAILURE() << "the repair ended with the engine's error report";
        continue;
      }
      ASSERT_NE(report.state, tools::FileState::kDamaged) << Describe(report);
      repaired += report.state == tools::FileState::kRepaired ? 1 : 0;
      std::string problem;
      ASSERT_TRUE(StoreSound("B", &problem)) << problem;
      const Bytes after = Load("B/Message.dat");
      for (const auto& [r, bytes] : readable) {
        ASSERT_GE(after.size(), static_cast<std::size_t>(r + 1) * 224);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin() + r * 224)) << "record " << r;
      }
      std::vector<std::string> listed = Listing("B");
      ASSERT_EQ(listed.size(), readable.size());
    }
  }
  EXPECT_GT(runs, 100);
  EXPECT_GT(repaired, runs / 2) << "most inputs must be damage";
}

// Every key is checked against its record's date and time: one changed
// byte in either field is damage, and a repair gives the record the key its
// fields make.
TEST_F(NetworkCheckTest, AKeyThatDoesNotMatchItsRecordIsFoundAndRebuilt) {
  namespace r = stores::message_record;
  struct Case {
    const char* what;
    std::size_t offset;
    char byte;
    const char* shownDateTime;
  };
  const Case cases[] = {
      {"a digit of the time", r::kTime + 1 + 7, '9', "91.02.27 Wed 14:00:09"},
      {"a digit of the date", r::kDate + 1 + 7, '8', "91.02.28 Wed 14:00:02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("B");
    std::string problem;
    ASSERT_EQ(tools::EnsureMessageStore("B", /*syncs=*/false, &problem), tools::StoreSetup::kCreated) << problem;
    for (int n = 1; n <= 3; ++n) Deliver("B", n);
    Bytes dat = Load("B/Message.dat");
    dat[2 * 224 + c.offset] = static_cast<std::uint8_t>(c.byte);
    Save("B/Message.dat", dat);
    const tools::FileReport found = tools::CheckMessageStore("B", "B", false, /*syncs=*/false);
    EXPECT_EQ(found.state, tools::FileState::kDamaged) << Describe(found);
    EXPECT_NE(found.summary.find("a key does not match its record: 2"), std::string::npos) << found.summary;
    const tools::FileReport repaired = tools::CheckMessageStore("B", "B", true, /*syncs=*/false);
    EXPECT_EQ(repaired.state, tools::FileState::kRepaired) << Describe(repaired);
    ASSERT_TRUE(StoreSound("B", &problem)) << problem;
    const auto listed = Listing("B");
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [&](const std::string& line) { return line.find(c.shownDateTime) != std::string::npos; }),
              1);
    EXPECT_EQ(tools::CheckMessageStore("B", "B", false, /*syncs=*/false).state, tools::FileState::kClean);
  }
}

// A deleted message stays deleted whatever a repair finds: a free record
// whose link a changed byte turned to 0 looks like a record in use, but the
// free chain reaches it and the sound index has no key for it.
TEST_F(NetworkCheckTest, ARepairNeverBringsBackADeletedMessage) {
  for (const keyfiles::DataRef damaged : {6, 4}) {
    SCOPED_TRACE("the link of record " + std::to_string(damaged) + " turned to 0");
    std::filesystem::remove_all("B");
    std::string problem;
    ASSERT_EQ(tools::EnsureMessageStore("B", /*syncs=*/false, &problem), tools::StoreSetup::kCreated) << problem;
    for (int n = 1; n <= 8; ++n) Deliver("B", n);
    for (const keyfiles::DataRef gone : {2, 4, 6}) Delete("B", gone);  // the chain: 6 -> 4 -> 2 -> -1
    const auto kept = Listing("B");
    ASSERT_EQ(kept.size(), 5u);
    Bytes dat = Load("B/Message.dat");
    ASSERT_NE(platform::LoadI32(dat.data() + static_cast<std::size_t>(damaged) * 224), 0);
    dat[static_cast<std::size_t>(damaged) * 224] = 0;  // the low byte of a small record number
    ASSERT_EQ(platform::LoadI32(dat.data() + static_cast<std::size_t>(damaged) * 224), 0);
    Save("B/Message.dat", dat);
    const tools::FileReport repaired = tools::CheckMessageStore("B", "B", true, /*syncs=*/false);
    EXPECT_EQ(repaired.state, tools::FileState::kRepaired) << Describe(repaired);
    ASSERT_TRUE(StoreSound("B", &problem)) << problem;
    EXPECT_EQ(Listing("B"), kept);
  }
}

// The desk's delete of a message whose key the index lacks deletes nothing
// and says so, instead of dropping it from the window until the next load.
TEST_F(NetworkCheckTest, TheDesksDeleteOfAMessageWithoutItsKeyIsTold) {
  for (int n = 1; n <= 2; ++n) Deliver("B", n);
  Bytes dat = Load("B/Message.dat");
  dat[1 * 224 + stores::message_record::kTime + 1 + 7] = '7';
  Save("B/Message.dat", dat);
  const auto store = stores::OpenStoreDirectory(".", "B");
  ASSERT_NE(store, nullptr);
  stores::MessageRecord record{};
  std::copy_n(dat.begin() + 224, 224, record.begin());
  const stores::MessageEntry shown = stores::ReadMessageRecord(record, 1);
  EXPECT_EQ(stores::DeleteShownMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, *store, shown), stores::DeleteResult::kKeyMissing);
  EXPECT_EQ(Listing("B").size(), 2u);
}

// More than 32,767 messages: listed and counted whole.
TEST_F(NetworkCheckTest, AStoreOfMoreThan32767MessagesListsAndCounts) {
  constexpr int kMessages = 40000;
  {
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    ASSERT_TRUE(stores::OpenStore("B", data, index));
    for (int n = 1; n <= kMessages; ++n) {
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", n / 3600 % 24, n / 60 % 60, n % 60);
      const auto record = stores::BuildMessageRecord("91.02.27 Wed", time, "ALICE", "BOB", {"M", "", "", ""});
      keyfiles::DataRef ref = 0;
      keyfiles::AddRec(data, ref, record.data());
      std::string key = stores::MessageKey("91.02.27 Wed", time);
      keyfiles::AddKey(index, ref, key);
    }
    stores::CloseStore(data, index);
  }
  terminal::HeadlessPlatform platform;
  console::Console console(platform);
  messaging::MessageWindow window(console);
  window.UserDir = ".";
  window.MessageDir = "./B";
  ASSERT_EQ(window.ReloadMessages(), messaging::MessageWindow::ReloadResult::kLoaded);
  EXPECT_EQ(window.Count, kMessages);
  window.ShowPage(1);
  for (int i = 1; i < kMessages; ++i) window.CursorDown();
  EXPECT_EQ(window.CurIndex, kMessages);
  const tools::FileReport report = tools::CheckMessageStore("B", "B", false, /*syncs=*/false);
  EXPECT_EQ(report.summary, "ok, 40000 messages");
}

// userprep --add adds a user only together with a store that works.
TEST_F(NetworkCheckTest, AUserIsAddedOnlyWithAWorkingStore) {
  { std::ofstream blocker("C", std::ios::binary); blocker << "not a directory"; }
  const tools::EditOutcome outcome = tools::AddUser("CAROL", 'C', /*syncs=*/false);
  EXPECT_FALSE(outcome.done);
  EXPECT_NE(outcome.failure.find("not added"), std::string::npos) << outcome.failure;
  std::vector<stores::UserRecord> users;
  ASSERT_TRUE(tools::ReadUserList(".", &users));
  EXPECT_EQ(users.size(), 2u);
  std::filesystem::remove("C");
  const tools::EditOutcome added = tools::AddUser("CAROL", 'C', /*syncs=*/false);
  EXPECT_TRUE(added.done) << added.failure;
  EXPECT_TRUE(keyfiles::FileOpens("C/Message.dat") && keyfiles::FileOpens("C/Message.nx1"));
}


std::string OwnerText(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + std::to_string(st.st_mode & 07777);
}

// Store B as a member of a shared network finds it: the files another
// member's (`owner`), in the network's group, with the bits given; the
// directories the member's, so that only the files stand in the way.
struct MemberView {
  testsupport::Account member;
  uid_t owner = 0;
};

// A repair keeps each file's owner, group and bits; an account that could
// not give them back is refused before it writes anything, and one that
// may not write a file finds it "not checked" with who can check it.
TEST_F(NetworkCheckTest, ARepairKeepsOwnersAndWritesNothingItMayNotGiveBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the files are given to temporary accounts";
  const std::string why = testsupport::AccountsUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  FillStoreB();
  const std::vector<std::string> before = Listing("B");
  const auto uids = testsupport::FreeUserIds(2);
  const auto gids = testsupport::FreeGroupIds(2);
  const auto damage = [] {
    Bytes nx1 = Load("B/Message.nx1");
    nx1.resize(700);
    Save("B/Message.nx1", nx1);
  };

  // Root rebuilds both files as they were: owner, group and bits.
  damage();
  ASSERT_EQ(::chown("B/Message.dat", uids[0], gids[0]), 0);
  ASSERT_EQ(::chmod("B/Message.dat", 0640), 0);
  ASSERT_EQ(::chown("B/Message.nx1", uids[0], gids[1]), 0);
  ASSERT_EQ(::chmod("B/Message.nx1", 0600), 0);
  const std::string datOwner = OwnerText("B/Message.dat"), nx1Owner = OwnerText("B/Message.nx1");
  const tools::FileReport repaired = tools::CheckMessageStore("B", "B", true, /*syncs=*/false);
  ASSERT_EQ(repaired.state, tools::FileState::kRepaired) << Describe(repaired);
  EXPECT_EQ(OwnerText("B/Message.dat"), datOwner);
  EXPECT_EQ(OwnerText("B/Message.nx1"), nx1Owner);
  EXPECT_EQ(Listing("B"), before);

  // The members: the directories theirs, the files another member's.
  const testsupport::Account member{uids[1], gids[1], {gids[0]}};
  testsupport::ChownTree(dir_.Path(), member.uid, member.gid);
  const auto giveStore = [&](mode_t mode) {
    for (const char* name : {"B/Message.dat", "B/Message.nx1"}) {
      ASSERT_EQ(::chown(name, uids[0], gids[0]), 0);
      ASSERT_EQ(::chmod(name, mode), 0);
    }
  };
  struct Case {
    const char* name;
    mode_t mode;
    tools::FileState state;
    const char* said;
  };
  const Case cases[] = {
      {"damaged, writable by the group", 0660, tools::FileState::kDamaged,
       "run deskcheck --repair as that account or root"},
      {"damaged, made read-only by its owner", 0440, tools::FileState::kNotChecked,
       "for writing here: Permission denied; its owner "},
      {"damaged, unreadable", 0600, tools::FileState::kNotChecked, "Permission denied; its owner "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    damage();
    giveStore(c.mode);
    const Bytes dat = Load("B/Message.dat"), nx1 = Load("B/Message.nx1");
    const std::string owners = OwnerText("B/Message.dat") + OwnerText("B/Message.nx1");
    EXPECT_TRUE(testsupport::RunAs(member, 022, [&] {
      const tools::FileReport report = tools::CheckMessageStore("B", "B", true, /*syncs=*/false);
      EXPECT_EQ(report.state, c.state) << Describe(report);
      EXPECT_NE(Describe(report).find(c.said), std::string::npos) << Describe(report);
      EXPECT_EQ(Describe(report).find("still damaged"), std::string::npos) << Describe(report);
    }));
    EXPECT_EQ(Load("B/Message.dat"), dat);
    EXPECT_EQ(Load("B/Message.nx1"), nx1);
    EXPECT_EQ(OwnerText("B/Message.dat") + OwnerText("B/Message.nx1"), owners);
    EXPECT_FALSE(std::filesystem::exists("B/Message.RPD") || std::filesystem::exists("B/Message.RPX"));
  }
}

// A read that fails in the file system during a check is "not checked",
// never damage: for every read of the check of a sound store in turn.
TEST_F(NetworkCheckTest, AReadErrorDuringACheckIsNotDamage) {
  FillStoreB();
  int failed = 0;
  for (int n = 1; n < 200; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    keyfiles_test::FaultFileSystem faulty(platform::FileSystem::Posix());
    UseFileSystem(faulty);
    faulty.Arm(keyfiles_test::FaultFileSystem::Call::kRead, n, platform::dos::kDiskReadError);
    const tools::FileReport report = tools::CheckMessageStore("B", "B", false, /*syncs=*/false, Files());
    UseFileSystem(platform::FileSystem::Posix());
    if (faulty.Count().reads < n) {
      EXPECT_EQ(report.state, tools::FileState::kClean) << Describe(report);
      break;
    }
    ++failed;
    EXPECT_EQ(report.state, tools::FileState::kNotChecked) << Describe(report);
  }
  EXPECT_GT(failed, 3);
}


// A FIFO, a symbolic link or a directory planted at a lock file, a change
// stamp or a journal: deskcheck reports each by name and cause (never
// "sound"); --repair puts it aside, and the next delivery and broadcast
// work.
TEST_F(NetworkCheckTest, OddSideFilesAreReportedAndPutAside) {
  struct Case {
    const char* planted;
    std::function<void(const std::string&)> plant;
    const char* said;
  };
  const Case cases[] = {
      {"B/Message.lck", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
       "the lock file B/Message.lck is a FIFO, not a regular file"},
      {"B/Message.lck", [](const std::string& p) { ASSERT_EQ(::symlink("/nonexistent", p.c_str()), 0); },
       "the lock file B/Message.lck is a symbolic link, not a regular file"},
      {"B/Message.FLG", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0777), 0); },
       "the change stamp B/Message.FLG is a directory, not a regular file"},
      {"news/LOBBY.lck", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
       "the lock file news/LOBBY.lck is a FIFO, not a regular file"},
      {"news/LOBBY.JNL", [](const std::string& p) { ASSERT_EQ(::symlink("LOBBY.DAT", p.c_str()), 0); },
       "LOBBY.JNL"},
  };
  const stores::StoredLines lines{stores::PrepareLine("AFTER"), stores::PrepareLine(""),
                                     stores::PrepareLine(""), stores::PrepareLine("")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planted);
    const std::string planted = platform::ExistingSpelling(c.planted);
    std::filesystem::remove_all(planted);
    c.plant(c.planted);
    const tools::NetworkReport checked = tools::CheckNetwork(".", false, /*syncs=*/false);
    std::string text;
    for (const auto& file : checked.files) text += Describe(file);
    EXPECT_EQ(checked.ExitCode(), tools::kExitDamageLeft) << text;
    EXPECT_NE(text.find(c.said), std::string::npos) << text;

    const tools::NetworkReport repaired = tools::CheckNetwork(".", true, /*syncs=*/false);
    text.clear();
    for (const auto& file : repaired.files) text += Describe(file);
    EXPECT_EQ(repaired.ExitCode(), tools::kExitRepaired) << text;
    EXPECT_NE(text.find("put aside as"), std::string::npos) << text;
    struct stat st {};
    EXPECT_TRUE(::lstat(c.planted, &st) != 0 || S_ISREG(st.st_mode)) << "nothing odd is left at the name";
    EXPECT_EQ(tools::CheckNetwork(".", false, /*syncs=*/false).ExitCode(), tools::kExitSound);
    EXPECT_EQ(stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, ".", stores::Recipient{"BOB", "B"}, "ALICE", lines, "91.02.28 Thu",
                                        "09:00:00"),
              stores::DeliveryResult::kDelivered);
    EXPECT_TRUE(stores::PostResult::kPosted == stores::PostNewsItem(platform::FileSystem::Posix(),
                                                                    sharing::SyncPolicy{}, "news/LOBBY.DAT",
                                                                    tools::BuildNewsItem('3', "ALICE", "AFTER")));
  }
  // A FIFO in place of the store's data file is named as what it is.
  std::filesystem::remove("B/Message.dat");
  ASSERT_EQ(::mkfifo("B/Message.dat", 0666), 0);
  const tools::FileReport fifo = tools::CheckMessageStore("B", "B/Message.dat, Message.nx1", false, /*syncs=*/false);
  EXPECT_EQ(fifo.state, tools::FileState::kDamaged);
  EXPECT_EQ(fifo.summary, "damaged: B/Message.dat is a FIFO, not a regular file");
}

}  // namespace
}  // namespace tools_test
