// The fault and kill loops of a private delivery, both halves of it:
// for N = 1, 2, ... until the work completes, it runs in a child process
// and its N-th file call fails (disk read error, disk write error, a full
// disk) or its N-th write kills it.
//  - The drop (its checks, the map, the user list, the drop file, the
//    folder's stamp) with the drop program's credentials (CAROL's account,
//    the drop group). After each N the owner's fold finds BOB's store
//    whole, every earlier message there once, the interrupted one once or
//    absent (present when reported), and the next drop works.
//  - The owner's fold (BOB's account) of drops waiting. After each N a
//    clean fold leaves every message in the store exactly once, the store
//    whole and the drop folder empty.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/program_end.h"
#include "platform/shared_mode.h"
#include "tests/private/private_network_fixture.h"
#include "tests/support/keyfiles_fault_file_system.h"
#include "sharing/sync_setting.h"
#include "tools/message_drop.h"

namespace privatenet {
namespace {

using keyfiles_test::FaultFileSystem;
using sharedcheck::CountOf;

constexpr int kCallLimit = 400;  // far more calls than a delivery makes
constexpr platform::DosCode kFullDisk = 0;
// The child's exit code: delivered, and whether the fault was reached.
constexpr int kReported = 1, kTripped = 2, kEnded = 4;

class DropFaultLoopTest : public PrivateNetworkTest {
 protected:
  // One delivery as the drop program makes it, in a child with its
  // credentials; `arm` sets the fault up. The child's exit code.
  int DropInChild(const std::string& text, bool sync, const std::function<void(FaultFileSystem&)>& arm) {
    const std::string net = Net();
    // The drop program's real group is the caller's, its effective one the
    // drop group: as after the exec of the setgid program.
    return AsAccount(kCarol, GroupOf(kCarol), kDropGroup, [&] {
      ::umask(0);
      platform::OpenNewFilesToDirectoryOwner();
      std::string problem;
      if (!tools::EnterPrivateNetwork(net, &problem)) return 101;
      keyfiles::KeyFilesInit();
      UseSyncPolicy(sharing::SyncPolicy{false, sync});
      FaultFileSystem faults(platform::FileSystem::Posix());
      arm(faults);
      UseFileSystem(faults);
      int code = 0;
      try {
        const tools::DropOutcome outcome =
            tools::DropMessage("BOB", Message(text), kCarol, kDropGroup, platform::LocalTime{}, Sync(), Files());
        if (outcome.result == stores::DeliveryResult::kDelivered) code |= kReported;
      } catch (const platform::ProgramEnd&) {
        code |= kEnded;
      }
      if (faults.Tripped()) code |= kTripped;
      UseFileSystem(platform::FileSystem::Posix());
      return code;
    });
  }

  void Check(const std::string& text, bool reported, int next, const std::string& where) {
    sharedcheck::AsNextHolder(Store('B') + "/Message.dat");
    EXPECT_EQ(sharedcheck::StoreProblem(Store('B')), "") << where;
    const auto texts = Texts('B');
    EXPECT_LE(CountOf(texts, text), 1) << where;
    if (reported) {
      EXPECT_EQ(CountOf(texts, text), 1) << where << ": reported delivered";
    }
    for (const auto& earlier : kept_) EXPECT_EQ(CountOf(texts, earlier), 1) << where << ": " << earlier;
    // The next delivery, through the real drop program.
    const std::string following = "NEXT " + std::to_string(next);
    const RunOutcome run = DropAs(kCarol, {"net", "BOB"}, Message(following));
    EXPECT_EQ(run.code, 0) << where << ": " << run.output;
    EXPECT_EQ(CountOf(Texts('B'), following), 1) << where;
    EXPECT_EQ(sharedcheck::StoreProblem(Store('B')), "") << where << " (after the next delivery)";
    kept_.push_back(following);
    if (CountOf(Texts('B'), text) == 1) kept_.push_back(text);
  }

  // Every call of the drop failing in turn with `code`; with `sync`, the
  // syncs of the file and of its file system among them.
  void FaultLoop(platform::DosCode code, bool sync) {
    for (int n = 1; n <= kCallLimit; ++n) {
      const std::string where =
          "code " + std::to_string(code) + (sync ? ", synced" : "") + ", call " + std::to_string(n);
      const std::string text = "F" + std::to_string(code) + (sync ? "S " : " ") + std::to_string(n);
      const int result =
          DropInChild(text, sync, [&](FaultFileSystem& f) { f.Arm(FaultFileSystem::Call::kAny, n, code); });
      ASSERT_GE(result, 0) << where;
      ASSERT_LT(result, 8) << where << ": the child failed before the delivery (" << result << ")";
      Check(text, (result & kReported) != 0 && (result & kEnded) == 0, ++next_, where);
      if (HasFailure()) return;
      if ((result & kTripped) == 0) return;  // the delivery ran to its end
    }
    ADD_FAILURE() << "code " << code << ": never completed";
  }

