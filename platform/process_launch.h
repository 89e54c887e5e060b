// What the launcher deskrun needs from the operating system: the 64-byte
// hand-off buffer that the shell inherits as a descriptor, starting a
// program with that descriptor and waiting for it, running a command line
// with the user's shell in the foreground, and finding programs.
//
// A started program shares the launcher's terminal and process group. While
// it runs the launcher ignores SIGINT and SIGQUIT (as system() does), so
// Ctrl-C in a command ends the command, not the launcher; the program gets
// the default dispositions back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hand_off.h"

namespace platform {

// The 64 bytes of the buffer (a Str63, see hand_off.h).
using HandOffBlock = std::array<std::uint8_t, kHandOffBytes>;

// An anonymous 64-byte file (memfd, or an unlinked temporary file where
// memfd is not available). Its descriptor is close-on-exec; only RunProgram
// with `inheritFd` passes it on.
class HandOffFile {
 public:
  HandOffFile() = default;
  ~HandOffFile();
  HandOffFile(const HandOffFile&) = delete;
  HandOffFile& operator=(const HandOffFile&) = delete;

  // False with a reason when no such file can be made.
  bool Create(std::string* error);
  int Descriptor() const { return fd_; }
  // Whole-buffer transfers at offset 0; Write also moves the descriptor's
  // offset back to 0. Read returns false when fewer than
  // 64 bytes could be read (a missing byte reads as 0 in `bytes`).
  bool Write(const HandOffBlock& bytes);
  bool Read(HandOffBlock* bytes);

 private:
  int fd_ = -1;
};

struct RunResult {
  bool started = false;   // false: fork or exec failed, see `error`
  bool signalled = false; // ended by a signal
  int exitCode = 0;       // when it exited
  int signal = 0;         // when signalled
  std::string error;
};

// Starts argv[0] (a path, no PATH search) with the arguments, passing the
// descriptor `inheritFd` (-1: none) at the same number, and waits for it.
RunResult RunProgram(const std::vector<std::string>& argv, int inheritFd = -1);

// The user's shell: $SHELL when set and not empty, else /bin/sh.
std::string UserShell();

// Runs `command` with the user's shell (`$SHELL -c command`) and waits.
RunResult RunShellCommand(const std::string& command);

// The directory of the running program's executable ("" when unknown).
std::string OwnExecutableDirectory();

// True when `path` is a regular file that this user may execute.
bool IsExecutable(const std::string& path);

// Finds `name` in the directories of $PATH; "" when it is not there.
std::string FindOnPath(const std::string& name);

// Waits until a line has been typed on the controlling terminal (/dev/tty);
// returns at once when there is no terminal.
void WaitForEnterOnTerminal();

}  // namespace platform
