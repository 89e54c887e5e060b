// The status line on row 24: "System Message: " and a 60-column field for
// still or scrolling texts; the screen under it is saved while it is open.
//
// Told texts (a failure the user must hear of) are never waited for: Tell
// queues the text, and the main loop's NoticeStep shows it pass by pass, so
// the ticker, the clock and the polls go on and a key typed meanwhile does
// what it always does. A text that fits the field stands still for a while,
// a longer one scrolls through it once; texts told one after another are
// shown in turn. Help lines keep their own way: they scroll while the desk
// waits, and the key that stops them is consumed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "console/console.h"

namespace console {

class StatusLine {
 public:
  StatusLine(Console& console, int column, int row, int width);
  // Sets the field (start-up: column 19, row 24, width 60); closed.
  void Init(int column, int row, int width);
  void Open();
  void Show(const std::string& text, bool still);
  void Close();
  void Help(const std::string& text);
  // Tells the user something that went wrong ("Not delivered to JONES:
  // ..."): queued for NoticeStep; a text that fits the field stands still
  // for `stillMs`.
  void Tell(const std::string& text, unsigned stillMs = kTellStillMs);
  static constexpr unsigned kTellStillMs = 2000;

  // Shows the told text due at `nowMs` (the monotonic clock) over the
  // bottom row. True at the step in which the last told text has ended:
  // the row is blank then, for its owner (the ticker) to draw again.
  bool NoticeStep(std::uint64_t nowMs);
  bool NoticePending() const { return !told_.empty(); }
  // Milliseconds until the next NoticeStep has something to change;
  // UINT64_MAX when nothing is told.
  std::uint64_t MsUntilNoticeStep(std::uint64_t nowMs) const;

  int Column;          // first column of the message field
  int Row;             // its row
  int Width;           // columns of the field
  int Step = 0;        // frame counter of a scrolling message
  bool Shown = false;  // open: the screen under it saved, the label shown

 private:
  struct Told {
    std::string text;
    unsigned stillMs = 0;
    bool started = false;
    int step = 1;              // frame of a scrolling text
    std::uint64_t nextMs = 0;  // when the text moves on (or ends)
  };
  std::size_t FieldWidth() const { return static_cast<std::size_t>(Width > 0 ? Width : 0); }
  bool Fits(const std::string& text) const { return text.size() <= FieldWidth(); }
  // Frame `step` of a scrolling text (see Show).
  void DrawScrollFrame(const std::string& text, int step);
  void DrawTold(const Told& told);

  Console& console_;
  std::deque<Told> told_;
};

}  // namespace console
