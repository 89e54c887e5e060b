// Many workstations at once: readers that list a store as fast as they
// can never make a delivery fail, and kills at random moments of
// concurrent deliveries and deletions lose nothing that was reported done
// and leave whole files. The stations' case:
// tests/news/station_contention_test.cpp.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "messaging/message_window.h"
#include "stores/scramble.h"
#include "tests/support/change_contention.h"
#include "tests/support/shared_files_check.h"

namespace sharing {
namespace {

using changeloop::kPerWriter;
using changeloop::kWriters;
using sharedcheck::CountOf;

// Both tests work on one real store directory and tell messages apart by text alone, since sender,
// recipient, date and time are the same in every delivery. In the first, readers reload the store
// in a loop while writers deliver, and the listing must then hold exactly the texts sent. In the
// second, worker processes announce each step on a pipe, the parent kills and replaces them at
// random, and the collected announcements are compared with the final listing.
class ChangeContentionTest : public changeloop::ContentionTest {
 protected:
  stores::DeliveryResult Deliver(const std::string& text) {
    return stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, dir_.Path(), stores::Recipient{console::PadRight("BOB", 16), "B"},
                                     console::PadRight("ALICE", 16),
                                     {stores::PrepareLine(text), stores::PrepareLine(""),
                                      stores::PrepareLine(""), stores::PrepareLine("")},
                                     "26.12.22 Tue", "10:00:00");
  }
};

TEST_F(ChangeContentionTest, ListingsNeverTurnAwayADelivery) {
  msgnews::MakeStore(Path("B"));
  // Gives 1 if the store was ever not found, 2 if no reload succeeded before the stop, otherwise
  // 0. Other reload results are passed over and tried again.
  const auto reader = [&] {
    long loads = 0;
    while (!Stopped()) {
      messaging::MessageWindow window(console_);
      window.UserDir = dir_.Path();
      window.MessageDir = Path("B");
      const auto result = window.ReloadMessages();
      if (result == messaging::MessageWindow::ReloadResult::kNoStore) return 1;
      loads += result == messaging::MessageWindow::ReloadResult::kLoaded ? 1 : 0;
    }
    return loads > 0 ? 0 : 2;
  };
  const auto writer = [&](int w) {
    int refused = 0;
    for (int i = 0; i < kPerWriter; ++i) {
      const std::string text = "W" + std::to_string(w) + "N" + std::to_string(i);
      if (Deliver(text) != stores::DeliveryResult::kDelivered) ++refused;
    }
    return refused;
  };
  for (int code : RunWithReaders(reader, writer)) EXPECT_EQ(code, 0) << "deliveries refused";
  EXPECT_EQ(sharedcheck::StoreProblem(Path("B")), "");
  const auto texts = sharedcheck::ListedTexts(Path("B"));
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(kWriters * kPerWriter));
  for (int w = 0; w < kWriters; ++w) {
    // Together with the total above, one of each expected text leaves no room for a duplicate or a
    // stray message.
    for (int i = 0; i < kPerWriter; ++i) {
      const std::string text = "W" + std::to_string(w) + "N" + std::to_string(i);
      ASSERT_EQ(CountOf(texts, text), 1) << text;
    }
  }
}

// A worker of the kill loop: reports on its pipe what it is about to do
// ("A text") and what it did ("D text"), so that the parent knows what must
// be in the store after any kill.
struct Worker {
  pid_t pid = -1;
  int pipe = -1;
  bool deleter = false;
};

