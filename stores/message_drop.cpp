/*
 * Hands a message to a separate drop program and turns its answer back into a delivery result.
 * DeliverThroughDrop finds the program, passes names and options as arguments and the text as
 * fixed-width input, and waits. The exit code then decides the result, while the printed output
 * supplies only the words for the user. The two exit-code mappings must be changed together, since
 * each undoes the other except where several results share a code.
 */
#include "stores/message_drop.h"

#include <cstdlib>

#include "platform/process_launch.h"
#include "platform/program_pipe.h"
#include "platform/text.h"

#ifndef DESKHALL_INSTALLED_MSGDROP
#define DESKHALL_INSTALLED_MSGDROP "/usr/bin/msgdrop"
#endif

namespace stores {

int DropExitCodeOf(DeliveryResult result) {
  switch (result) {
    // Both exit with 0, so a caller mapping the code back sees kDelivered and has no cause to send
    // a stored message twice.
    case DeliveryResult::kDelivered:
    case DeliveryResult::kDeliveredCloseFailed: return drop_exit::kDelivered;  // the message is stored
    case DeliveryResult::kLockBusy: return drop_exit::kLockBusy;
    case DeliveryResult::kStoreMissing: return drop_exit::kStoreMissing;
    case DeliveryResult::kIndexMissing: return drop_exit::kIndexMissing;
    case DeliveryResult::kNotWritable: return drop_exit::kNotWritable;
    case DeliveryResult::kRefused: return drop_exit::kRefused;
    case DeliveryResult::kUnconfirmed: return drop_exit::kUnconfirmed;
    case DeliveryResult::kFailed: return drop_exit::kFailed;
  }
  return drop_exit::kRefused;
}

DeliveryResult DeliveryResultOfDropExit(int code) {
  switch (code) {
    case drop_exit::kDelivered: return DeliveryResult::kDelivered;
    case drop_exit::kLockBusy: return DeliveryResult::kLockBusy;
    case drop_exit::kStoreMissing: return DeliveryResult::kStoreMissing;
    case drop_exit::kIndexMissing: return DeliveryResult::kIndexMissing;
    case drop_exit::kNotWritable: return DeliveryResult::kNotWritable;
    case drop_exit::kFailed: return DeliveryResult::kFailed;
    case drop_exit::kUnconfirmed: return DeliveryResult::kUnconfirmed;
    // Takes in kRefused, kUsage and every code not named above: an exit of 127 reads as refused,
    // never as delivered.
    default: return DeliveryResult::kRefused;
  }
}

std::string DropInput(const TypedLines& lines) {
  std::string input;
  // Cut first, then filled, so each line gives 40 characters without a separator: "HELLO" gains 35
  // blanks, a 43-character line loses its last 3, and the third line starts at offset 80.
  for (const std::string& line : lines) input += platform::PadRight(line.substr(0, kLineLength), kLineLength);
  return input;
}

std::string DropProgramPath() {
  const char* named = std::getenv(kDropProgramVariable);
  // Taken unchecked: a wrong path here does not fall back to the two places below.
  if (named != nullptr && *named != '\0') return named;
  const std::string own = platform::OwnExecutableDirectory();
  if (!own.empty() && platform::IsExecutable(own + "/" + kDropProgramName)) return own + "/" + kDropProgramName;
  return DESKHALL_INSTALLED_MSGDROP;
}

namespace {

// What the drop program said, as its caller tells it: the words after
// "msgdrop: " (and after "not delivered to NAME: " or "warning: ") of its
// last line that starts so. Nothing for a delivery without a warning: its
// "delivered to NAME" is the caller's to tell.
std::string DropWords(const std::string& output, bool delivered) {
  const std::string prefix = std::string(kDropProgramName) + ": ";
  std::string words;
  std::string rest = output;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string line = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, prefix.size(), prefix) != 0) {
      if (!delivered && !line.empty()) words = line;  // an answer of another form, as it is
      continue;
    }
    line = line.substr(prefix.size());
    const std::string warning = "warning: ";
    const bool isWarning = line.compare(0, warning.size(), warning) == 0;
    // A delivery keeps only warnings, a failure only the other lines; a later match replaces an
    // earlier one.
    if (delivered != isWarning) continue;
    if (isWarning) {
      line = line.substr(warning.size());
    } else if (line.compare(0, 17, "not delivered to ") == 0) {
      // Only this form is cut at a colon, so a cause with its own colon stays whole. "not
      // delivered to ANN: store busy" leaves "store busy".
      const auto colon = line.find(": ");
      if (colon != std::string::npos) line = line.substr(colon + 2);
    }
    words = line;
  }
  return words;
}

}  // namespace

DeliveryResult DeliverThroughDrop(const std::string& userDir, const std::string& recipientName, const TypedLines& lines,
                                  bool workstationSync, std::string* told) {
  // The drop program's environment is empty: this workstation's sync
  // setting goes with its arguments.
  std::vector<std::string> arguments{DropProgramPath()};
  if (workstationSync) arguments.emplace_back("--sync");
  // The "--" ends the options, so a directory or name beginning with "-" is not taken for one;
  // --sync must therefore come before it.
  arguments.insert(arguments.end(), {"--", userDir, recipientName});
  const platform::PipedRun run = platform::RunWithInput(arguments, DropInput(lines));
  std::string said;
  // Stands when the program did not start: nothing ran, so nothing can have been delivered.
  DeliveryResult result = DeliveryResult::kRefused;
  if (!run.started) {
    said = run.output.empty() ? "the drop program " + DropProgramPath() + " did not start" : run.output;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  } else if (run.signalled) {
    // Killed after it may have committed: neither delivered nor refused
    // can be said.
    result = DeliveryResult::kUnconfirmed;
    said = DropWords(run.output, false);
    if (said.empty())
      said = "the drop program " + DropProgramPath() + " ended without an answer; the message may have been delivered";
  } else {
    result = DeliveryResultOfDropExit(run.exitCode);
    said = DropWords(run.output, result == DeliveryResult::kDelivered);
  }
  if (told != nullptr) *told = said;
  return result;
}

}  // namespace stores
