// Costs of the shared-file sequences of the message stores and stations:
// one delivery (lock, open, add record and key, close, stamp, release), one
// stamp check as the poll does it every 101st pass, one listing of a store,
// and one station load under its lock.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_network.h"
#include "windows/stamp_poll.h"
#include "console/console.h"
#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "sharing/change_stamp.h"
#include "stores/message_store.h"
#include "stores/message_store_files.h"
#include "stores/scramble.h"
#include "stores/news_record.h"
#include "news/stations.h"
#include "terminal/headless_platform.h"

namespace {

// BOB's empty store in a fresh user directory.
struct Network : bench::BenchNetwork {
  Network() : BenchNetwork("msgnews-bench") {}
};

constexpr int kDeliveriesPerStore = 5000;

void BM_DeliverMessage(benchmark::State& state) {
  auto net = std::make_unique<Network>();
  int n = 0;
  for (auto _ : state) {
    if (n == kDeliveriesPerStore) {  // keep the store at a realistic size
      state.PauseTiming();
      net.reset();
      net = std::make_unique<Network>();
      n = 0;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(net->Deliver(n++));
  }
}
BENCHMARK(BM_DeliverMessage);

void BM_StampCheck(benchmark::State& state) {
  Network net;
  net.Deliver(0);
  const std::string name = net.dir + "/B/Message.dat";
  for (auto _ : state) {
    windows::ReadStamp(name, net.sender);
    benchmark::DoNotOptimize(net.sender.LastStamp);
  }
}
BENCHMARK(BM_StampCheck);

void BM_ListStore(benchmark::State& state) {
  Network net;
  for (int n = 0; n < state.range(0); ++n) net.Deliver(n);
  for (auto _ : state) {
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    stores::OpenStore(net.dir + "/B", data, index);
    int count = 0;
    stores::ListMessages(data, index, [&](const stores::MessageEntry&) { ++count; });
    stores::CloseStore(data, index);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_ListStore)->Arg(10)->Arg(500);

void BM_LoadStation(benchmark::State& state) {
  Network net;
  const std::string station = net.dir + "/SPORT.DAT";
  keyfiles::DataFile file;
  keyfiles::MakeFile(file, station, stores::kStationRecLen);
  for (int i = 0; i < state.range(0); ++i) {
    const stores::NewsRecord record = stores::BuildNewsRecord({"9", "ANN", "ITEM " + std::to_string(i)});
    keyfiles::DataRef ref = 0;
    keyfiles::AddRec(file, ref, record.data());
  }
  keyfiles::CloseFile(file);
  news::Stations stations(net.console, platform::FileSystem::Posix(), sharing::SyncPolicy{});
  for (auto _ : state) stations.SetUpStation(station, "SPORT");
}
BENCHMARK(BM_LoadStation)->Arg(10)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
