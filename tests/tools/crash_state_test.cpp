// Power cuts: a delivery, an owner's delete, a broadcast as newspost makes
// it, userprep's new user list, deskcheck's repair, and every program that
// replaces a whole file (the desk's menu save, menuprep, newsprep new and
// --force, userprep making a network and changing one user) each run once
// with their file calls recorded; then, for every call k, every state that
// a power cut after call k may leave (see crash_state_file_system.h) is
// written out, recovered as the next desk does (the next holder of the
// lock), and checked: nothing acknowledged is lost, no file is emptied, no
// store is refused or damaged, and no state holds the change under the
// stamp it found. With syncs off the
// same checks hold for a killed program (every state it may leave). And
// each sync that the replacing programs ask for is needed: leaving out any
// one of them lets a power cut lose something.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include <gtest/gtest-spi.h>

#include "sharing/sync_setting.h"
#include "keyfiles/checker.h"
#include "messaging/message_window.h"
#include "platform/program_end.h"
#include "platform/stamp_file.h"
#include "sharing/change_stamp.h"
#include "stores/message_store.h"
#include "stores/scramble.h"
#include "stores/station_file.h"
#include "stores/user_record.h"
#include "stores/news_record.h"
#include "tests/support/crash_state_file_system.h"
#include "tests/support/msgnews_fixture.h"
#include "tests/support/shared_files_check.h"
#include "tools/network_check.h"
#include "platform/whole_file.h"
#include "tools/menu_maker.h"
#include "tools/menu_station_adder.h"
#include "tools/news_file_maker.h"
#include "tools/user_list.h"
#include "tools/user_list_editor.h"
#include "tools/user_list_maker.h"
#include "tools/user_list_writer.h"
#include "windows/menu_file.h"

namespace sharing {
namespace {

struct Program {
  const char* name;
  std::string guarded;  // whose lock the next holder takes ("" none)
  std::string stamp;    // the stamp that must not hide the change ("" none)
  std::function<void()> prepare;
  // Through the file system given (the keyed-file engine's too), following
  // the sync policy given; true: acknowledged (reported done).
  std::function<bool(platform::FileSystem&, const sharing::SyncPolicy&)> run;
  // In a recovered state; `acknowledged`: the program had reported done
  // before the cut; `oldStamp`: the state's stamp is the one the change
  // found, and `stampRenewed`: the recovery renewed it.
  std::function<void(bool acknowledged, bool oldStamp, bool stampRenewed, const std::string& where)> check;
};

std::vector<std::string> UserNames() {
  std::vector<stores::UserRecord> users;
  std::vector<std::string> names;
  if (!tools::ReadUserList(".", &users)) return {"<no user list>"};
  for (const auto& user : users) names.push_back(console::TrimRight(stores::UserNameOf(user.data())));
  return names;
}

// The programs that replace whole files (CrashStateTest::ReplacingPrograms).
constexpr std::size_t kReplacingPrograms = 10;

class CrashStateTest : public msgnews::MsgNewsTest {
 protected:
  CrashStateTest() {
    char* cwd = ::getcwd(nullptr, 0);
    oldCwd_ = cwd == nullptr ? "." : cwd;
    std::free(cwd);
    ::setenv("DESKHALL_SYNC", "1", 1);
    UseSyncPolicy(sharing::SyncPolicy{false, true});
    tools::SetLockWaitMs(0);
  }
  ~CrashStateTest() override {
    ::unsetenv("DESKHALL_SYNC");
    tools::SetLockWaitMs(tools::kLockWaitMs);
    (void)::chdir(oldCwd_.c_str());
  }

  static stores::DeliveryResult Deliver(const std::string& text, const std::string& time,
                                        const sharing::SyncPolicy& sync,
                                        platform::FileSystem& files = platform::FileSystem::Posix()) {
    return stores::DeliverMessage(
        files, sync, ".", stores::Recipient{console::PadRight("BOB", 16), "B"}, console::PadRight("ALICE", 16),
        {stores::PrepareLine(text), stores::PrepareLine(""), stores::PrepareLine(""), stores::PrepareLine("")},
        "26.12.22 Tue", time);
  }

