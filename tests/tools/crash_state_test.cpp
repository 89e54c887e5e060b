// Power cuts with the sync setting on: a delivery, an owner's delete, a
// broadcast as newspost makes it, userprep's new user list and deskcheck's
// repair each run once with their file calls recorded; then, for every
// call k, every state that a power cut after call k may leave (see
// crash_state_file_system.h) is written out, recovered as the next desk
// does (the next holder of the lock), and checked: nothing acknowledged is
// lost, no store is refused or damaged, and a stamp that the change did not
// renew on the disk does not hide it (the recovery renews it).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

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
#include "tests/support/crash_state_file_system.h"
#include "tests/support/msgnews_fixture.h"
#include "tests/support/shared_files_check.h"
#include "tools/network_check.h"
#include "tools/news_file_maker.h"
#include "tools/user_list.h"
#include "tools/user_list_writer.h"

namespace sharing {
namespace {

struct Program {
  const char* name;
  std::string guarded;  // whose lock the next holder takes ("" none)
  std::string stamp;    // the stamp that must not hide the change ("" none)
  std::function<void()> prepare;
  std::function<bool()> run;  // true: acknowledged (reported done)
  // In a recovered state; `acknowledged`: the program had reported done
  // before the cut; `oldStamp`: the state's stamp is the one the change
  // found, and `stampRenewed`: the recovery renewed it.
  std::function<void(bool acknowledged, bool oldStamp, bool stampRenewed, const std::string& where)> check;
};

class CrashStateTest : public msgnews::MsgNewsTest {
 protected:
  CrashStateTest() {
    char* cwd = ::getcwd(nullptr, 0);
    oldCwd_ = cwd == nullptr ? "." : cwd;
    std::free(cwd);
    ::setenv("DESKHALL_SYNC", "1", 1);
    sharing::UseSyncPolicy(sharing::SyncPolicy{false, true});
    tools::SetLockWaitMs(0);
  }
  ~CrashStateTest() override {
    ::unsetenv("DESKHALL_SYNC");
    sharing::UseSyncPolicy(sharing::SyncPolicy{});
    tools::SetLockWaitMs(tools::kLockWaitMs);
    (void)::chdir(oldCwd_.c_str());
  }

  static stores::DeliveryResult Deliver(const std::string& text, const std::string& time) {
    return stores::DeliverMessage(".", stores::Recipient{console::PadRight("BOB", 16), "B"},
                                     console::PadRight("ALICE", 16),
                                     {stores::PrepareLine(text), stores::PrepareLine(""),
                                      stores::PrepareLine(""), stores::PrepareLine("")},
                                     "26.12.22 Tue", time);
  }

  void PrepareStore() {
    msgnews::MakeStore("B");
    for (int i = 1; i <= 3; ++i)
      ASSERT_EQ(Deliver("OLD" + std::to_string(i), "09:00:0" + std::to_string(i)),
                stores::DeliveryResult::kDelivered);
  }

  static std::optional<platform::StampIdentity> StampOf(const std::string& name) {
    platform::StampIdentity identity;
    if (platform::ReadStampFile(name, &identity) != platform::dos::kOk) return std::nullopt;
    return identity;
  }

