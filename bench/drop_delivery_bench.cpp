// What the drop program costs a delivery in a private network: the direct
// delivery (stores::DeliverToStore in this process: the store's lock,
// the rollback journal, record and key, the change stamp) against the same
// delivery through msgdrop as the desk and msgpost make it (a fork and the
// exec of the setgid program with an empty environment, its checks of the
// network, then the same change), one after the other in one run, into
// one private network made by userprep --private. Needs root (the network
// gives its stores to a temporary account, and msgdrop is made setgid).
//
//   build-rel/bench/drop_delivery_bench --benchmark_min_time=0.5
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "keyfiles/engine.h"
#include "platform/text.h"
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
    ::mkdir(net.c_str(), 0755);
    std::filesystem::copy_file(std::string(DESKHALL_BINARY_DIR) + "/tools/msgdrop", drop);
    if (::chown(drop.c_str(), 0, kDropGroup) != 0 || ::chmod(drop.c_str(), 02755) != 0) return;
    const std::string make = "cd '" + net + "' && printf 'ALICE\\nBOB\\n' | '" + DESKHALL_BINARY_DIR +
                             "/tools/userprep' --private " + std::to_string(kDropGroup) +
                             " --account A=0 --account B=" + std::to_string(kBobAccount) + " >/dev/null 2>&1";
    ready = std::system(make.c_str()) == 0;
    ::setenv(stores::kDropProgramVariable, drop.c_str(), 1);
  }
  ~PrivateNetwork() {
    if (!root.empty()) std::filesystem::remove_all(root);
  }
  std::string root, net, drop;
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
  for (auto _ : state) {
    std::string told;
    if (stores::DeliverThroughDrop(Network().net, "BOB", lines, &told) != stores::DeliveryResult::kDelivered) {
      state.SkipWithError(("delivery through msgdrop failed: " + told).c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DirectDelivery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeliveryThroughDrop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
