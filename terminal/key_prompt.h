// One key press read from the controlling terminal between two runs of the
// desk (deskrun's pause after a command): the terminal's echo is off while
// it waits, so a function or Alt key never shows as its raw bytes (^[[11~),
// and the whole sequence of the key is read, so none of it is left over as
// keys for the next program.
#pragma once

namespace terminal {

enum class KeyPromptResult {
  kKey,          // a key was pressed
  kInterrupted,  // Ctrl-C
  kNoTerminal,   // no terminal to read (or it went away)
};

// Waits for one key on /dev/tty; the terminal's modes are given back as
// they were before it returns.
KeyPromptResult WaitForKeyOnTerminal();

}  // namespace terminal
