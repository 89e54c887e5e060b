// The fatal error report: the one path every engine failure other than a
// refused open or create takes. FatalError writes "VIRIDED.ERR" in the
// current directory, shows the report (when a report screen is registered,
// see SetErrorScreen: a box and a key wait, or lines kept for standard
// error) and ends the program with
// kFatalErrorExitCode (platform::EndProgram throws platform::ProgramEnd,
// whose reason names the file and the error for standard error).
#pragma once

#include <cstdint>
#include <string>

namespace keyfiles {

// The exit status of every program that ends through the report.
inline constexpr int kFatalErrorExitCode = 6;

// The text of an error code: the engine's own, then the platform's, or "".
std::string ErrorText(int code);

// The cause of a failure with `code` in words for the user: the operating
// system's own where the code came from an errno (platform::ErrnoTextOf:
// "Permission denied", "No space left on device"), else the engine's
// (ErrorText: "Data file is damaged"), else "error <code>".
std::string CauseText(int code);

[[noreturn]] void FatalError(const std::string& fileName, std::int32_t ref);

// What FatalError would have reported, thrown instead while a
// FailuresThrown object lives.
struct EngineFailure {
  int code = 0;
  std::string fileName;  // as the report names it ("" when none)
  std::int32_t ref = 0;
  std::string cause;     // CauseText(code)
  // "<file>: <cause>", or the cause alone.
  std::string Text() const { return fileName.empty() ? cause : fileName + ": " + cause; }
};

// While an object of this class lives, FatalError neither writes the report
// nor shows it: it throws EngineFailure, for a caller that refuses the work
// in hand and tells its user why (a change of a shared file whose journal
// keeps it from being half made: a damaged store, a full disk, an I/O
// error). Ending the program otherwise (Ctrl-C) still throws ProgramEnd.
// Nests.
class FailuresThrown {
 public:
  FailuresThrown();
  ~FailuresThrown();
  FailuresThrown(const FailuresThrown&) = delete;
  FailuresThrown& operator=(const FailuresThrown&) = delete;
};

// Sets the current error code (used by the engine's routines).
void SetStatusCode(int code);
// Raises the report when StatusCode is not 0.
void CheckPoint(const std::string& fileName, std::int32_t ref);

// Registers a routine name for the report while it runs; names are
// exactly the engine routines' names.
class RoutineName {
 public:
  explicit RoutineName(const char* name);
  ~RoutineName();
  RoutineName(const RoutineName&) = delete;
  RoutineName& operator=(const RoutineName&) = delete;
};

// Nesting depth of the registered names (for tests).
int RegisteredDepth();

namespace detail {
void ClearRegisteredNames();
}

}  // namespace keyfiles