  void PrepareStore() {
    msgnews::MakeStore("B");
    for (int i = 1; i <= 3; ++i)
      ASSERT_EQ(Deliver("OLD" + std::to_string(i), "09:00:0" + std::to_string(i), Sync()),
                stores::DeliveryResult::kDelivered);
  }

  static bool SameStamp(const platform::StampIdentity& a, const platform::StampIdentity& b) {
    return a.inode == b.inode && a.seconds == b.seconds && a.nanoseconds == b.nanoseconds && a.size == b.size;
  }
  // None for a program without a stamp, or a stamp that does not read.
  static std::optional<platform::StampIdentity> StampOf(const std::string& name) {
    if (name.empty()) return std::nullopt;
    platform::StampIdentity identity;
    if (platform::ReadStampFile(name, &identity) != platform::dos::kOk) return std::nullopt;
    return identity;
  }

  struct Variant {
    bool syncs = true;      // the program runs with syncs on; off: a killed program's states
    int droppedSync = -1;   // the sync left out (-1: none)
    bool expectLoss = false;  // a failing state is the finding: stop at the first
    bool explore = true;      // false: only run the program (to count its syncs)
  };
  struct Outcome {
    std::size_t calls = 0, states = 0;
    int syncs = 0;           // the syncs the program asked for
    bool lossFound = false;  // some state failed a check
  };

  Outcome Run(const Program& program, const Variant& variant) {
    Outcome outcome;
    const std::string base = dir_.AbsolutePath();
    EXPECT_EQ(::chdir(base.c_str()), 0);
    std::filesystem::remove_all(base + "/run");
    std::filesystem::create_directories(base + "/run");
    EXPECT_EQ(::chdir((base + "/run").c_str()), 0);
    UseSyncPolicy(sharing::SyncPolicy{false, variant.syncs});
    const auto results = [] { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); };
    const int resultsBefore = results();
    program.prepare();
    if (results() != resultsBefore) return outcome;  // the preparation failed
    // A renewal makes the stamp's length one more (in place, or a new file
    // of that length): a state whose stamp has the old inode and the old
    // length is one with the old stamp.
    const auto initial = StampOf(program.stamp);
    crashstate::CrashModel model(".");
    crashstate::RecordingFileSystem recorder(platform::FileSystem::Posix());
    crashstate::SyncDroppingFileSystem dropper(recorder, variant.droppedSync);
    UseFileSystem(dropper);
    bool acknowledged = false;
    try {
      acknowledged = program.run(dropper, Sync());
    } catch (const platform::ProgramEnd&) {
    }
    UseFileSystem(platform::FileSystem::Posix());
    keyfiles::KeyFilesInit();
    outcome.syncs = dropper.Syncs();
    // What the checks do (a recovery, the next run of a tool) need not
    // reach the disk: the states are checked without syncs.
    UseSyncPolicy(sharing::SyncPolicy{});
    EXPECT_TRUE(acknowledged) << program.name << " did not run through";
    if (!acknowledged || !variant.explore) return outcome;
    const auto& ops = recorder.Ops();
    outcome.calls = ops.size();
    const int initialStamp = program.stamp.empty() ? -1 : model.InitialInode(program.stamp);
    // With a loss expected, the checks' failures are the finding, not the
    // test's: they are caught here.
    ::testing::TestPartResultArray caught;
    std::optional<::testing::ScopedFakeTestPartResultReporter> catcher;
    if (variant.expectLoss) catcher.emplace(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &caught);
    const auto failed = [&] { return variant.expectLoss ? caught.size() > 0 : HasFailure(); };
    std::set<std::uint64_t> checked;
    // Before a left-out sync the states are those of a run with each sync.
    const std::size_t first = variant.droppedSync >= 0 ? std::min(dropper.DroppedAt(), ops.size()) : 0;
    for (std::size_t k = first; k <= ops.size() && !failed(); ++k) {
      std::vector<std::pair<crashstate::DiskState, int>> states;
      if (variant.syncs) {
        states = model.StatesAfter(ops, k, program.stamp);
      } else {
        states.push_back(model.KilledAfter(ops, k, program.stamp));
      }
      for (const auto& [disk, stampInode] : states) {
        const bool acknowledgedHere = k == ops.size() && acknowledged;
        const bool oldStampInode = stampInode == initialStamp;
        // A state met before (after another call, or as another subset) is
        // checked once.
        const std::uint64_t seen = crashstate::FingerprintOf(disk) * 4 + (acknowledgedHere ? 2 : 0) + (oldStampInode ? 1 : 0);
        if (!checked.insert(seen).second) continue;
        const std::string where = std::string(program.name) + (variant.syncs ? ": cut" : ": killed") + " after call " +
                                  std::to_string(k) + " of " + std::to_string(ops.size()) + ", state " +
                                  std::to_string(outcome.states);
        ++outcome.states;
        crashstate::Materialize(disk, base + "/state");
        if (::chdir((base + "/state").c_str()) != 0) {
          ADD_FAILURE() << where << ": cannot enter the state";
          break;
        }
        const auto before = StampOf(program.stamp);
        const bool oldStamp = oldStampInode && (!initial || (before && before->size == initial->size));
        try {
          if (!program.guarded.empty()) sharedcheck::AsNextHolder(program.guarded);
          const auto after = StampOf(program.stamp);
          const bool renewed = before.has_value() != after.has_value() || (before && after && !SameStamp(*before, *after));
          program.check(acknowledgedHere, oldStamp, renewed, where);
        } catch (const platform::ProgramEnd&) {
          ADD_FAILURE() << where << ": the next desk ended with the engine's report";
          keyfiles::KeyFilesInit();
        }
        EXPECT_EQ(::chdir((base + "/run").c_str()), 0);
        if (failed()) break;
      }
    }
    catcher.reset();
    outcome.lossFound = caught.size() > 0;
    if (!variant.expectLoss)
      std::printf("crash states: %s (syncs %s): %zu calls, %zu distinct states\n", program.name, variant.syncs ? "on" : "off",
                  outcome.calls, outcome.states);
    return outcome;
  }

