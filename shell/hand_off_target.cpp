/*
 * Keeps the first text of a run and tries the descriptor at once; a text it did not take stays for
 * printing.
 */
#include "shell/hand_off_target.h"

#include "platform/hand_off.h"

namespace shell {

HandOffTarget::HandOffTarget(int fd, std::uint64_t offset)
    : fd_(fd), offset_(offset), writable_(platform::HandOffDescriptorWritable(fd)) {}

void HandOffTarget::Write(const std::string& text) {
  // An empty text counts as handed off too.
  if (text_) return;
  text_ = text.substr(0, platform::kHandOffCapacity);
  if (writable_) delivered_ = platform::WriteHandOff(fd_, offset_, *text_);
}

std::optional<std::string> HandOffTarget::PrintedText() const {
  if (!text_ || delivered_) return std::nullopt;
  return text_;
}

}  // namespace shell
