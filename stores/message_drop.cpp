#include "stores/message_drop.h"

#include <cstdlib>

#include "platform/process_launch.h"
#include "platform/program_pipe.h"
#include "platform/text.h"
#include "sharing/sync_setting.h"

#ifndef DESKHALL_INSTALLED_MSGDROP
#define DESKHALL_INSTALLED_MSGDROP "/usr/bin/msgdrop"
#endif

namespace messaging {

int DropExitCodeOf(DeliveryResult result) {
  switch (result) {
    case DeliveryResult::kDelivered:
    case DeliveryResult::kDeliveredCloseFailed: return drop_exit::kDelivered;  // the message is stored
    case DeliveryResult::kLockBusy: return drop_exit::kLockBusy;
    case DeliveryResult::kStoreMissing: return drop_exit::kStoreMissing;
    case DeliveryResult::kIndexMissing: return drop_exit::kIndexMissing;
    case DeliveryResult::kNotWritable: return drop_exit::kNotWritable;
    case DeliveryResult::kRefused: return drop_exit::kRefused;
    case DeliveryResult::kUnconfirmed: return drop_exit::kRefused;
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
    default: return DeliveryResult::kRefused;
  }
}

std::string DropInput(const TypedLines& lines) {
  std::string input;
  for (const std::string& line : lines) input += platform::PadRight(line.substr(0, kLineLength), kLineLength);
  return input;
}

std::string DropProgramPath() {
  const char* named = std::getenv(kDropProgramVariable);
  if (named != nullptr && *named != '\0') return named;
  const std::string own = platform::OwnExecutableDirectory();
  if (!own.empty() && platform::IsExecutable(own + "/" + kDropProgramName)) return own + "/" + kDropProgramName;
  return DESKHALL_INSTALLED_MSGDROP;
}

DeliveryResult DeliverThroughDrop(const std::string& userDir, const std::string& recipientName,
                                  const TypedLines& lines, std::string* told) {
  // The drop program's environment is empty: this workstation's sync
  // setting goes with its arguments.
  std::vector<std::string> arguments{DropProgramPath()};
  if (sharing::CurrentSyncPolicy().workstation) arguments.emplace_back("--sync");
  arguments.insert(arguments.end(), {"--", userDir, recipientName});
  const platform::PipedRun run = platform::RunWithInput(arguments, DropInput(lines));
  std::string said = run.output;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  const auto lastLine = said.rfind('\n');
  if (lastLine != std::string::npos) said = said.substr(lastLine + 1);
  if (told != nullptr) *told = said;
  if (!run.started) {
    if (told != nullptr && said.empty()) *told = "the drop program " + DropProgramPath() + " did not start";
    return DeliveryResult::kRefused;
  }
  if (run.signalled) {
    // Killed after it may have committed: neither delivered nor refused
    // can be said.
    if (told != nullptr && said.empty()) {
      *told = "the drop program " + DropProgramPath() + " ended without an answer; the message may have been delivered";
    }
    return DeliveryResult::kUnconfirmed;
  }
  return DeliveryResultOfDropExit(run.exitCode);
}

}  // namespace messaging
