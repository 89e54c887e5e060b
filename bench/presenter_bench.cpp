// How many bytes the terminal presenter sends: for drawing the whole desk on
// a blank screen, and for the steps of the main loop that change little (a
// ticker step changes one row, a clock tick a few cells). Counters per
// iteration:
//   bytes_sent     bytes written to the terminal
//   cells_changed  cells of the VideoPage that differ from the last frame
//   cell_bytes     2 x cells_changed, the video memory a PC would have written
//   sent_per_cell  bytes_sent / cells_changed
// The terminal is xterm-256color on a pseudo-terminal whose master side the
// benchmark reads. Each frame is drained with a short wait, so the
// iterations are fixed and the times are of Present alone. The write()
// calls per frame, the first frame of the real desk against a program that
// writes the same cells, its idle wake-ups and its key latency are measured
// by bench/presenter_syscalls.sh, which also runs this benchmark under
// strace.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <memory>
#include <string>

#include "terminal/terminal_platform.h"

namespace {

using terminal::VideoPage;

void Put(VideoPage& page, int column, int row, const std::string& text, std::uint8_t attribute) {
  for (const char c : text) {
    if (column > VideoPage::kColumns) break;
    page.Char(column, row) = static_cast<std::uint8_t>(c);
    page.Attr(column, row) = attribute;
    ++column;
  }
}

void Box(VideoPage& page, int left, int top, int right, int bottom, std::uint8_t attribute) {
  Put(page, left, top, "\xDA" + std::string(right - left - 1, '\xC4') + "\xBF", attribute);
  for (int row = top + 1; row < bottom; ++row) {
    Put(page, left, row, "\xB3" + std::string(right - left - 1, ' ') + "\xB3", attribute);
  }
  Put(page, left, bottom, "\xC0" + std::string(right - left - 1, '\xC4') + "\xD9", attribute);
}

const std::string kTicker =
    "  +++ NETWORK NEWS +++ SERVER MAINTENANCE TONIGHT AT 22:00 +++ NEW PRINTER IN ROOM 4 +++ "
    "LUNCH MENU: SOUP OF THE DAY +++ ";

// A page shaped like the desk: title bar with clock, main menu, submenu,
// message center, ticker and status line in their colours.
void DrawDesk(VideoPage& page, int tickerOffset, const std::string& clock) {
  for (int row = 1; row <= VideoPage::kRows; ++row) Put(page, 1, row, std::string(80, '\xB0'), 0x17);
  Put(page, 1, 1, std::string(80, ' '), 0x70);
  Put(page, 2, 1, "DESKHALL  \xB3  User: ANNA MILLER", 0x70);
  Put(page, 58, 1, "90.05.23 Wed  " + clock, 0x70);
  Box(page, 2, 3, 39, 15, 0x1F);
  Put(page, 4, 3, " Main Menu ", 0x1E);
  const char* entries[] = {"Message Center", "Word Processor", "Spreadsheet", "Database", "Accounting",
                           "Mail Merge",     "Utilities",      "DOS Shell",   "Games",    "News Stations"};
  for (int i = 0; i < 10; ++i) {
    Put(page, 4, 4 + i, std::to_string((i + 1) % 10) + "  " + entries[i], i == 0 ? 0x70 : 0x1F);
  }
  Box(page, 42, 3, 79, 15, 0x3F);
  Put(page, 44, 3, " Submenu ", 0x3E);
  for (int i = 0; i < 9; ++i) Put(page, 44, 4 + i, "ENTRY " + std::to_string(i + 1) + " \x1A C:\\APPS\\PROG.EXE", 0x30);
  Box(page, 2, 16, 79, 22, 0x4F);
  Put(page, 4, 16, " Message Center \xE9\xCD\xE3 ", 0x4E);
  for (int i = 0; i < 5; ++i) Put(page, 4, 17 + i, "FROM B  90.05.23 09:0" + std::to_string(i) + "  MEETING MOVED TO ROOM 2", 0x4F);
  std::string ticker;
  for (int i = 0; i < 78; ++i) ticker.push_back(kTicker[(tickerOffset + i) % kTicker.size()]);
  Put(page, 2, 24, ticker, 0x1E);
  Put(page, 1, 25, std::string(80, ' '), 0x70);
  Put(page, 2, 25, "F1 Help  F10 About  Alt-L Lock  Esc Leave", 0x70);
  page.cursorColumn = 5;
  page.cursorRow = 4;
}

int ChangedCells(const VideoPage& a, const VideoPage& b) {
  int changed = 0;
  for (int i = 0; i < VideoPage::kCellBytes; i += 2) {
    if (a.bytes[i] != b.bytes[i] || a.bytes[i + 1] != b.bytes[i + 1]) ++changed;
  }
  return changed;
}

// The terminal platform on a pty, as on a real terminal; the bytes it sends
// are read from the master side and counted after each frame.
class CountedTerminal {
 public:
  CountedTerminal() {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    fcntl(master_, F_SETFL, O_NONBLOCK);
    terminal_ = std::make_unique<terminal::TerminalPlatform>(slave_, slave_, "xterm-256color");
  }
  ~CountedTerminal() {
    terminal_.reset();
    Drain();
    close(slave_);
    close(master_);
  }
  terminal::TerminalPlatform& Terminal() { return *terminal_; }
  // Reads until the pty has had nothing more for a few milliseconds (the
  // kernel hands written bytes to the master side asynchronously).
  std::size_t Drain() {
    std::size_t total = 0;
    char buffer[65536];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 3) > 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    return total;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::unique_ptr<terminal::TerminalPlatform> terminal_;
};

void Report(benchmark::State& state, double bytes, double cells) {
  const double n = static_cast<double>(state.iterations());
  state.counters["bytes_sent"] = bytes / n;
  state.counters["cells_changed"] = cells / n;
  state.counters["cell_bytes"] = 2 * cells / n;
  state.counters["sent_per_cell"] = cells > 0 ? bytes / cells : 0;
}

void BM_DrawWholeDesk(benchmark::State& state) {
  CountedTerminal counted;
  auto& terminal = counted.Terminal();
  VideoPage desk;
  DrawDesk(desk, 0, "09:05:07");
  VideoPage blank;
  for (int i = 0; i < VideoPage::kCellBytes; i += 2) {
    blank.bytes[i] = ' ';
    blank.bytes[i + 1] = 0x07;
  }
  terminal.Page() = blank;
  terminal.Present();
  counted.Drain();
  double bytes = 0, cells = 0;
  for (auto _ : state) {
    terminal.Page() = desk;
    terminal.Present();
    state.PauseTiming();
    bytes += static_cast<double>(counted.Drain());
    cells += ChangedCells(blank, desk);
    terminal.Page() = blank;
    terminal.Present();
    counted.Drain();
    state.ResumeTiming();
  }
  Report(state, bytes, cells);
}
BENCHMARK(BM_DrawWholeDesk)->Iterations(300);

// The desk drawn with `clock` and presented; what was sent is drained.
void ShowDesk(CountedTerminal& counted, const std::string& clock) {
  DrawDesk(counted.Terminal().Page(), 0, clock);
  counted.Terminal().Present();
  counted.Drain();
}

// Frames that each change the desk a little: `drawStep(page, n)` draws step
// n = 1, 2, ... over the previous frame, which is then presented.
template <typename DrawStep>
void MeasureSteps(benchmark::State& state, const std::string& firstClock, DrawStep drawStep) {
  CountedTerminal counted;
  auto& terminal = counted.Terminal();
  ShowDesk(counted, firstClock);
  double bytes = 0, cells = 0;
  int step = 0;
  for (auto _ : state) {
    const VideoPage before = terminal.Page();
    drawStep(terminal.Page(), ++step);
    terminal.Present();
    state.PauseTiming();
    bytes += static_cast<double>(counted.Drain());
    cells += ChangedCells(before, terminal.Page());
    state.ResumeTiming();
  }
  Report(state, bytes, cells);
}

void BM_TickerStep(benchmark::State& state) {
  MeasureSteps(state, "09:05:07", [](VideoPage& page, int step) { DrawDesk(page, step, "09:05:07"); });
}
BENCHMARK(BM_TickerStep)->Iterations(300);

void BM_ClockTick(benchmark::State& state) {
  MeasureSteps(state, "09:05:00", [](VideoPage& page, int step) {
    const int second = step % 60;
    const std::string clock = std::string("09:05:") + char('0' + second / 10) + char('0' + second % 10);
    DrawDesk(page, 0, clock);
  });
}
BENCHMARK(BM_ClockTick)->Iterations(300);

// A frame in which nothing changed: the presenter must send nothing.
void BM_UnchangedFrame(benchmark::State& state) {
  CountedTerminal counted;
  ShowDesk(counted, "09:05:07");
  double bytes = 0;
  for (auto _ : state) {
    counted.Terminal().Present();
    state.PauseTiming();
    bytes += static_cast<double>(counted.Drain());
    state.ResumeTiming();
  }
  Report(state, bytes, 0);
}
BENCHMARK(BM_UnchangedFrame)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
