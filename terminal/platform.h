// The services of the PC that the console toolkit and the programs need:
// the text page and its presentation, the keyboard, the clock, pauses and the
// bell. Two implementations exist: the terminal platform (ncursesw, the real
// thing) and the headless platform used by tests.
//
// Presentation rule: drawing only changes the VideoPage. The page reaches the
// screen when the program is about to wait: KeyWaiting, ReadKeyByte and
// WaitForKeyMs and PauseMs present it first, so a frame is one write.
#pragma once

#include <cstdint>
#include <string>

#include "platform/local_clock.h"
#include "terminal/video_page.h"

namespace terminal {

using platform::LocalTime;

// A use of the mouse on the page, in page cells (column 1..80, row
// 1..25): a press of the left button, or one turn of the wheel.
struct MouseEvent {
  enum class Kind { kClick, kWheelUp, kWheelDown };
  Kind kind = Kind::kClick;
  int column = 0;
  int row = 0;
  bool operator==(const MouseEvent&) const = default;
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual VideoPage& Page() = 0;
  // False when the display is monochrome (no colours, or NO_COLOR set).
  virtual bool IsColour() const = 0;

  // Keyboard as DOS bytes: ASCII, or 0 followed by the scan code of an
  // extended key. KeyWaiting never blocks; ReadKeyByte waits for a byte.
  virtual bool KeyWaiting() = 0;
  virtual std::uint8_t ReadKeyByte() = 0;

  // Waits until a key byte is waiting or `milliseconds` have passed, or a
  // watched file changed (WatchFile); true when a key byte is waiting. A partly sent sequence (a lone Esc so far)
  // is not a key until the key decoder has decided it. The default looks,
  // pauses the whole time and looks again.
  virtual bool WaitForKeyMs(unsigned milliseconds);
  // Sleeps; returns early only when the program is being ended.
  virtual void PauseMs(unsigned milliseconds) = 0;
  // A clock in milliseconds that only goes forward, for keeping a pace
  // (not the time of day). The default is the machine's monotonic clock.
  virtual std::uint64_t MonotonicMs();

  // Watches on files that other processes replace (change stamps): a
  // platform whose waits end when a watched file changes gives a watch
  // number > 0 for a file it covers (platform/file_change_watch.h); the
  // default covers none (0), and its readers poll by the clock.
  virtual int WatchFile(const std::string& /*path*/) { return 0; }
  virtual void UnwatchFile(int /*watch*/) {}
  // True once for each change seen on the watch since the last call.
  virtual bool TakeFileChange(int /*watch*/) { return false; }
  // False once the watch no longer covers its file (and for 0).
  virtual bool WatchCovers(int /*watch*/) { return false; }

  // Text pasted into the terminal (bracketed paste) is typed text for an
  // edit field only. While AcceptPaste(true) its characters are key bytes;
  // otherwise they are dropped, so that a paste never acts as keys. A
  // platform without pastes keeps the defaults.
  virtual void AcceptPaste(bool /*accept*/) {}
  // 0 when the last key byte read was typed, else the number of the paste it
  // came from (1, 2, ... in order).
  virtual std::uint32_t LastKeyPaste() const { return 0; }
  // The mouse, where the terminal reports it: the next use of it on the
  // page since the program last looked. Only the program's waits for the
  // next key or step (KeyWaiting, WaitForKeyMs) keep what comes; a use of
  // the mouse while a key read or a pause waits (a dialog, a help line)
  // goes, so that it never acts later on another window. A platform without
  // a mouse keeps the default.
  virtual bool TakeMouse(MouseEvent* /*event*/) { return false; }
  // Whether uses of the mouse can come at all (the terminal reports them).
  virtual bool MouseReported() const { return false; }
  virtual void Bell() = 0;
  virtual LocalTime Now() = 0;

  // Sends the page to the screen now (normally done by the waits above).
  virtual void Present() = 0;

  // A line (CP437) that must stay readable once the terminal is given back,
  // such as "Program terminated by user!". Printed after the screen is
  // restored, in the order given.
  virtual void KeepAfterExit(const std::string& line) = 0;
};

}  // namespace terminal
