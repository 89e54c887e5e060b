// deskcheck on a message store of 5000 messages, 1000 of them deleted: the
// check a user runs (under the store's lock: both files, the cross-check,
// the status of every record) and the repair of a store whose free chain a
// killed delivery broke (data file and index rewritten, stamp renewed).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_network.h"
#include "console/console.h"
#include "keyfiles/engine.h"
#include "stores/message_store.h"
#include "stores/message_store_files.h"
#include "stores/scramble.h"
#include "terminal/headless_platform.h"
#include "tools/network_check.h"

namespace {

constexpr int kMessages = 5000;
constexpr int kDeleted = 1000;

// BOB's store with kMessages messages, every second one of the first
// 2 * kDeleted deleted.
struct Store : bench::BenchNetwork {
  Store() : BenchNetwork("deskcheck-bench") {
    for (int n = 0; n < kMessages; ++n) Deliver(n);
    keyfiles::DataFile data;
    keyfiles::IndexFile x;
    if (stores::OpenStore(dir + "/B", data, x)) {
      for (int ref = 2; ref <= 2 * kDeleted; ref += 2) {
        stores::MessageRecord record{};
        keyfiles::GetRec(data, ref, record.data());
        const auto entry = stores::ReadMessageRecord(record, ref);
        stores::DeleteMessage(data, x, ref, entry.Date, entry.Time);
      }
      stores::CloseStore(data, x);
    }
  }
};

void BM_CheckStore(benchmark::State& state) {
  Store store;
  for (auto _ : state) {
    const tools::FileReport report = tools::CheckMessageStore(store.dir + "/B", "B", false, /*syncs=*/false);
    if (report.state != tools::FileState::kClean) state.SkipWithError(report.summary.c_str());
  }
  state.counters["records"] = benchmark::Counter(static_cast<double>(kMessages) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CheckStore)->Unit(benchmark::kMillisecond);

void BM_RepairBrokenFreeChain(benchmark::State& state) {
  Store store;
  const std::string dat = store.dir + "/B/Message.dat";
  for (auto _ : state) {
    state.PauseTiming();
    {
      // The header of a delivery killed after it reused the free head.
      std::fstream file(dat, std::ios::in | std::ios::out | std::ios::binary);
      const char head[4] = {3, 0, 0, 0};  // record 3 holds a message
      file.write(head, 4);
    }
    state.ResumeTiming();
    const tools::FileReport report = tools::CheckMessageStore(store.dir + "/B", "B", true, /*syncs=*/false);
    if (report.state != tools::FileState::kRepaired) state.SkipWithError(report.summary.c_str());
  }
  state.counters["records"] = benchmark::Counter(static_cast<double>(kMessages) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RepairBrokenFreeChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
