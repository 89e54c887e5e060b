// What the drop program costs a delivery in a private network: the direct
// delivery (stores::DeliverToStore in this process: the store's lock,
// the rollback journal, record and key, the change stamp) against the
// delivery through msgdrop as the desk and msgpost make it (a fork and the
// exec of the setgid program with an empty environment, its checks of the
// network, then the drop file; the drops folded untimed now and then;
// private_delivery_bench.cpp parts the costs), one after the other in one
// run, into one private network made by userprep --private; and the floor
// of a drop program (drop_floor: static, setgid, one file made, written
// and synced) exec'd the same way. Needs root (the network
// gives its stores to a temporary account, and msgdrop is made setgid).
//
//   build-rel/bench/drop_delivery_bench --benchmark_min_time=0.5
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "keyfiles/engine.h"
#include "platform/text.h"
#include "stores/drop_fold.h"
#include "stores/message_drop.h"
#include "stores/message_store.h"
#include "stores/scramble.h"

namespace {

constexpr unsigned kBobAccount = 47802;
constexpr unsigned kDropGroup = 47900;

// A private network in a fresh folder: ALICE is root's account (the
// sender), BOB a temporary account; msgdrop setgid to the drop group.
struct PrivateNetwork {
  PrivateNetwork() {
    char pattern[] = "/tmp/drop-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    root = pattern;
    ::chmod(root.c_str(), 0755);
    net = root + "/net";
    drop = root + "/msgdrop";
    floor = root + "/drop_floor";
    floorDir = root + "/floor";
    ::mkdir(net.c_str(), 0755);
    ::mkdir(floorDir.c_str(), 0770);
    std::filesystem::copy_file(std::string(DESKHALL_BINARY_DIR) + "/tools/msgdrop", drop);
    std::filesystem::copy_file(std::string(DESKHALL_BINARY_DIR) + "/bench/drop_floor", floor);
    if (::chown(drop.c_str(), 0, kDropGroup) != 0 || ::chmod(drop.c_str(), 02755) != 0) return;
    if (::chown(floor.c_str(), 0, kDropGroup) != 0 || ::chmod(floor.c_str(), 02755) != 0) return;
    if (::chown(floorDir.c_str(), 0, kDropGroup) != 0) return;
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

void BM_DirectDelivery(benchmark::State& state) {
  if (::geteuid() != 0 || !Network().ready) {
    state.SkipWithError("needs root (a private network with a setgid msgdrop)");
    return;
  }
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

void BM_DeliveryThroughDrop(benchmark::State& state) {
  if (::geteuid() != 0 || !Network().ready) {
    state.SkipWithError("needs root (a private network with a setgid msgdrop)");
    return;
  }
  const stores::TypedLines lines = {"A MESSAGE THROUGH THE DROP", "", "", ""};
  keyfiles::KeyFilesInit();
  std::int64_t made = 0;
  for (auto _ : state) {
    std::string told;
    if (stores::DeliverThroughDrop(Network().net, "BOB", lines, false, &told) != stores::DeliveryResult::kDelivered) {
      state.SkipWithError(("delivery through msgdrop failed: " + told).c_str());
      return;
    }
    // The drops are taken in now and then, untimed, before the folder is full.
    if (++made % 1000 == 0) {
      state.PauseTiming();
      if (const auto store = stores::OpenStoreDirectory(Network().net, "B")) (void)stores::FoldDrops(*store);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The floor of a drop program: the static setgid drop_floor, exec'd as
// msgdrop is (a fork, the exec with an empty environment, the wait), makes
// one file, writes one record, syncs it (/1) or not (/0). Its files are removed between
// batches, not measured.
void BM_FloorProgram(benchmark::State& state) {
  if (::geteuid() != 0 || !Network().ready) {
    state.SkipWithError("needs root (a setgid floor program)");
    return;
  }
  // range 1: synced (fsync before the close), 0: not
  char nosync[] = "nosync";
  char* const argv[] = {Network().floor.data(), Network().floorDir.data(), state.range(0) ? nullptr : nosync,
                        nullptr};
  char* const envp[] = {nullptr};
  int made = 0;
  for (auto _ : state) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::execve(argv[0], argv, envp);
      ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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
BENCHMARK(BM_DeliveryThroughDrop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorProgram)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
