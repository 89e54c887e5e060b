// A platform without a terminal, for tests: the page stays in memory, keys
// come from a script, and the clock is set by the test. Pauses advance the
// clock instead of sleeping, so time-driven behaviour runs instantly.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "terminal/platform.h"

namespace terminal {

// Thrown when the code under test waits for a key that the script does not
// have: a test that forgot a key fails instead of hanging.
struct KeyScriptExhausted : std::runtime_error {
  KeyScriptExhausted() : std::runtime_error("key script exhausted") {}
};

class HeadlessPlatform : public Platform {
 public:
  HeadlessPlatform();

  VideoPage& Page() override { return page_; }
  bool IsColour() const override { return colour_; }
  bool KeyWaiting() override;
  std::uint8_t ReadKeyByte() override;
  // Returns at once when a key is waiting, else advances the clock by the
  // whole wait (keys come only from the script).
  bool WaitForKeyMs(unsigned milliseconds) override;
  void PauseMs(unsigned milliseconds) override;
  std::uint64_t MonotonicMs() override { return elapsedMs_; }
  void AcceptPaste(bool accept) override { acceptPaste_ = accept; }
  std::uint32_t LastKeyPaste() const override { return lastPaste_; }
  void Bell() override { ++bells_; }
  LocalTime Now() override;
  void Present() override { ++presents_; }
  void KeepAfterExit(const std::string& line) override { kept_.push_back(line); }
  // Watches only once EnableFileWatches(true): then every file is covered
  // and a change is what SignalFileChange says, nothing else.
  int WatchFile(const std::string& path) override;
  void UnwatchFile(int watch) override;
  bool TakeFileChange(int watch) override;
  bool WatchCovers(int watch) override;
  bool TakeMouse(MouseEvent* event) override;
  bool MouseReported() const override { return !mice_.empty(); }

  // --- test controls ---
  void SetColour(bool colour) { colour_ = colour; }
  // Queues raw DOS bytes.
  void PushBytes(const std::vector<std::uint8_t>& bytes);
  // Queues one key: codes below 128 as one byte, 128 + scan as 0, scan.
  void PushKey(std::uint8_t keyCode);
  void PushText(const std::string& text);
  // Queues a use of the mouse, taken by the next TakeMouse.
  void PushMouse(const MouseEvent& event) { mice_.push_back(event); }
  std::size_t PendingMouse() const { return mice_.size(); }
  // Queues text as one bracketed paste (CP437 bytes as the key decoder
  // leaves them: no control bytes, line ends already blanks).
  void PushPaste(const std::string& text);
  bool AcceptingPaste() const { return acceptPaste_; }
  std::size_t PendingBytes() const { return keys_.size(); }
  // Sets the clock; it then advances with every PauseMs.
  void SetTime(const LocalTime& time);
  void AdvanceMs(unsigned long long milliseconds);
  unsigned long long ElapsedMs() const { return elapsedMs_; }
  int Bells() const { return bells_; }
  int Presents() const { return presents_; }
  const std::vector<std::string>& KeptLines() const { return kept_; }

  // Scripted file watches (see WatchFile).
  void EnableFileWatches(bool enable) { watchesEnabled_ = enable; }
  // Marks the watches of `path` changed; a WaitForKeyMs in progress would
  // have ended at once, so the next one does (and keeps the clock).
  void SignalFileChange(const std::string& path);
  // Ends the cover of the watches of `path`, as when the kernel drops one.
  void DropFileWatch(const std::string& path);
  // The paths watched now, one entry per watch.
  std::vector<std::string> WatchedFiles() const;

  // Text of a row (1-based), columns `first`..`last`, as CP437 bytes.
  std::string RowText(int row, int first = 1, int last = VideoPage::kColumns) const;

 private:
  VideoPage page_;
  bool colour_ = true;
  struct ScriptedWatch {
    int id = 0;
    std::string path;
    bool changed = false;
    bool covered = true;
  };
  ScriptedWatch* FindWatch(int id);
  bool watchesEnabled_ = false;
  bool changeSignalled_ = false;
  int nextWatch_ = 1;
  std::vector<ScriptedWatch> watches_;
  void DropRefusedPaste();
  // Key bytes and the paste each came from (0: typed).
  std::deque<std::pair<std::uint8_t, std::uint32_t>> keys_;
  bool acceptPaste_ = false;
  std::uint32_t pastes_ = 0;
  std::uint32_t lastPaste_ = 0;
  LocalTime base_;
  unsigned long long elapsedMs_ = 0;
  std::deque<MouseEvent> mice_;
  int bells_ = 0;
  int presents_ = 0;
  std::vector<std::string> kept_;
};

}  // namespace terminal
