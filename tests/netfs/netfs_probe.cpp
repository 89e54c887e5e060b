// The parts of the network file system tests that run inside a network:
// tests/netfs/netfs_test.sh builds the network (a server and two client
// mounts of one shared directory) and runs these cases in it, each told its
// paths through NETFS_* variables. Without them a case is skipped, so the
// program does nothing when run alone.
//
//   CheckStore      the store's files whole and cross-checked, and every
//                   message of every writer in it exactly once
//   CheckStation    the station whole, every broadcast item in it once
//   StampTwoChangesInOneSecond  two stamps in one second, both seen as
//                   changes through the other client's mount, by the
//                   poll's status read and by a read of the opened stamp
//   DeskShowsMessageFromOtherClient  a desk on client 1 sends, the desk on
//                   client 2 shows it within its store's poll period (two
//                   periods: the store and the station take turns) plus a
//                   second
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "keyfiles/checker.h"
#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "stores/message_record.h"
#include "stores/message_store.h"
#include "stores/message_store_files.h"
#include "stores/scramble.h"
#include "stores/news_record.h"
#include "platform/stamp_file.h"
#include "platform/stamp_status.h"

#ifdef DESKHALL_HAVE_VTERM
#include "tests/support/pty_session.h"
#endif

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// "NAME N007": the text a writer gives its n-th message or item.
std::string ItemText(const std::string& writer, int n) {
  char number[16];
  std::snprintf(number, sizeof number, " N%03d", n);
  return writer + number;
}

// Counts of the expected texts among `seen` (trailing blanks removed):
// prints how many arrived and fails for a missing, doubled or foreign one.
void ExpectEachOnce(const std::vector<std::string>& seen, const std::vector<std::string>& writers, int count,
                    const char* what) {
  std::map<std::string, int> times;
  for (const std::string& text : seen) ++times[console::TrimRight(text)];
  int present = 0, doubled = 0;
  for (const std::string& writer : writers) {
    for (int n = 0; n < count; ++n) {
      const auto found = times.find(ItemText(writer, n));
      if (found == times.end()) {
        ADD_FAILURE() << "missing: " << ItemText(writer, n);
        continue;
      }
      ++present;
      if (found->second != 1) {
        ++doubled;
        ADD_FAILURE() << found->first << " is there " << found->second << " times";
      }
      times.erase(found);
    }
  }
  for (const auto& [text, n] : times) ADD_FAILURE() << "unexpected: \"" << text << "\" (" << n << " times)";
  const int expected = static_cast<int>(writers.size()) * count;
  std::printf("netfs: %d of %d %s, %d doubled, %zu unexpected\n", present, expected, what, doubled, times.size());
}

TEST(NetFs, CheckStore) {
  const std::string dir = Env("NETFS_STORE_DIR");
  if (dir.empty()) GTEST_SKIP() << "NETFS_STORE_DIR not set";
  const std::vector<std::string> writers = Split(Env("NETFS_WRITERS"));
  const int count = std::atoi(Env("NETFS_COUNT").c_str());

  std::string problem;
  const bool dataWhole = keyfiles::CheckDataFile(stores::StoreDataName(dir), stores::kMessageRecLen, &problem);
  EXPECT_TRUE(dataWhole) << problem;
  const bool indexWhole = keyfiles::CheckIndex(stores::StoreIndexName(dir), stores::kMessageKeyLen,
                                               stores::kMessageKeyDups, &problem);
  EXPECT_TRUE(indexWhole) << problem;

  // The cross-check: every key names a record in use, once, and every
  // record in use has its key.
  keyfiles::KeyFilesInit();
  keyfiles::DataFile data;
  keyfiles::IndexFile index;
  ASSERT_TRUE(stores::OpenStore(dir, data, index));
  const std::int32_t used = keyfiles::UsedRecCount(data);
  std::vector<std::string> texts;
  std::map<keyfiles::DataRef, int> refs;
  stores::ListMessages(data, index, [&](const stores::MessageEntry& entry) {
    ++refs[entry.RecNo];
    texts.push_back(entry.Text.substr(0, stores::kLineLength));
  });
  stores::CloseStore(data, index);
  int sharedRefs = 0;
  for (const auto& [ref, n] : refs) sharedRefs += n > 1 ? 1 : 0;
  EXPECT_EQ(static_cast<std::int32_t>(texts.size()), used) << "keys against records in use";
  EXPECT_EQ(sharedRefs, 0) << "records named by more than one key";
  const bool crossClean = static_cast<std::int32_t>(texts.size()) == used && sharedRefs == 0;
  std::printf("netfs: store check: data file %s, index %s, cross-check %s (%zu keys, %d records in use)\n",
              dataWhole ? "clean" : "DAMAGED", indexWhole ? "clean" : "DAMAGED", crossClean ? "clean" : "FAILED",
              texts.size(), used);
  ExpectEachOnce(texts, writers, count, "deliveries");
}

