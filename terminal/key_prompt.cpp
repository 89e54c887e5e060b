/*
 * Opens the controlling terminal, silences it, and repeats poll, read, Feed and Advance until the
 * decoder yields a key byte. Just the first byte of the key is looked at: 3 means Ctrl-C, and any
 * other value, including the 0 that leads an extended key, counts as a key. A failed open, poll or
 * read leaves the result at kNoTerminal.
 */
#include "terminal/key_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/local_clock.h"
#include "terminal/key_decoder.h"

namespace terminal {

namespace {

// A key's sequence is whole once the decoder has made a key of it; input
// that never becomes one (garbage) ends the wait after this many bytes.
constexpr int kMaxBytesRead = 256;

class QuietTerminal {
 public:
  explicit QuietTerminal(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &original_) != 0) return;
    struct termios quiet = original_;
    // With ISIG off, Ctrl-C arrives as byte 3 instead of raising SIGINT, which could end the
    // process before the modes are restored.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    quiet.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    changed_ = tcsetattr(fd_, TCSADRAIN, &quiet) == 0;
  }
  ~QuietTerminal() {
    if (changed_) tcsetattr(fd_, TCSADRAIN, &original_);
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

 private:
  int fd_;
  struct termios original_ {};
  bool changed_ = false;
};

}  // namespace

KeyPromptResult WaitForKeyOnTerminal() {
  const int fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return KeyPromptResult::kNoTerminal;
  KeyPromptResult result = KeyPromptResult::kNoTerminal;
  {
    // The inner block ends before the close, so the destructor still has an open descriptor
    // through which to restore the modes.
    const QuietTerminal quiet(fd);
    KeyDecoder decoder(true, EscapeDelayFromEnvironment(std::getenv("ESCDELAY")));
    // Pasted text is no key press: the prompt waits on.
    decoder.SetAcceptPaste(false);
    int bytesRead = 0;
    while (bytesRead < kMaxBytesRead) {
      if (decoder.HasKeyByte()) {
        result = decoder.TakeKeyByte() == 3 ? KeyPromptResult::kInterrupted : KeyPromptResult::kKey;
        break;
      }
      pollfd input{fd, POLLIN, 0};
      // With nothing pending the timeout is -1 and poll blocks; after a lone Esc it is what
      // remains of the escape delay, and Advance then decides the key.
      const int ready = ::poll(&input, 1, decoder.MsUntilDecision(platform::MonotonicNowMs()));
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0) {
        char buffer[64];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytesRead += static_cast<int>(got);
        decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), platform::MonotonicNowMs());
      }
      decoder.Advance(platform::MonotonicNowMs());
    }
    if (bytesRead >= kMaxBytesRead) result = KeyPromptResult::kKey;
  }
  ::close(fd);
  return result;
}

}  // namespace terminal
