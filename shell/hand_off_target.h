// Where the shell's one hand-off text goes: the launcher's buffer (an
// inherited descriptor and an offset), or, when there is no writable
// descriptor, standard output once the terminal has been given back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace shell {

class HandOffTarget {
 public:
  // Checks the descriptor at once: build the target before the program
  // opens files of its own.
  HandOffTarget(int fd, std::uint64_t offset);
  // A target without a descriptor (tests, or no launcher).
  HandOffTarget() = default;

  // Writes the text (cut to 63 characters) into the buffer, or keeps it for
  // PrintedText. A run hands off at most once; a second call is ignored.
  void Write(const std::string& text);

  // The text handed off in this run, if any.
  const std::optional<std::string>& Text() const { return text_; }
  bool HasDescriptor() const { return writable_; }
  // The text to print on standard output at the end: set when something
  // was handed off and the descriptor did not take it.
  std::optional<std::string> PrintedText() const;

 private:
  int fd_ = -1;
  std::uint64_t offset_ = 0;
  bool writable_ = false;
  bool delivered_ = false;
  std::optional<std::string> text_;
};

}  // namespace shell
