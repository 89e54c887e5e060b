// What a private delivery costs, and where the time goes: the direct
// delivery (stores::DeliverToStore in this process), the drop through
// msgdrop end to end as the desk and msgpost run it (a fork and the exec
// of the setgid program with an empty environment, its checks of the
// network and the user list, the drop file, the folder's stamp), the
// owner's fold of one drop, and a minimal setgid program that only makes
// and syncs one file (setgid_create_sync.cpp): the floor of any drop
// program. Each without and with syncs (argument 0 / 1). Needs root (the
// network gives its stores to a temporary account, the programs are made
// setgid).
//
//   build-rel/bench/private_delivery_bench --benchmark_min_time=0.5
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "keyfiles/engine.h"
#include "platform/process_launch.h"
#include "platform/program_pipe.h"
#include "platform/text.h"
#include "stores/drop_fold.h"
#include "stores/message_drop.h"
#include "stores/message_store.h"
#include "stores/scramble.h"

namespace {

constexpr unsigned kBobAccount = 47812;
constexpr unsigned kDropGroup = 47910;

// A private network in a fresh folder: ALICE is root's account (the
// sender), BOB a temporary account; msgdrop and the yardstick setgid to
// the drop group, and a folder like a drop folder for the yardstick.
struct PrivateNetwork {
  PrivateNetwork() {
    char pattern[] = "/tmp/private-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    root = pattern;
    ::chmod(root.c_str(), 0755);
    net = root + "/net";
    drop = root + "/msgdrop";
    yardstick = root + "/setgid_create_sync";
    folder = root + "/folder";
    ::mkdir(net.c_str(), 0755);
    ::mkdir(folder.c_str(), 02730);
    if (::chown(folder.c_str(), kBobAccount, kDropGroup) != 0 || ::chmod(folder.c_str(), 02730) != 0) return;
    std::filesystem::copy_file(std::string(DESKHALL_BINARY_DIR) + "/tools/msgdrop", drop);
    std::filesystem::copy_file(std::string(DESKHALL_BINARY_DIR) + "/bench/setgid_create_sync", yardstick);
    for (const std::string& program : {drop, yardstick})
      if (::chown(program.c_str(), 0, kDropGroup) != 0 || ::chmod(program.c_str(), 02755) != 0) return;
    const std::string make = "cd '" + net + "' && printf 'ALICE\\nBOB\\n' | '" + DESKHALL_BINARY_DIR +
                             "/tools/userprep' --private " + std::to_string(kDropGroup) +
                             " --account A=0 --account B=" + std::to_string(kBobAccount) + " >/dev/null 2>&1";
    ready = std::system(make.c_str()) == 0;
  }
  ~PrivateNetwork() {
    if (!root.empty()) std::filesystem::remove_all(root);
  }
  std::string root, net, drop, yardstick, folder;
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

// One drop as the desk makes it: msgdrop with an empty environment.
bool DropOne(bool sync) {
  std::vector<std::string> arguments{Network().drop};
  if (sync) arguments.emplace_back("--sync");
  arguments.insert(arguments.end(), {"--", Network().net, "BOB"});
  const platform::PipedRun run =
      platform::RunWithInput(arguments, stores::DropInput({"A MESSAGE THROUGH THE DROP", "", "", ""}));
  return run.started && !run.signalled && run.exitCode == 0;
}

void FoldAll() {
  const auto store = stores::OpenStoreDirectory(Network().net, "B");
  if (store != nullptr) (void)stores::FoldDrops(*store);
}

void BM_DirectDelivery(benchmark::State& state) {
  if (!Ready(state)) return;
  keyfiles::KeyFilesInit();
  stores::StoredLines lines;
  for (auto& line : lines) line = stores::PrepareLine("A MESSAGE THROUGH THE DESK");
  for (auto _ : state) {
    const auto store = stores::OpenStoreDirectory(Network().net, "B");
    const auto result = stores::DeliverToStore(*store, stores::Recipient{platform::PadRight("BOB", 16), "B"},
                                               platform::PadRight("ALICE", 16), lines, "26.12.22 Tue", "10:00:00");
    if (result != stores::DeliveryResult::kDelivered) {
      state.SkipWithError("direct delivery failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PrivateDrop(benchmark::State& state) {
  if (!Ready(state)) return;
  keyfiles::KeyFilesInit();
  const bool sync = state.range(0) != 0;
  std::int64_t made = 0;
  for (auto _ : state) {
    if (!DropOne(sync)) {
      state.SkipWithError("the drop through msgdrop failed");
      return;
    }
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
  for (auto _ : state) {
    state.PauseTiming();
    if (!DropOne(false)) {
      state.SkipWithError("the drop through msgdrop failed");
      return;
    }
    state.ResumeTiming();
    FoldAll();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MinimalSetgidCreate(benchmark::State& state) {
  if (!Ready(state)) return;
  const bool sync = state.range(0) != 0;
  std::vector<std::string> arguments{Network().yardstick};
  if (sync) arguments.emplace_back("--sync");
  arguments.push_back(Network().folder);
  std::int64_t made = 0;
  for (auto _ : state) {
    const platform::PipedRun run = platform::RunWithInput(arguments, "");
    if (!run.started || run.signalled || run.exitCode != 0) {
      state.SkipWithError("the minimal setgid program failed");
      return;
    }
    if (++made % 1000 == 0) {
      state.PauseTiming();
      for (const auto& entry : std::filesystem::directory_iterator(Network().folder))
        std::filesystem::remove(entry.path());
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DirectDelivery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrivateDrop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoldOfOneDrop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MinimalSetgidCreate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