  // Runs the program with syncs on (power cuts) and off (killed).
  void RunBoth(const Program& program) {
    Run(program, Variant{true, -1, false, true});
    if (HasFailure()) return;
    Run(program, Variant{false, -1, false, true});
  }

  // The store's checks: whole, the old messages there, `text` at most once
  // (once when acknowledged, none when `gone`), and the stamp not hiding a
  // new message.
  void CheckStore(const std::vector<std::string>& kept, const std::string& text, bool acknowledged, bool gone,
                  bool oldStamp, bool renewed, const std::string& where) {
    EXPECT_EQ(sharedcheck::StoreProblem("B"), "") << where;
    const auto texts = sharedcheck::ListedTexts("B");
    for (const auto& t : kept) EXPECT_EQ(sharedcheck::CountOf(texts, t), 1) << where << ": " << t;
    const int n = sharedcheck::CountOf(texts, text);
    EXPECT_LE(n, 1) << where;
    if (acknowledged) { EXPECT_EQ(n, gone ? 0 : 1) << where << ": acknowledged"; }
    if (!gone && n == 1 && oldStamp) { EXPECT_TRUE(renewed) << where << ": the old stamp hides the new message"; }
  }

  std::string oldCwd_;

  // --- the programs that replace whole files ---

  // The file's bytes in the state ("" and false when it is not there).
  static bool BytesOf(const std::string& path, std::vector<std::uint8_t>* bytes) {
    if (!std::filesystem::is_regular_file(path)) return false;
    *bytes = sharedcheck::ReadBytes(path);
    return true;
  }

  // The whole file `path` is the old one or the new one, never missing,
  // emptied or a mix, and the new one once acknowledged. `old` empty: there
  // was none, and before the acknowledgement no file is allowed too.
  static void CheckOldOrNew(const std::string& path, const std::vector<std::uint8_t>& old,
                            const std::vector<std::uint8_t>& fresh, bool ack, const std::string& where) {
    std::vector<std::uint8_t> now;
    const bool there = BytesOf(path, &now);
    if (!there) {
      EXPECT_TRUE(old.empty() && !ack) << where << ": " << path << " is missing";
      return;
    }
    if (ack) {
      EXPECT_TRUE(now == fresh) << where << ": " << path << " is not the new one (" << now.size() << " bytes)";
    } else {
      EXPECT_TRUE(now == fresh || (!old.empty() && now == old))
          << where << ": " << path << " is neither the old nor the new one (" << now.size() << " bytes)";
    }
  }