  void Run(const Program& program) {
    const std::string base = dir_.AbsolutePath();
    ASSERT_EQ(::chdir((base + "/run").c_str()) == 0 || (std::filesystem::create_directories(base + "/run") &&
                                                        ::chdir((base + "/run").c_str()) == 0),
              true);
    program.prepare();
    if (HasFailure()) return;
    crashstate::CrashModel model(".");
    crashstate::RecordingFileSystem recorder(platform::FileSystem::Posix());
    keyfiles::UseFileSystem(recorder);
    bool acknowledged = false;
    try {
      acknowledged = program.run();
    } catch (const platform::ProgramEnd&) {
    }
    keyfiles::UseFileSystem(platform::FileSystem::Posix());
    keyfiles::KeyFilesInit();
    ASSERT_TRUE(acknowledged) << program.name << " did not run through";
    const auto& ops = recorder.Ops();
    const int initialStamp = program.stamp.empty() ? -1 : model.InitialInode(program.stamp);
    std::size_t states = 0;
    for (std::size_t k = 0; k <= ops.size(); ++k) {
      for (const auto& [disk, stampInode] : model.StatesAfter(ops, k, program.stamp)) {
        const std::string where = std::string(program.name) + ": cut after call " + std::to_string(k) + " of " +
                                  std::to_string(ops.size()) + ", state " + std::to_string(states);
        ++states;
        crashstate::Materialize(disk, base + "/state");
        ASSERT_EQ(::chdir((base + "/state").c_str()), 0);
        const auto before = program.stamp.empty() ? std::nullopt : StampOf(program.stamp);
        try {
          if (!program.guarded.empty()) sharedcheck::AsNextHolder(program.guarded);
          const auto after = program.stamp.empty() ? std::nullopt : StampOf(program.stamp);
          const bool renewed = before.has_value() != after.has_value() ||
                               (before && (before->inode != after->inode || before->seconds != after->seconds ||
                                           before->nanoseconds != after->nanoseconds));
          program.check(k == ops.size() && acknowledged, stampInode == initialStamp, renewed, where);
        } catch (const platform::ProgramEnd&) {
          ADD_FAILURE() << where << ": the next desk ended with the engine's report";
          keyfiles::KeyFilesInit();
        }
        ASSERT_EQ(::chdir((base + "/run").c_str()), 0);
        if (HasFailure()) return;
      }
    }
    std::printf("crash states: %s: %zu calls, %zu states\n", program.name, ops.size(), states);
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
};

TEST_F(CrashStateTest, ADeliveryLosesNothingAcknowledged) {
  Run(Program{"delivery", "B/Message.dat", "B/Message.FLG", [this] { PrepareStore(); },
              [] { return Deliver("NEW", "10:00:00") == stores::DeliveryResult::kDelivered; },
              [this](bool ack, bool oldStamp, bool renewed, const std::string& where) {
                CheckStore({"OLD1", "OLD2", "OLD3"}, "NEW", ack, false, oldStamp, renewed, where);
              }});
}

TEST_F(CrashStateTest, AnOwnersDeleteLosesNothingAcknowledged) {
  Run(Program{"delete", "B/Message.dat", "", [this] { PrepareStore(); },
              [this] {
                messaging::MessageWindow window(console_);
                window.UserDir = ".";
                window.MessageDir = "./B";
                if (window.ReloadMessages() != messaging::MessageWindow::ReloadResult::kLoaded) return false;
                window.GoFirst();  // the newest: OLD3
                return window.DeleteCurrentMessage();
              },
              [this](bool ack, bool, bool, const std::string& where) {
                CheckStore({"OLD1", "OLD2"}, "OLD3", ack, true, false, true, where);
              }});
}

TEST_F(CrashStateTest, ABroadcastLosesNothingAcknowledged) {
  Run(Program{"newspost", "N/SPORT.DAT", "N/SPORT.FLG",
              [] {
                msgnews::MakeDir("N");
                tools::MakeNewsFile("N/SPORT.DAT");
                ASSERT_EQ(stores::PostNewsItem(keyfiles::CurrentFileSystem(), "N/SPORT.DAT",
                                             tools::BuildNewsItem('3', "ALICE", "OLD")),
                          stores::PostResult::kPosted);
              },
              [] {
                return stores::PostNewsItem(keyfiles::CurrentFileSystem(), "N/SPORT.DAT",
                                          tools::BuildNewsItem('3', "ALICE", "NEW")) == stores::PostResult::kPosted;
              },
              [](bool ack, bool oldStamp, bool renewed, const std::string& where) {
                std::string problem;
                EXPECT_TRUE(keyfiles::CheckDataFile("N/SPORT.DAT", 64, &problem)) << where << ": " << problem;
                const auto texts = sharedcheck::StationTexts("N/SPORT.DAT");
                EXPECT_EQ(sharedcheck::CountOf(texts, "OLD"), 1) << where;
                const int n = sharedcheck::CountOf(texts, "NEW");
                EXPECT_LE(n, 1) << where;
                if (ack) { EXPECT_EQ(n, 1) << where << ": acknowledged"; }
                // An old stamp (an earlier day) would let the next load
                // remove an item whose removal day is today.
                if (n == 1 && oldStamp) { EXPECT_TRUE(renewed) << where << ": the old stamp hides the broadcast"; }
              }});
}

std::vector<std::string> UserNames() {
  std::vector<stores::UserRecord> users;
  std::vector<std::string> names;
  if (!tools::ReadUserList(".", &users)) return {"<no user list>"};
  for (const auto& user : users) names.push_back(console::TrimRight(stores::UserNameOf(user.data())));
  return names;
}

TEST_F(CrashStateTest, UserprepsNewListIsTheOldOrTheNewNeverEmpty) {
  const auto list = [](const std::vector<std::string>& names) {
    std::vector<stores::UserRecord> records;
    char letter = 'A';
    for (const auto& name : names) {
      records.push_back(stores::BuildUserRecord(letter, console::PadRight(name, 16), std::string(1, letter)));
      ++letter;
    }
    std::string problem;
    return tools::WriteUserList(records, /*syncs=*/true, &problem);
  };
  Run(Program{"userprep", "", "", [&] { ASSERT_TRUE(list({"ALICE", "BOB"})); },
              [&] { return list({"ALICE", "CAROL"}); },
              [](bool ack, bool, bool, const std::string& where) {
                // As the next userprep finds it: a change cut short between
                // its renames is finished first.
                bool finished = false;
                std::string problem;
                EXPECT_TRUE(tools::RecoverUserList(/*syncs=*/true, &finished, &problem)) << where << ": " << problem;
                const auto names = UserNames();
                const bool old = names == std::vector<std::string>{"ALICE", "BOB"};
                const bool fresh = names == std::vector<std::string>{"ALICE", "CAROL"};
                EXPECT_TRUE(fresh || (old && !ack)) << where << ": " << (names.empty() ? "" : names[0]) << " "
                                                     << names.size();
              }});
}

TEST_F(CrashStateTest, DeskchecksRepairLeavesTheOldFileOrTheRepairedOne) {
  Run(Program{"deskcheck --repair", "B/Message.dat", "",
              [this] {
                PrepareStore();
                std::vector<std::uint8_t> dat = sharedcheck::ReadBytes("B/Message.dat");
                dat[4] = 7;  // FreeCount: damage that the repair mends
                std::ofstream("B/Message.dat", std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(dat.data()), static_cast<std::streamsize>(dat.size()));
              },
              [] { return tools::CheckMessageStore("./B", "B", true, /*syncs=*/true).state == tools::FileState::kRepaired; },
              [](bool ack, bool, bool, const std::string& where) {
                if (ack) { EXPECT_EQ(sharedcheck::StoreProblem("B"), "") << where << ": acknowledged"; }
                // Whatever the cut left, a repair (again) gives every message.
                const tools::FileReport again = tools::CheckMessageStore("./B", "B", true, /*syncs=*/true);
                EXPECT_NE(again.state, tools::FileState::kDamaged) << where << ": " << again.summary;
                const auto texts = sharedcheck::ListedTexts("B");
                for (const char* t : {"OLD1", "OLD2", "OLD3"}) EXPECT_EQ(sharedcheck::CountOf(texts, t), 1) << where << t;
              }});
}

}  // namespace
}  // namespace sharing
