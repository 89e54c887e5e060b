// What a delivery costs in a private network, beside a direct one and
// beside the floor of any drop program, in one private network made by
// userprep --private in a fresh folder under $TMPDIR:
//   - the direct delivery (stores::DeliverToStore in this process: the
//     store's lock, the kept journal, record and key, the change stamp);
//   - the delivery through msgdrop as the desk and msgpost make it
//     (stores::DeliverThroughDrop: a fork and the exec of the setgid
//     program with an empty environment, the message on its input, its
//     checks of the network and the user list, the drop file, the folder's
//     stamp, its answer read back), without and with syncs (/0, /1; with
//     syncs the file and its file system are synced); the drops are folded
//     untimed now and then;
//   - the owner's fold of one drop;
//   - the floor: bench/drop_floor (C, statically linked, setgid, no
//     checks: one file made, written and synced with /1) exec'd the same way
//     (platform::RunWithInput, the same input, its answer read).
// Needs root (the network gives its stores to a temporary account, and the
// programs are made setgid). Compare in one run, interleaved rounds:
//
//   build-rel/bench/drop_delivery_bench --benchmark_min_time=0.5
//       --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/temp_folder.h"
#include "keyfiles/engine.h"
#include "platform/program_pipe.h"
#include "platform/text.h"
#include "sharing/sync_setting.h"
#include "stores/drop_fold.h"
#include "stores/message_drop.h"
#include "stores/message_store.h"
#include "stores/scramble.h"

namespace {

constexpr unsigned kBobAccount = 47802;
constexpr unsigned kDropGroup = 47900;

// A private network in a fresh folder: ALICE is root's account (the
// sender), BOB a temporary account; msgdrop and the floor program setgid
// to the drop group, and a folder like a drop folder for the floor.
struct PrivateNetwork {
  PrivateNetwork() {
    root = bench::FreshTempFolder("drop-bench");
    ::chmod(root.c_str(), 0755);
    net = root + "/net";
    drop = root + "/msgdrop";
    floor = root + "/drop_floor";
    floorDir = root + "/floor";
    ::mkdir(net.c_str(), 0755);
    ::mkdir(floorDir.c_str(), 02730);
    if (::chown(floorDir.c_str(), kBobAccount, kDropGroup) != 0 || ::chmod(floorDir.c_str(), 02730) != 0) return;
    std::filesystem::copy_file(std::string(DESKHALL_BINARY_DIR) + "/tools/msgdrop", drop);
    std::filesystem::copy_file(std::string(DESKHALL_BINARY_DIR) + "/bench/drop_floor", floor);
    for (const std::string& program : {drop, floor})
      if (::chown(program.c_str(), 0, kDropGroup) != 0 || ::chmod(program.c_str(), 02755) != 0) return;
    const std::string make = "cd '" + net + "' && printf 'ALICE\\nBOB\\n' | '" + DESKHALL_BINARY_DIR +
                             "/tools/userprep' --private " + std::to_string(kDropGroup) +
                             " --account A=0 --account B=" + std::to_string(kBobAccount) + " >/dev/null 2>&1";
    ready = std::system(make.c_str()) == 0;
    ::setenv(stores::kDropProgramVariable, drop.c_str(), 1);
  }
  ~PrivateNetwork() {
    if (!root.empty()) std::filesystem::remove_all(root);
  }
  std::string root, net, drop, floor, floorDir;
  bool ready = false;
};

PrivateNetwork& Network() {
  static PrivateNetwork network;
  return network;
}

bool Ready(benchmark::State& state) {
  if (::geteuid() == 0 && Network().ready) return true;
  state.SkipWithError("needs root (a private network with a setgid msgdrop)");
  return false;
}

void FoldAll() {
  if (const auto store = stores::OpenStoreDirectory(Network().net, "B")) (void)stores::FoldDrops(platform::FileSystem::Posix(), sharing::SyncPolicy{}, *store);
}

void BM_DirectDelivery(benchmark::State& state) {
  if (!Ready(state)) return;
  keyfiles::KeyFilesInit();
  stores::StoredLines lines;
  for (auto& line : lines) line = stores::PrepareLine("A MESSAGE THROUGH THE DESK");
  for (auto _ : state) {
    const auto store = stores::OpenStoreDirectory(Network().net, "B");
    const auto result = stores::DeliverToStore(platform::FileSystem::Posix(), sharing::SyncPolicy{}, *store, stores::Recipient{platform::PadRight("BOB", 16), "B"},
                                               platform::PadRight("ALICE", 16), lines, "26.12.22 Tue", "10:00:00");
    if (result != stores::DeliveryResult::kDelivered) {
      state.SkipWithError("direct delivery failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// range 0: the workstation's syncs off; 1: on (msgdrop --sync).
void BM_DeliveryThroughDrop(benchmark::State& state) {
  if (!Ready(state)) return;
  keyfiles::KeyFilesInit();
  const bool workstationSync = state.range(0) != 0;
  const stores::TypedLines lines = {"A MESSAGE THROUGH THE DROP", "", "", ""};
  std::int64_t made = 0;
  for (auto _ : state) {
    std::string told;
    if (stores::DeliverThroughDrop(Network().net, "BOB", lines, workstationSync, &told) !=
        stores::DeliveryResult::kDelivered) {
      state.SkipWithError(("delivery through msgdrop failed: " + told).c_str());
      return;
    }
    // The drops are taken in now and then, untimed, before the folder is full.
    if (++made % 1000 == 0) {
      state.PauseTiming();
      FoldAll();
      state.ResumeTiming();
    }
  }
  FoldAll();  // after the timed loop
  state.SetItemsProcessed(state.iterations());
}

void BM_FoldOfOneDrop(benchmark::State& state) {
  if (!Ready(state)) return;
  keyfiles::KeyFilesInit();
  const stores::TypedLines lines = {"A MESSAGE TO FOLD", "", "", ""};
  for (auto _ : state) {
    state.PauseTiming();
    std::string told;
    if (stores::DeliverThroughDrop(Network().net, "BOB", lines, false, &told) != stores::DeliveryResult::kDelivered) {
      state.SkipWithError(("delivery through msgdrop failed: " + told).c_str());
      return;
    }
    state.ResumeTiming();
    FoldAll();
  }
  state.SetItemsProcessed(state.iterations());
}

// The floor of a drop program, exec'd as msgdrop is (RunWithInput: the
// fork, the exec with an empty environment, the message on its input, its
// answer read, the wait): one file made and written, synced with /1. Its
// files are removed between batches, untimed.
void BM_FloorProgram(benchmark::State& state) {
  if (!Ready(state)) return;
  std::vector<std::string> arguments{Network().floor, Network().floorDir};
  if (state.range(0) == 0) arguments.emplace_back("nosync");
  const std::string input = stores::DropInput({"A MESSAGE THROUGH THE DROP", "", "", ""});
  int made = 0;
  for (auto _ : state) {
    const platform::PipedRun run = platform::RunWithInput(arguments, input);
    if (!run.started || run.signalled || run.exitCode != 0) {
      state.SkipWithError("the floor program failed");
      return;
    }
    if (++made == 1000) {
      state.PauseTiming();
      for (const auto& entry : std::filesystem::directory_iterator(Network().floorDir))
        std::filesystem::remove(entry.path());
      made = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DirectDelivery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeliveryThroughDrop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoldOfOneDrop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
