// What the sync setting costs a delivery: the real path (the store's lock,
// the rollback journal, the record and key, the change stamp, the release)
// with syncs off (the default) and on (SYNC.ON in the user directory), and
// beside it SQLite doing the same work (open, insert a record with its
// key, close) with synchronous=OFF and synchronous=FULL.
//
// Args {sync, journal}: {0, 1} the default (the journal, no syncs), {1, 1}
// syncs, {0, 0} the files written directly without the journal (for
// comparison only). A store is started afresh every 5000
// deliveries, so that it stays at a realistic size.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_network.h"
#include "console/console.h"
#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "stores/message_store.h"
#include "stores/scramble.h"
#include "platform/file_system.h"
#include "terminal/headless_platform.h"
#include "sharing/shared_change.h"
#include "sharing/sync_setting.h"

#ifdef DESKHALL_BENCH_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int kDeliveriesPerStore = 5000;

// BOB's empty store, with SYNC.ON in the user directory when `sync`.
struct Network : bench::BenchNetwork {
  explicit Network(bool sync) : BenchNetwork("delivery-sync-bench") {
    if (sync) std::fclose(std::fopen(SyncFile().c_str(), "wb"));
    policy = sharing::ReadSyncPolicy(platform::FileSystem::Posix(), dir, sharing::WorkstationSyncOn());
  }
  ~Network() { std::remove(SyncFile().c_str()); }
  std::string SyncFile() const { return dir + "/" + sharing::kNetworkSyncFileName; }
  // The network's policy as a program opening it reads it.
  sharing::SyncPolicy policy;
};

void BM_DeliverMessage(benchmark::State& state) {
  const bool sync = state.range(0) != 0;
  auto net = std::make_unique<Network>(sync);
  if (net->policy.On() != sync) {
    state.SkipWithError("the sync setting did not follow SYNC.ON (is DESKHALL_SYNC set?)");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    if (n == kDeliveriesPerStore) {
      state.PauseTiming();
      net.reset();
      net = std::make_unique<Network>(sync);
      n = 0;
      state.ResumeTiming();
    }
    if (net->Deliver(n++, net->policy) != stores::DeliveryResult::kDelivered) {
      state.SkipWithError("a delivery failed");
      break;
    }
  }
}
BENCHMARK(BM_DeliverMessage)->ArgNames({"sync"})->Args({0})->Args({1});

#ifdef DESKHALL_BENCH_SQLITE

// One SQLite database with the message store's record and key.
struct SqliteStore {
  explicit SqliteStore(bool sync) : synchronous(sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF") {
    dir = bench::FreshTempFolder("delivery-sync-sqlite");
    path = dir + "/messages.db";
    sqlite3* db = Open();
    sqlite3_exec(db,
                 "CREATE TABLE messages(id INTEGER PRIMARY KEY, key BLOB NOT NULL, body BLOB NOT NULL);"
                 "CREATE INDEX messages_key ON messages(key);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ~SqliteStore() { std::filesystem::remove_all(dir); }

  sqlite3* Open() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return nullptr;
    }
    sqlite3_exec(db, synchronous, nullptr, nullptr, nullptr);
    return db;
  }

  // Open, insert, close: what a delivery from another workstation does.
  bool Deliver(int n) {
    sqlite3* db = Open();
    if (db == nullptr) return false;
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, "INSERT INTO messages(key, body) VALUES(?, ?)", -1, &st, nullptr) == SQLITE_OK;
    if (ok) {
      char key[24];
      std::snprintf(key, sizeof key, "26.12.22%08d", n % 100000000);
      sqlite3_bind_blob(st, 1, key, 16, SQLITE_TRANSIENT);
      sqlite3_bind_blob(st, 2, body, stores::kMessageRecLen, SQLITE_STATIC);
      ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
  }

  const char* synchronous;
  std::string dir;
  std::string path;
  unsigned char body[stores::kMessageRecLen] = {};
};

void BM_SqliteDeliver(benchmark::State& state) {
  const bool sync = state.range(0) != 0;
  auto store = std::make_unique<SqliteStore>(sync);
  int n = 0;
  for (auto _ : state) {
    if (n == kDeliveriesPerStore) {
      state.PauseTiming();
      store.reset();
      store = std::make_unique<SqliteStore>(sync);
      n = 0;
      state.ResumeTiming();
    }
    if (!store->Deliver(n++)) {
      state.SkipWithError("an insert failed");
      break;
    }
  }
}
// sync:0 is synchronous=OFF, sync:1 synchronous=FULL (SQLite's default).
BENCHMARK(BM_SqliteDeliver)->ArgName("sync")->Arg(0)->Arg(1);

#endif

}  // namespace

BENCHMARK_MAIN();