  windows::MenuFileContents OldMenu() {
    tools::MenuPlan plan;
    plan.userName = "ALICE";
    plan.stations = {{"SPORT", "N/SPORT.DAT"}};
    return tools::BuildMenuContents(plan);
  }

  // The desk's save at shutdown, after the news delay was changed.
  Program MenuSave() {
    return Program{"menu save",
                   "",
                   "",
                   [this] {
                     msgnews::MakeDir("M");
                     ASSERT_EQ(windows::WriteMenuFile(platform::FileSystem::Posix(), "M/MM.DAT", OldMenu(), /*syncs=*/false), 0);
                     ASSERT_TRUE(BytesOf("M/MM.DAT", &old_));
                   },
                   [this](platform::FileSystem& files, const sharing::SyncPolicy& sync) {
                     windows::MenuFile file(files, sync.On());
                     if (file.Open("M/MM.DAT") != 0) return false;
                     windows::MainMenuWindow main(console_);
                     std::array<std::unique_ptr<windows::SubMenuWindow>, windows::kSubMenuCount> subWindows;
                     windows::SubMenuWindows subs{};
                     file.LoadMainMenu(main);
                     for (std::size_t i = 0; i < subs.size(); ++i) {
                       subWindows[i] = std::make_unique<windows::SubMenuWindow>(console_);
                       subs[i] = subWindows[i].get();
                       file.LoadSubMenu(*subs[i]);
                     }
                     if (file.Shutdown("ALICE", 120, main, subs) != 0) return false;
                     return BytesOf("M/MM.DAT", &fresh_) && fresh_ != old_;
                   },
                   [this](bool ack, bool, bool, const std::string& where) {
                     CheckOldOrNew("M/MM.DAT", old_, fresh_, ack, where);
                   }};
  }

  // menuprep: a first menu in a directory it makes, or (--force) in the
  // place of one, or (--add-station) the old menu with one more station.
  enum class MenuPrep { kNew, kForce, kAddStation };
  Program Menuprep(MenuPrep mode) {
    const char* names[] = {"menuprep", "menuprep --force", "menuprep --add-station"};
    return Program{names[static_cast<int>(mode)],
                   "",
                   "",
                   [this, mode] {
                     old_.clear();
                     if (mode == MenuPrep::kNew) return;
                     std::string problem;
                     const auto held = tools::HoldMenuDirectory(platform::FileSystem::Posix(), "A", true, &problem);
                     ASSERT_NE(held, nullptr) << problem;
                     tools::MenuPlan plan;
                     plan.userName = "ALICE";
                     ASSERT_EQ(tools::WriteFirstMenu(platform::FileSystem::Posix(), *held, plan, true), 0);
                     ASSERT_TRUE(BytesOf("A/MM.DAT", &old_));
                   },
                   [this, mode](platform::FileSystem& files, const sharing::SyncPolicy& sync) {
                     const bool syncs = sync.On();
                     std::string problem;
                     const auto held = tools::HoldMenuDirectory(files, "A", syncs, &problem);
                     if (held == nullptr) return false;
                     if (mode == MenuPrep::kAddStation) {
                       std::string bytes(old_.begin(), old_.end());
                       if (!tools::AddStationToMenu(&bytes, tools::StationChoice{"WORLD", "N/WORLD.DAT"}, &problem))
                         return false;
                       if (tools::ReplaceWholeFile(files, "A/MM.DAT", bytes, syncs) != 0) return false;
                     } else {
                       tools::MenuPlan plan;
                       plan.userName = "BOB";
                       plan.stations = {{"SPORT", "N/SPORT.DAT"}};
                       if (tools::WriteFirstMenu(files, *held, plan, syncs) != 0) return false;
                     }
                     return BytesOf("A/MM.DAT", &fresh_) && fresh_ != old_;
                   },
                   [this](bool ack, bool, bool, const std::string& where) {
                     CheckOldOrNew("A/MM.DAT", old_, fresh_, ack, where);
                   }};
  }