TEST(NetFs, CheckStation) {
  const std::string station = Env("NETFS_STATION");
  if (station.empty()) GTEST_SKIP() << "NETFS_STATION not set";
  const std::vector<std::string> writers = Split(Env("NETFS_WRITERS"));
  const int count = std::atoi(Env("NETFS_COUNT").c_str());

  std::string problem;
  const bool whole = keyfiles::CheckDataFile(station, stores::kStationRecLen, &problem);
  EXPECT_TRUE(whole) << problem;
  keyfiles::KeyFilesInit();
  keyfiles::DataFile data;
  keyfiles::OpenFile(data, station, stores::kStationRecLen);
  ASSERT_TRUE(keyfiles::CallOK());
  std::vector<std::string> texts;
  int inUse = 0;
  for (keyfiles::DataRef ref = 1; ref < keyfiles::FileRecCount(data); ++ref) {
    stores::NewsRecord record{};
    keyfiles::GetRec(data, ref, record.data());
    if (stores::NewsRecordStatus(record) != 0) continue;  // on the free chain
    ++inUse;
    texts.push_back(stores::ReadNewsRecord(record).NewsText);
  }
  const std::int32_t used = keyfiles::UsedRecCount(data);
  keyfiles::CloseFile(data);
  // The header's count also holds the first record newsprep writes, which
  // is no news item.
  EXPECT_LE(inUse, used) << "news items against the header's count of records in use";
  std::printf("netfs: station check: data file %s, %d news items, %d records in use\n", whole ? "clean" : "DAMAGED",
              inUse, used);
  // Items other than the writers' (the station's first item) are left out.
  std::vector<std::string> writersItems;
  for (const std::string& text : texts) {
    for (const std::string& writer : writers) {
      if (text.rfind(writer + " N", 0) == 0) {
        writersItems.push_back(text);
        break;
      }
    }
  }
  ExpectEachOnce(writersItems, writers, count, "broadcasts");
}

TEST(NetFs, StampTwoChangesInOneSecond) {
  const std::string writerSide = Env("NETFS_STAMP_WRITER");
  const std::string readerSide = Env("NETFS_STAMP_READER");
  if (writerSide.empty() || readerSide.empty()) GTEST_SKIP() << "NETFS_STAMP_WRITER/READER not set";
  ASSERT_EQ(platform::ReplaceStampFile(writerSide), platform::dos::kOk);
  // Two writes at once, well within one second of the file system's clock:
  // each renewal is a change (the stamp's length is one more each time),
  // on a file system with whole seconds too, and its time is the clock's,
  // never ahead of it.
  platform::StampIdentity before, first, second;
  ASSERT_EQ(platform::ReadStampFile(readerSide, &before), platform::dos::kOk);
  ASSERT_EQ(platform::ReplaceStampFile(writerSide), platform::dos::kOk);
  ASSERT_EQ(platform::ReadStampFile(writerSide, &first), platform::dos::kOk);
  ASSERT_EQ(platform::ReplaceStampFile(writerSide), platform::dos::kOk);
  ASSERT_EQ(platform::ReadStampFile(writerSide, &second), platform::dos::kOk);
  std::printf("netfs: stamp times %s (%lld.%09lld and %lld.%09lld)\n",
              first.nanoseconds == 0 && second.nanoseconds == 0 ? "in whole seconds" : "with nanoseconds",
              static_cast<long long>(first.seconds), static_cast<long long>(first.nanoseconds),
              static_cast<long long>(second.seconds), static_cast<long long>(second.nanoseconds));
  const auto same = [](const platform::StampIdentity& a, const platform::StampIdentity& b) {
    return a.inode == b.inode && a.size == b.size && a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
  };
  EXPECT_FALSE(same(first, second)) << "two writes at once look alike on the writing client";
  EXPECT_EQ(second.size, first.size + 1) << "the second renewal does not count one more";
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_LE(second.seconds, now + 2) << "the stamp's time runs ahead of the clock";
  // The other client: each write is a change there too. It may see it
  // only after its attribute time: wait at most 3 s. First the poll's read
  // (one status call, answered from what the name's lookup brought), then
  // the read of the opened stamp.
  const auto pollStart = std::chrono::steady_clock::now();
  platform::StampIdentity polled{};
  bool polledSecond = false;
  for (int i = 0; i < 300 && !polledSecond; ++i) {
    ASSERT_EQ(platform::StatStampFile(readerSide, &polled), platform::dos::kOk);
    polledSecond = same(polled, second);
    if (!polledSecond) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(polledSecond) << "the poll's read on the other client never saw the second write";
  std::printf("netfs: the poll's read on the other client: second write %s after %lld ms\n",
              polledSecond ? "seen" : "NOT seen",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - pollStart)
                                         .count()));
  platform::StampIdentity seen{};
  bool changed = false;
  for (int i = 0; i < 300 && !changed; ++i) {
    ASSERT_EQ(platform::ReadStampFile(readerSide, &seen), platform::dos::kOk);
    changed = !same(seen, before);
    if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(changed) << "the other client never saw the two writes";
  EXPECT_TRUE(same(seen, second)) << "the other client sees the second write";
  std::printf("netfs: two stamp writes at once: %s on the other client\n",
              changed && same(seen, second) ? "seen as a change" : "NOT seen");
}