TEST_F(ChangeContentionTest, RandomKillsOfDeliveriesAndDeletionsLoseNothingReported) {
  msgnews::MakeStore(Path("B"));
  std::mt19937 random(20261222);
  int nextId = 0;
  const auto spawn = [&](bool deleter) {
    int fds[2];
    if (::pipe(fds) != 0) return Worker{};
    // Taken in the parent before the worker starts, so a replacement never repeats a dead worker's
    // texts: K7N3 is message 3 of worker 7.
    const int id = nextId++;
    const pid_t pid = msgnews::Spawn([&, deleter, id] {
      ::close(fds[0]);
      // A short line in a single write goes into the pipe whole, so a kill does not leave half an
      // announcement.
      const auto say = [&](char what, const std::string& text) {
        const std::string line = std::string(1, what) + " " + text + "\n";
        return ::write(fds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
      };
      if (!deleter) {
        for (int i = 0; i < 8; ++i) {
          const std::string text = "K" + std::to_string(id) + "N" + std::to_string(i);
          // Said before the delivery: a kill in between leaves an A without a D, and such a text
          // may be listed or not. Said afterwards, a stored message could look like one never
          // sent.
          if (!say('A', text)) return 1;
          if (Deliver(text) == stores::DeliveryResult::kDelivered && !say('D', text)) return 1;
        }
      } else {
        for (int i = 0; i < 8; ++i) {
          messaging::MessageWindow window(console_);
          window.UserDir = dir_.Path();
          window.MessageDir = Path("B");
          if (window.ReloadMessages() != messaging::MessageWindow::ReloadResult::kLoaded) continue;
          // Leaves small stores alone, so that some reported deliveries remain to be checked at
          // the end.
          if (window.Count < 10) continue;
          window.GoFirst();
          const std::string text = console::TrimRight(window.Text.substr(0, 40));
          if (!say('X', text)) return 1;
          if (window.DeleteCurrentMessage() && !say('Y', text)) return 1;
        }
      }
      ::pause();  // until killed
      return 0;
    });
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    return Worker{pid, fds[0], deleter};
  };
  std::map<char, std::set<std::string>> said;
  std::map<int, std::string> partial;
  // Called once the worker is dead. The read end does not block, so the loop ends when the pipe is
  // empty.
  const auto drain = [&](Worker& worker) {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(worker.pipe, buffer, sizeof buffer)) > 0) partial[worker.pipe].append(buffer, static_cast<std::size_t>(got));
    std::string& text = partial[worker.pipe];
    std::size_t end;
    while ((end = text.find('\n')) != std::string::npos) {
      // For "A K0N1" the newline is at 6, so the 4 characters from position 2, "K0N1", go into the
      // set for 'A'.
      if (end >= 2) said[text[0]].insert(text.substr(2, end - 2));
      text.erase(0, end + 1);
    }
  };

  std::vector<Worker> workers;
  // Three deliverers and one deleter; a victim is replaced by its own kind, so the mix stays the
  // same.
  for (int i = 0; i < 4; ++i) workers.push_back(spawn(i == 3));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int kills = 0;
  while (kills < 300 && std::chrono::steady_clock::now() < deadline) {
    std::uniform_int_distribution<int> pick(0, static_cast<int>(workers.size()) - 1);
    std::uniform_int_distribution<int> wait(0, 4000);
    Worker& victim = workers[static_cast<std::size_t>(pick(random))];
    ::usleep(static_cast<useconds_t>(wait(random)));
    ::kill(victim.pid, SIGKILL);
    ::waitpid(victim.pid, nullptr, 0);
    // Only after waitpid is it certain that nothing more will be written; what the worker said
    // before it died is still in the pipe.
    drain(victim);
    ::close(victim.pipe);
    ++kills;
    victim = spawn(victim.deleter);
    // A failed pipe gives pid -1, and kill with -1 signals every process this user may signal, so
    // the test must stop before another round.
    ASSERT_GT(victim.pid, 0);
  }
  for (Worker& worker : workers) {
    ::kill(worker.pid, SIGKILL);
    ::waitpid(worker.pid, nullptr, 0);
    drain(worker);
    ::close(worker.pipe);
  }
  EXPECT_GE(kills, 100);

  // The last kills may have cut a change short, so the store is first taken over as the next
  // holder of the lock would; the checks below describe the state after that.
  sharedcheck::AsNextHolder(Path("B/Message.dat"));
  EXPECT_EQ(sharedcheck::StoreProblem(Path("B")), "");
  EXPECT_FALSE(msgnews::JournalInFlight(Path("B/Message.JNL")));
  const auto texts = sharedcheck::ListedTexts(Path("B"));
  for (const auto& text : texts) {
    EXPECT_EQ(CountOf(texts, text), 1) << text;
    EXPECT_EQ(said['A'].count(text), 1U) << "never sent: " << text;
  }
  int kept = 0;
  for (const auto& text : said['D']) {
    // A deleter killed between X and Y may or may not have removed the message, so neither outcome
    // is held against the store.
    if (said['X'].count(text) != 0) continue;  // deleted, or about to be
    EXPECT_EQ(CountOf(texts, text), 1) << "reported delivered, missing: " << text;
    ++kept;
  }
  for (const auto& text : said['Y']) EXPECT_EQ(CountOf(texts, text), 0) << "reported deleted, present: " << text;
  // Without this, a run in which every reported delivery was skipped would pass with nothing
  // checked.
  EXPECT_GT(kept, 0);
  EXPECT_EQ(Deliver("AFTER"), stores::DeliveryResult::kDelivered);
  EXPECT_EQ(CountOf(sharedcheck::ListedTexts(Path("B")), "AFTER"), 1);
  EXPECT_EQ(sharedcheck::StoreProblem(Path("B")), "");
}

}  // namespace
}  // namespace sharing