  // newsprep: a new station, or (--force) a station with news made anew.
  Program Newsprep(bool force) {
    return Program{force ? "newsprep --force" : "newsprep",
                   "",
                   "",
                   [this, force] {
                     msgnews::MakeDir("N");
                     old_.clear();
                     if (!force) return;
                     tools::MakeNewsFile("N/SPORT.DAT", /*syncs=*/false);
                     ASSERT_EQ(stores::PostNewsItem(platform::FileSystem::Posix(), sharing::SyncPolicy{}, "N/SPORT.DAT",
                                                    tools::BuildNewsItem('3', "ALICE", "OLD")),
                               stores::PostResult::kPosted);
                     ASSERT_TRUE(BytesOf("N/SPORT.DAT", &old_));
                   },
                   [this](platform::FileSystem& files, const sharing::SyncPolicy& sync) {
                     tools::MakeNewsFile("N/SPORT.DAT", sync.On(), files);
                     return BytesOf("N/SPORT.DAT", &fresh_) && fresh_.size() == 2 * stores::kStationRecLen;
                   },
                   [this](bool ack, bool, bool, const std::string& where) {
                     CheckOldOrNew("N/SPORT.DAT", old_, fresh_, ack, where);
                   }};
  }

  // Answers for userprep, one per letter.
  class Answers final : public tools::AnswerSource {
   public:
    explicit Answers(std::vector<std::string> names) : names_(std::move(names)) {}
    bool Answer(char, int index, std::string* answer) override {
      if (static_cast<std::size_t>(index) >= names_.size()) return false;
      *answer = names_[static_cast<std::size_t>(index)];
      return true;
    }

   private:
    std::vector<std::string> names_;
  };

  static bool MakeNetwork(const std::vector<std::string>& names, bool syncs = false,
                          platform::FileSystem& files = platform::FileSystem::Posix()) {
    Answers answers(names);
    const tools::UserListOutcome outcome = tools::MakeUserList(answers, syncs, {}, files);
    return outcome.written && outcome.problems.empty();
  }

  // The network as a desk finds it: the user list `expected`, index and
  // records matching, and a whole store for each user it names.
  static void ExpectNetwork(const std::vector<std::string>& expected, const std::string& where) {
    const tools::FileReport list = tools::CheckUserList(".", false, false);
    EXPECT_EQ(list.state, tools::FileState::kClean) << where << ": " << list.summary;
    const auto names = UserNames();
    EXPECT_TRUE(names == expected) << where << ": the list has " << names.size() << " users, the first "
                                   << (names.empty() ? "" : names[0]);
    std::vector<stores::UserRecord> users;
    if (!tools::ReadUserList(".", &users)) return;
    for (const auto& user : users) {
      const std::string dir(1, stores::UserLetterOf(user.data()));
      EXPECT_EQ(sharedcheck::StoreProblem(dir), "") << where << ": the store of " << dir;
    }
  }

  // After a completed run the network is the new one as it stands. After
  // one cut short, the list is the old one or the new one (or none where
  // there was none) once the next userprep has dealt with what the cut
  // left (RecoverUserList: it finishes a change cut short between its two
  // renames, or removes the new files of one cut short before), and the
  // next run of the same command makes the network the new one (`again`:
  // false when the command finds nothing left to do, the list being the
  // new one already).
  static void CheckNetwork(const std::vector<std::string>& old, const std::vector<std::string>& fresh,
                           const std::function<bool()>& again, bool ack, const std::string& where) {
    if (!ack) {
      bool finished = false;
      std::string problem;
      EXPECT_TRUE(tools::RecoverUserList(false, &finished, &problem)) << where << ": " << problem;
      if (tools::UserListExists()) {
        const tools::FileReport list = tools::CheckUserList(".", false, false);
        EXPECT_EQ(list.state, tools::FileState::kClean) << where << ": after the recovery: " << list.summary;
        const auto names = UserNames();
        EXPECT_TRUE(names == fresh || (!old.empty() && names == old))
            << where << ": after the recovery the list has " << names.size() << " users";
      } else {
        EXPECT_TRUE(old.empty()) << where << ": the old list is gone";
      }
      if (!again()) { EXPECT_TRUE(UserNames() == fresh) << where << ": the next run does not finish the change"; }
    }
    ExpectNetwork(fresh, where);
  }