#ifdef DESKHALL_HAVE_VTERM

void Type(testsupport::PtySession& desk, const std::string& text) {
  for (const char c : text) desk.SendKey(c == ' ' ? "Space" : std::string(1, c));
}

std::unique_ptr<testsupport::PtySession> StartDesk(const std::string& net, const std::string& letter) {
  testsupport::PtyOptions options;
  options.argv = {testsupport::BinaryPath("deskhall"), net, net + "/menus/" + letter, "0", "0", "1", "1"};
  options.cwd = net;
  auto desk = std::make_unique<testsupport::PtySession>(options);
  EXPECT_TRUE(desk->WaitForRow(13, "Menu Choices", 15000)) << desk->Screen();
  return desk;
}

TEST(NetFs, DeskShowsMessageFromOtherClient) {
  const std::string net1 = Env("NETFS_NET1");
  const std::string net2 = Env("NETFS_NET2");
  const int delay = std::atoi(Env("NETFS_NEWS_DELAY").c_str());
  if (net1.empty() || net2.empty() || delay <= 0) GTEST_SKIP() << "NETFS_NET1/NET2/NEWS_DELAY not set";
  // The poll period is 101 ticks of 10 ms; on a network file system the
  // desk's two stamps (its store's and its station's) take turns, so the
  // store's is read every second period.
  const int pollPeriodMs = 2 * 101 * 10;

  auto bob = StartDesk(net2, "B");
  ASSERT_TRUE(bob->WaitForRow(6, "No Message!", 15000)) << bob->Screen();
  auto alice = StartDesk(net1, "A");
  alice->SendKey("0");  // the message center takes the keyboard
  ASSERT_TRUE(alice->WaitForRow(4, " 0 of  0", 15000)) << alice->Screen();
  alice->SendKey("Insert");
  ASSERT_TRUE(alice->WaitForText("<ENTER>=Finish", 15000)) << alice->Screen();
  alice->SendKey("Down");  // BOB, second in name order
  alice->SendKey("Space");
  alice->SendKey("Enter");
  ASSERT_TRUE(alice->WaitForText("Selected Recipients", 15000)) << alice->Screen();
  Type(*alice, "over the network");
  for (int line = 0; line < 3; ++line) alice->SendKey("Enter");
  bob->Pump(pollPeriodMs + 200);  // BOB's desk has its first stamp read behind it
  const auto sent = std::chrono::steady_clock::now();
  alice->SendKey("Enter");  // the fourth line: delivered now
  const bool shown = bob->WaitForRow(7, "OVER THE NETWORK", pollPeriodMs + 10000);
  const auto shownAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(shown) << bob->Screen();
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(shownAt - sent).count();
  std::printf("netfs: send to shown on the other client: %lld ms (store's poll period %d ms, bound %d ms)\n", ms,
              pollPeriodMs, pollPeriodMs + 1000);
  EXPECT_LE(ms, pollPeriodMs + 1000);
  ASSERT_TRUE(alice->WaitForRow(4, " 0 of  0", 15000)) << alice->Screen();
  for (auto* desk : {alice.get(), bob.get()}) {
    desk->SendKey("Esc");
    desk->SendKey("Esc");
    EXPECT_TRUE(desk->WaitExit(10000, nullptr));
  }
}

#endif  // DESKHALL_HAVE_VTERM

}  // namespace
