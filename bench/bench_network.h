// The network the delivery benchmarks run on: a fresh user directory under
// $TMPDIR (or /tmp) with BOB's empty message store "B", and ALICE's side of a delivery
// into it as the send dialog makes it. Removed with everything in it when
// the object goes away.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/temp_folder.h"
#include "console/console.h"
#include "keyfiles/engine.h"
#include "stores/message_store.h"
#include "stores/scramble.h"
#include "terminal/headless_platform.h"
#include "tools/message_store_setup.h"
#include "windows/list_window.h"

namespace bench {

struct BenchNetwork {
  // `name` names the directory: $TMPDIR/<name>-XXXXXX.
  explicit BenchNetwork(const std::string& name) {
    dir = FreshTempFolder(name);
    keyfiles::KeyFilesInit();
    std::string problem;
    (void)tools::EnsureMessageStore(dir + "/B", /*syncs=*/false, &problem);
  }
  ~BenchNetwork() { std::filesystem::remove_all(dir); }
  BenchNetwork(const BenchNetwork&) = delete;
  BenchNetwork& operator=(const BenchNetwork&) = delete;

  // Message n from ALICE to BOB, at the n-th second of the day (a key of its
  // own), following `sync`.
  stores::DeliveryResult Deliver(int n, const sharing::SyncPolicy& sync = {}) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", n / 3600 % 24, n / 60 % 60, n % 60);
    return stores::DeliverMessage(platform::FileSystem::Posix(), sync, dir, stores::Recipient{"BOB", "B"}, "ALICE",
                                  lines, "26.12.22 Tue", time);
  }

  std::string dir;
  terminal::HeadlessPlatform platform;
  console::Console console{platform};
  windows::ListWindow sender{console, 1, 1, 1, 1, 1, false};
  stores::StoredLines lines{stores::PrepareLine("A MESSAGE"), stores::PrepareLine(""),
                               stores::PrepareLine(""), stores::PrepareLine("")};
};

}  // namespace bench