  // userprep making a network from nothing: the list and a store for each.
  Program UserprepMake() {
    const std::vector<std::string> fresh = {"ANN", "BOB"};
    return Program{"userprep (make)",
                   "",
                   "",
                   [] {},
                   [fresh](platform::FileSystem& files, const sharing::SyncPolicy& sync) {
                     return MakeNetwork(fresh, sync.On(), files);
                   },
                   [fresh](bool ack, bool, bool, const std::string& where) {
                     CheckNetwork({}, fresh, [&] { return MakeNetwork(fresh); }, ack, where);
                   }};
  }

  // userprep --add, --rename, --remove on a network of ANN and BOB.
  enum class Edit { kAdd, kRename, kRemove };
  static bool RunEdit(Edit edit, bool syncs, platform::FileSystem& files) {
    switch (edit) {
      case Edit::kAdd:
        return tools::AddUser("CY", 0, syncs, files).done;
      case Edit::kRename:
        return tools::RenameUser("BOB", "ROB", syncs, files).done;
      case Edit::kRemove:
        return tools::RemoveUser("BOB", syncs, files).done;
    }
    return false;
  }
  Program UserprepEdit(Edit edit) {
    const char* names[] = {"userprep --add", "userprep --rename", "userprep --remove"};
    const std::vector<std::vector<std::string>> results = {{"ANN", "BOB", "CY"}, {"ANN", "ROB"}, {"ANN"}};
    const std::vector<std::string> fresh = results[static_cast<std::size_t>(edit)];
    return Program{names[static_cast<int>(edit)], "", "",
                   [] {
                     ASSERT_TRUE(MakeNetwork({"ANN", "BOB"}));
                     ASSERT_EQ(Deliver("BOBS", "09:00:01", sharing::SyncPolicy{}), stores::DeliveryResult::kDelivered);
                   },
                   [edit](platform::FileSystem& files, const sharing::SyncPolicy& sync) {
                     return RunEdit(edit, sync.On(), files);
                   },
                   [edit, fresh](bool ack, bool, bool, const std::string& where) {
                     if (edit == Edit::kRemove && ack) {
                       EXPECT_FALSE(std::filesystem::exists("B")) << where << ": the removed user's store is back at B";
                     }
                     CheckNetwork(
                         {"ANN", "BOB"}, fresh, [edit] { return RunEdit(edit, false, platform::FileSystem::Posix()); },
                         ack, where);
                     if (edit == Edit::kRemove) CheckRemovedStore(where);
                   }};
  }

  // After BOB's removal, whatever a cut left: BOB's message is kept once,
  // in a store put aside, and a new user of the letter B starts with an
  // empty store.
  static void CheckRemovedStore(const std::string& where) {
    const tools::EditOutcome added = tools::AddUser("DAN", 'B', false);
    ASSERT_TRUE(added.done) << where << ": " << added.failure;
    EXPECT_TRUE(sharedcheck::ListedTexts("B").empty()) << where << ": the new user of B reads an old store";
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      if (tools::IsSetAsideName(entry.path().filename().string()))
        kept += sharedcheck::CountOf(sharedcheck::ListedTexts(entry.path().filename().string()), "BOBS");
    EXPECT_EQ(kept, 1) << where << ": BOB's message in the stores put aside";
  }

  // In the order of kReplacingPrograms' names below.
  std::vector<Program> ReplacingPrograms() {
    return {MenuSave(),           Menuprep(MenuPrep::kNew),  Menuprep(MenuPrep::kForce),
            Menuprep(MenuPrep::kAddStation), Newsprep(false), Newsprep(true),
            UserprepMake(),       UserprepEdit(Edit::kAdd),  UserprepEdit(Edit::kRename),
            UserprepEdit(Edit::kRemove)};
  }