  void KillLoop() {
    for (int n = 1; n <= kCallLimit; ++n) {
      const std::string where = "killed at write " + std::to_string(n);
      const std::string text = "K " + std::to_string(n);
      const int result = DropInChild(text, false, [n](FaultFileSystem& f) {
        f.OnWrite([n](int count) {
          if (count == n) ::raise(SIGKILL);
        });
      });
      Check(text, result >= 0 && (result & kReported) != 0, ++next_, where);
      if (HasFailure()) return;
      if (result >= 0) return;  // not killed: the delivery ran to its end
    }
    ADD_FAILURE() << "never completed";
  }

  std::vector<std::string> kept_;
  int next_ = 0;
};

// The fold with its N-th call failing, or killed at its N-th write.
class FoldFaultLoopTest : public PrivateNetworkTest {
 protected:
  int FoldInChild(const std::function<void(FaultFileSystem&)>& arm) {
    const std::string net = Net();
    return AsAccount(kBob, [&] {
      keyfiles::KeyFilesInit();
      FaultFileSystem faults(platform::FileSystem::Posix());
      arm(faults);
      UseFileSystem(faults);
      int code = 0;
      try {
        const auto store = stores::OpenStoreDirectory(net, "B");
        if (store == nullptr) return 101;
        if (stores::FoldDrops(Files(), Sync(), *store).folded > 0) code |= kReported;
      } catch (const platform::ProgramEnd&) {
        code |= kEnded;
      }
      if (faults.Tripped()) code |= kTripped;
      UseFileSystem(platform::FileSystem::Posix());
      return code;
    });
  }

  // Two drops waiting, then the faulted fold, then a clean one.
  bool Round(const std::string& where, const std::function<void(FaultFileSystem&)>& arm, int* result) {
    const std::string first = "A " + std::to_string(++next_), second = "B " + std::to_string(next_);
    EXPECT_EQ(DropAs(kCarol, {"net", "BOB"}, Message(first)).code, 0) << where;
    EXPECT_EQ(DropAs(kAlice, {"net", "BOB"}, Message(second)).code, 0) << where;
    *result = FoldInChild(arm);
    std::size_t left = 0;
    std::vector<stores::DropAside> unfolded;
    (void)stores::LookAtDrops(Store('B'), &left, &unfolded);
    const std::string after = where + " (fold " + std::to_string(*result) + ", " + std::to_string(left) + " waiting)";
    sharedcheck::AsNextHolder(Store('B') + "/Message.dat");
    EXPECT_EQ(FoldAs('B'), 0) << after;
    kept_.push_back(first);
    kept_.push_back(second);
    const auto texts = sharedcheck::ListedTexts(Store('B'));
    for (const auto& text : kept_) EXPECT_EQ(CountOf(texts, text), 1) << after << ": " << text;
    EXPECT_EQ(sharedcheck::StoreProblem(Store('B')), "") << where;
    std::size_t waiting = 0;
    std::vector<stores::DropAside> aside;
    EXPECT_TRUE(stores::LookAtDrops(Store('B'), &waiting, &aside)) << where;
    EXPECT_EQ(waiting, 0u) << where;
    EXPECT_TRUE(aside.empty()) << where;
    return !HasFailure();
  }

  std::vector<std::string> kept_;
  int next_ = 0;
};

TEST_F(FoldFaultLoopTest, AFoldTakesEveryDropInOnceWhateverFails) {
  for (const platform::DosCode code : {platform::dos::kDiskReadError, platform::dos::kDiskWriteError, kFullDisk}) {
    for (int n = 1; n <= kCallLimit; ++n) {
      const std::string where = "code " + std::to_string(code) + ", call " + std::to_string(n);
      int result = 0;
      if (!Round(where, [&](FaultFileSystem& f) { f.Arm(FaultFileSystem::Call::kAny, n, code); }, &result)) return;
      ASSERT_LT(result, 8) << where;
      if ((result & kTripped) == 0) break;
      ASSERT_LT(n, kCallLimit) << where << ": never completed";
    }
  }
  for (int n = 1; n <= kCallLimit; ++n) {
    const std::string where = "killed at write " + std::to_string(n);
    int result = 0;
    if (!Round(where, [n](FaultFileSystem& f) {
          f.OnWrite([n](int count) {
            if (count == n) ::raise(SIGKILL);
          });
        }, &result))
      return;
    if (result >= 0) return;  // not killed: the fold ran to its end
  }
  ADD_FAILURE() << "never completed";
}

TEST_F(DropFaultLoopTest, ADeliveryThroughTheDropProgramIsAllOrNothing) {
  for (const bool sync : {false, true}) {
    for (const platform::DosCode code : {platform::dos::kDiskReadError, platform::dos::kDiskWriteError, kFullDisk}) {
      FaultLoop(code, sync);
      if (HasFailure()) return;
    }
  }
  KillLoop();
}

}  // namespace
}  // namespace privatenet
