#include "platform/standard_input.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

// Byte by byte, so that nothing past the line is taken from a shared input.
InputLine ReadStandardInputLine(std::string* line) {
  line->clear();
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    any = true;
    if (c == '\n') break;
    if (line->size() == kMaxInputLineBytes) {
      line->clear();
      return InputLine::kTooLong;
    }
    line->push_back(c);
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any ? InputLine::kLine : InputLine::kEnd;
}

}  // namespace platform