  std::vector<std::uint8_t> old_, fresh_;  // the replaced file before and after the run
};

TEST_F(CrashStateTest, ADeliveryLosesNothingAcknowledged) {
  RunBoth(Program{"delivery", "B/Message.dat", "B/Message.FLG", [this] { PrepareStore(); },
                  [](platform::FileSystem& files, const sharing::SyncPolicy& sync) {
                    return Deliver("NEW", "10:00:00", sync, files) == stores::DeliveryResult::kDelivered;
                  },
                  [this](bool ack, bool oldStamp, bool renewed, const std::string& where) {
                    CheckStore({"OLD1", "OLD2", "OLD3"}, "NEW", ack, false, oldStamp, renewed, where);
                  }});
}

TEST_F(CrashStateTest, AnOwnersDeleteLosesNothingAcknowledged) {
  RunBoth(Program{"delete", "B/Message.dat", "", [this] { PrepareStore(); },
                  [this](platform::FileSystem& files, const sharing::SyncPolicy& sync) {
                    messaging::MessageWindow window(console_);
                    window.UserDir = ".";
                    window.MessageDir = "./B";
                    window.Files = &files;
                    window.Sync = sync;
                    if (window.ReloadMessages() != messaging::MessageWindow::ReloadResult::kLoaded) return false;
                    window.GoFirst();  // the newest: OLD3
                    return window.DeleteCurrentMessage();
                  },
                  [this](bool ack, bool, bool, const std::string& where) {
                    CheckStore({"OLD1", "OLD2"}, "OLD3", ack, true, false, true, where);
                  }});
}

TEST_F(CrashStateTest, ABroadcastLosesNothingAcknowledged) {
  RunBoth(Program{"newspost", "N/SPORT.DAT", "N/SPORT.FLG",
                  [] {
                    msgnews::MakeDir("N");
                    tools::MakeNewsFile("N/SPORT.DAT", /*syncs=*/false);
                    ASSERT_EQ(stores::PostNewsItem(platform::FileSystem::Posix(), sharing::SyncPolicy{}, "N/SPORT.DAT",
                                                   tools::BuildNewsItem('3', "ALICE", "OLD")),
                              stores::PostResult::kPosted);
                  },
                  [](platform::FileSystem& files, const sharing::SyncPolicy& sync) {
                    return stores::PostNewsItem(files, sync, "N/SPORT.DAT",
                                                tools::BuildNewsItem('3', "ALICE", "NEW")) ==
                           stores::PostResult::kPosted;
                  },
                  [](bool ack, bool oldStamp, bool renewed, const std::string& where) {
                    std::string problem;
                    EXPECT_TRUE(keyfiles::CheckDataFile("N/SPORT.DAT", 64, &problem)) << where << ": " << problem;
                    const auto texts = sharedcheck::StationTexts("N/SPORT.DAT");
                    EXPECT_EQ(sharedcheck::CountOf(texts, "OLD"), 1) << where;
                    const int n = sharedcheck::CountOf(texts, "NEW");
                    EXPECT_LE(n, 1) << where;
                    if (ack) {
                      EXPECT_EQ(n, 1) << where << ": acknowledged";
                    }
                    // An old stamp (an earlier day) would let the next load
                    // remove an item whose removal day is today.
                    if (n == 1 && oldStamp) {
                      EXPECT_TRUE(renewed) << where << ": the old stamp hides the broadcast";
                    }
                  }});
}


TEST_F(CrashStateTest, UserprepsNewListIsTheOldOrTheNewNeverEmpty) {
  const auto list = [](const std::vector<std::string>& names, bool syncs = false,
                       platform::FileSystem& files = platform::FileSystem::Posix()) {
    std::vector<stores::UserRecord> records;
    char letter = 'A';
    for (const auto& name : names) {
      records.push_back(stores::BuildUserRecord(letter, console::PadRight(name, 16), std::string(1, letter)));
      ++letter;
    }
    std::string problem;
    return tools::WriteUserList(records, syncs, &problem, tools::LastSync::kMade, files);
  };
  RunBoth(Program{"userprep", "", "",
                  [&] {
                    ASSERT_TRUE(list({"ALICE", "BOB"}));
                  },
                  [&](platform::FileSystem& files, const sharing::SyncPolicy& sync) {
                    return list({"ALICE", "CAROL"}, sync.On(), files);
                  },
                  [](bool ack, bool, bool, const std::string& where) {
                    // As the next userprep finds it: a change cut short between
                    // its renames is finished first.
                    bool finished = false;
                    std::string problem;
                    EXPECT_TRUE(tools::RecoverUserList(false, &finished, &problem)) << where << ": " << problem;
                    const auto names = UserNames();
                    const bool old = names == std::vector<std::string>{"ALICE", "BOB"};
                    const bool fresh = names == std::vector<std::string>{"ALICE", "CAROL"};
                    EXPECT_TRUE(fresh || (old && !ack))
                        << where << ": " << (names.empty() ? "" : names[0]) << " " << names.size();
                  }});
}

TEST_F(CrashStateTest, DeskchecksRepairLeavesTheOldFileOrTheRepairedOne) {
  RunBoth(
      Program{"deskcheck --repair", "B/Message.dat", "",
              [this] {
                PrepareStore();
                std::vector<std::uint8_t> dat = sharedcheck::ReadBytes("B/Message.dat");
                dat[4] = 7;  // FreeCount: damage that the repair mends
                std::ofstream("B/Message.dat", std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(dat.data()), static_cast<std::streamsize>(dat.size()));
              },
              [](platform::FileSystem& files, const sharing::SyncPolicy& sync) {
                return tools::CheckMessageStore("./B", "B", true, sync.On(), files).state ==
                       tools::FileState::kRepaired;
              },
              [](bool ack, bool, bool, const std::string& where) {
                if (ack) {
                  EXPECT_EQ(sharedcheck::StoreProblem("B"), "") << where << ": acknowledged";
                }
                // Whatever the cut left, a repair (again) gives every message.
                const tools::FileReport again = tools::CheckMessageStore("./B", "B", true, false);
                EXPECT_NE(again.state, tools::FileState::kDamaged) << where << ": " << again.summary;
                const auto texts = sharedcheck::ListedTexts("B");
                for (const char* t : {"OLD1", "OLD2", "OLD3"})
                  EXPECT_EQ(sharedcheck::CountOf(texts, t), 1) << where << t;
              }});
}


// One replacing program (ReplacingPrograms, by its place there).
class ReplacingProgramCrashTest : public CrashStateTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ReplacingProgramCrashTest, LeavesTheOldFileOrTheNew) { RunBoth(ReplacingPrograms().at(GetParam())); }

