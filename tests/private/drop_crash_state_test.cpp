// Power cuts around a delivery through the drop program of a private
// network, with the sync setting as the calling workstation passes it on
// (msgdrop --sync, for DESKHALL_SYNC=1) and as the network gives it
// (SYNC.ON): the delivery runs once with its file calls recorded (as root,
// with the drop program's checks and its drop file), then every state that
// a power cut after each call may leave (crash_state_file_system.h) is
// written out (the drop files given to CAROL, whose msgdrop makes them)
// and the owner's fold takes it over (the drop never syncs the folder,
// which a real sender may not open: it syncs the file system through its
// own file, recorded as that file and its folder synced): the store is
// whole, the earlier
// message there once, the new one at most once and once after the drop
// program reported it delivered.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/program_end.h"
#include "sharing/sync_setting.h"
#include "tests/private/private_network_fixture.h"
#include "tests/support/crash_state_file_system.h"
#include "tools/message_drop.h"

namespace privatenet {
namespace {

using sharedcheck::CountOf;

class DropCrashStateTest : public PrivateNetworkTest {
 protected:
  void TearDown() override {
    UseFileSystem(platform::FileSystem::Posix());
    UseSyncPolicy(sharing::SyncPolicy{});
    if (!oldCwd_.empty()) (void)::chdir(oldCwd_.c_str());
  }

  // One delivery from CAROL to BOB as the drop program makes it, in the
  // network's directory, through `files`.
  bool Drop(platform::FileSystem& files, const std::string& text) {
    UseFileSystem(files);
    bool delivered = false;
    try {
      delivered =
          tools::DropMessage("BOB", Message(text), kCarol, kDropGroup, platform::LocalTime{}, Sync(), Files()).result ==
          stores::DeliveryResult::kDelivered;
    } catch (const platform::ProgramEnd&) {
      keyfiles::KeyFilesInit();
    }
    UseFileSystem(platform::FileSystem::Posix());
    return delivered;
  }

  std::string oldCwd_;
};

TEST_F(DropCrashStateTest, ADeliveryThroughTheDropProgramSurvivesEveryPowerCut) {
  char* cwd = ::getcwd(nullptr, 0);
  oldCwd_ = cwd == nullptr ? "/" : cwd;
  std::free(cwd);
  struct Case {
    const char* name;
    sharing::SyncPolicy policy;
  };
  const Case cases[] = {{"msgdrop --sync (DESKHALL_SYNC=1)", sharing::SyncPolicy{false, true}},
                        {"SYNC.ON", sharing::SyncPolicy{true, false}}};
  int round = 0;
  for (const Case& c : cases) {
    const std::string old = "OLD " + std::to_string(round), fresh = "NEW " + std::to_string(round);
    ++round;
    std::string problem;
    ASSERT_TRUE(tools::EnterPrivateNetwork(Net(), &problem)) << problem;
    ASSERT_EQ(DropAs(kCarol, {"net", "BOB"}, Message(old)).code, 0) << c.name;
    ASSERT_EQ(FoldAs('B'), 0) << c.name;
    crashstate::CrashModel model(".");
    crashstate::RecordingFileSystem recorder(platform::FileSystem::Posix());
    UseSyncPolicy(c.policy);
    const bool delivered = Drop(recorder, fresh);
    // The next holder's recovery need not reach the disk.
    UseSyncPolicy(sharing::SyncPolicy{});
    ASSERT_TRUE(delivered) << c.name;
    const auto& ops = recorder.Ops();
    bool synced = false;
    for (const crashstate::Op& op : ops) synced |= op.kind == crashstate::Op::kSync;
    EXPECT_TRUE(synced) << c.name << ": the delivery made no sync";
    EXPECT_EQ(recorder.FileSystemSyncs(), 1) << c.name << ": the drop's name is made durable through its file";
    std::set<std::uint64_t> checked;
    std::size_t states = 0;
    for (std::size_t k = 0; k <= ops.size() && !HasFailure(); ++k) {
      for (const auto& [disk, stamp] : model.StatesAfter(ops, k, "")) {
        const bool acknowledged = k == ops.size();
        if (!checked.insert(crashstate::FingerprintOf(disk) * 2 + (acknowledged ? 1 : 0)).second) continue;
        ++states;
        const std::string where = std::string(c.name) + ": cut after call " + std::to_string(k) + " of " +
                                  std::to_string(ops.size());
        crashstate::Materialize(disk, dir_.File("state"));
        ASSERT_EQ(::chdir(dir_.File("state").c_str()), 0);
        try {
          for (const auto& entry : std::filesystem::directory_iterator("B/DROP")) {
            if (stores::DropSlotOf(entry.path().filename().string())) {
              ASSERT_EQ(::chown(entry.path().c_str(), kCarol, kDropGroup), 0);
            }
          }
          if (const auto store = stores::OpenStoreDirectory(".", "B")) (void)stores::FoldDrops(Files(), Sync(), *store);
          sharedcheck::AsNextHolder("B/Message.dat");
          EXPECT_EQ(sharedcheck::StoreProblem("B"), "") << where;
          const auto texts = sharedcheck::ListedTexts("B");
          EXPECT_EQ(CountOf(texts, old), 1) << where;
          EXPECT_LE(CountOf(texts, fresh), 1) << where;
          if (acknowledged) { EXPECT_EQ(CountOf(texts, fresh), 1) << where << ": reported delivered"; }
        } catch (const platform::ProgramEnd&) {
          ADD_FAILURE() << where << ": the next holder ended with the engine's report";
          keyfiles::KeyFilesInit();
        }
        ASSERT_EQ(::chdir(Net().c_str()), 0);
        if (HasFailure()) break;
      }
    }
    std::printf("crash states: %s: %zu calls, %zu distinct states\n", c.name, ops.size(), states);
    ASSERT_EQ(::chdir(oldCwd_.c_str()), 0);
  }
}

}  // namespace
}  // namespace privatenet