// Leaving out any one of the syncs that a replacing program asks for lets
// some power cut lose or empty a file, or leave a list without its store:
// each sync is needed, and the test above would see it go.
TEST_P(ReplacingProgramCrashTest, NeedsEachOfItsSyncs) {
  const Program program = ReplacingPrograms().at(GetParam());
  const Outcome plain = Run(program, Variant{true, -1, false, false});
  ASSERT_GT(plain.syncs, 0) << program.name;
  for (int dropped = 0; dropped < plain.syncs; ++dropped) {
    const Outcome outcome = Run(program, Variant{true, dropped, true, true});
    EXPECT_TRUE(outcome.lossFound) << program.name << ": nothing lost without sync " << dropped << " of "
                                   << plain.syncs;
  }
}

std::string ProgramTestName(const ::testing::TestParamInfo<std::size_t>& param) {
  const char* const names[kReplacingPrograms] = {"MenuSave",       "Menuprep",      "MenuprepForce", "MenuprepAddStation",
                                                 "Newsprep",       "NewsprepForce", "UserprepMake",  "UserprepAdd",
                                                 "UserprepRename", "UserprepRemove"};
  return names[param.param];
}

INSTANTIATE_TEST_SUITE_P(Programs, ReplacingProgramCrashTest, ::testing::Range<std::size_t>(0, kReplacingPrograms),
                         ProgramTestName);

}  // namespace
}  // namespace sharing
