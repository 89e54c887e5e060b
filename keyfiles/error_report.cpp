/*
 * Keeps the stack of running engine routine names and turns a non-zero status code into the one
 * way out of the engine. RoutineName objects push and pop the names, SetStatusCode stores the
 * code, and CheckPoint or FatalError hands it to FatalErrorBecause, so the code must be set before
 * any of them is called. From there control either throws EngineFailure, while a FailuresThrown
 * lives, or writes the report file, shows it and ends the program. Names, code and throwing depth
 * are process-wide and unlocked.
 */
#include "keyfiles/error_report.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/engine_state.h"
#include "platform/dos_text.h"
#include "platform/beneath.h"
#include "platform/directories.h"
#include "platform/local_clock.h"
#include "platform/program_end.h"

namespace keyfiles {

namespace {

// Engine routines call each other at most four deep (CloseIndex ->
// CloseFile -> PutRec, AddKey -> AddRec-style allocation -> GetRec); the
// array leaves room and ignores what would not fit.
constexpr int kMaxNames = 16;
constexpr std::size_t kMaxNameLength = 40;

struct Registered {
  std::array<const char*, kMaxNames> names{};
  int depth = 0;  // may exceed kMaxNames; only the first ones are kept
};

// A function-local static, so the stack exists at its first use, whatever the order in which other
// static objects are built.
Registered& Names() {
  static Registered registered;
  return registered;
}

// Index 0 is the outermost routine. An index outside the kept names gives "", so at depth 17 the
// innermost name, index 16, is printed as blank instead of read past the array.
std::string NameAt(int i) {
  const auto& reg = Names();
  if (i < 0 || i >= reg.depth || i >= kMaxNames || reg.names[static_cast<std::size_t>(i)] == nullptr) return "";
  std::string name(reg.names[static_cast<std::size_t>(i)]);
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  return name;
}

struct CodeText {
  int code;
  std::string_view text;
};

constexpr CodeText kEngineTexts[] = {
    {1000, "Record size is greater than MaxDataRecSize"},
    {1001, "Record size is too small"},
    {1002, "Key length is greater than MaxKeyLen"},
    {1003, "Data File created with different record size"},
    {1004, "Index File created with different key or page size"},
    {1005, "Not enough memory for page stack"},
    {1006, "Index file is damaged"},
    {1007, "Data file is damaged"},
};


platform::LocalTime ReportTime() {
  if (auto* screen = detail::State().errorScreen) return screen->Now();
  // No screen registered (a test): the machine's local time.
  return platform::LocalNow();
}

// Writes VIRIDED.ERR; false when it could not be created.
bool WriteReportFile(int code, const std::string& text, const std::string& fileName, std::int32_t ref) {
  std::unique_ptr<platform::File> file;
  platform::FileSystem* given = detail::State().reportFiles;
  platform::FileSystem& files = given != nullptr ? *given : platform::FileSystem::Posix();
  if (files.CreateTruncate("VIRIDED.ERR", &file) != platform::dos::kOk || !file) {
    // A symbolic link planted at the report's name is never written
    // through: the link itself goes, and the report is a file of its own.
    if (!platform::IsSymbolicLink("VIRIDED.ERR") || files.Remove("VIRIDED.ERR") != platform::dos::kOk) return false;
    // One retry only, reached once the link is gone; a second refusal leaves no report file, and
    // the caller changes its hint accordingly.
    if (files.CreateTruncate("VIRIDED.ERR", &file) != platform::dos::kOk || !file) return false;
  }
  const platform::LocalTime t = ReportTime();
  std::string out;
  auto line = [&out](const std::string& s) {
    out += s;
    out += "\r\n";
  };
  line("Ravad Oredav Fatal Error generated at  " + std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
       std::to_string(t.second) + " " + std::to_string(t.month) + "/" + std::to_string(t.day) + "/" +
       std::to_string(t.year));
  line("");
  // `text` arrives with its own ": " in front, or empty: code 1007 prints "Error 1007: Data file
  // is damaged", an unknown code just its number.
  line("Error " + std::to_string(code) + text);
  line("");
  if (!fileName.empty()) {
    line("File: " + fileName);
    line("Record: " + std::to_string(ref));
  }
  line("");
  const int depth = Names().depth;
  line("Error occured in procedure/function " + NameAt(depth - 1));
  // Needs three names: at depth 1 or 2 only the innermost routine is given.
  if (depth >= 3) line("As a result from a call to " + NameAt(0));
  // Errors while writing are ignored: the hint depends on the create alone.
  std::size_t written = 0;
  (void)file->WriteAt(0, out.data(), out.size(), &written);
  (void)file->Close();
  return true;
}

}  // namespace

std::string ErrorText(int code) {
  for (const auto& e : kEngineTexts)
    if (e.code == code) return std::string(e.text);
  return platform::DosCodeText(code);
}

// Asks in a different order from ErrorText: the operating system's words come first, and the
// number is the last resort.
std::string CauseText(int code) {
  std::string text = platform::ErrnoTextOf(code);
  if (text.empty()) text = ErrorText(code);
  if (text.empty()) text = platform::UnknownCodeText(code);
  return text;
}

namespace {
// A count and not a flag, so that the end of an inner FailuresThrown leaves the outer one in
// force.
int& ThrowingDepth() {
  static int depth = 0;
  return depth;
}
}  // namespace

FailuresThrown::FailuresThrown() { ++ThrowingDepth(); }
FailuresThrown::~FailuresThrown() { --ThrowingDepth(); }

void SetStatusCode(int code) { detail::State().StatusCode = code; }

void CheckPoint(const std::string& fileName, std::int32_t ref) {
  if (detail::State().StatusCode != 0) FatalError(fileName, ref);
}

void FatalError(const std::string& fileName, std::int32_t ref) { FatalErrorBecause(fileName, ref, std::string()); }

void FatalErrorBecause(const std::string& fileName, std::int32_t ref, const std::string& cause) {
  const int code = detail::State().StatusCode;
  // Leaves before any file or screen is touched. Unwinding runs the RoutineName destructors, so
  // the name stack is level again when the caller catches.
  if (ThrowingDepth() > 0) {
    const std::string shown = fileName.substr(0, std::min(fileName.size(), kMaxFileNameKept));
    throw EngineFailure{code, shown, ref, cause.empty() ? CauseText(code) : cause};
  }
  std::string text = ErrorText(code);
  if (!text.empty()) text = ": " + text;
  // The limit of 80 includes the leading ": " but not the code number.
  if (text.size() > 80) text.resize(80);
  // The name as the file was opened (or shown) by, at most 66 characters.
  const std::string shownFile = fileName.substr(0, std::min(fileName.size(), kMaxFileNameKept));
  const bool written = WriteReportFile(code, text, shownFile, ref);
  const std::string hint =
      written ? "See VIRIDED.ERR for more information" : "Could not create error file VIRIDED.ERR";
  const std::string codeLine = std::to_string(code) + text;
  if (auto* screen = detail::State().errorScreen) {
    // The cause goes to the screen and the end reason; the report file doesn't hold it.
    if (!cause.empty()) screen->ShowCause(cause);
    screen->ShowFatalReport(codeLine, hint);
  }
  const std::string where = fileName.empty() ? std::string()
                                             : shownFile + ", record " + std::to_string(ref) + ": ";
  platform::EndProgram(kFatalErrorExitCode,
                       where + "error " + codeLine + (cause.empty() ? "" : ": " + cause) + " (" + hint + ")");
}

// Keeps the pointer, not a copy, so the text must outlive the object, as a string literal does.
RoutineName::RoutineName(const char* name) {
  auto& reg = Names();
  if (reg.depth < kMaxNames) reg.names[static_cast<std::size_t>(reg.depth)] = name;
  // Counts even when the array is full, so that each destructor takes back exactly one level.
  ++reg.depth;
}

RoutineName::~RoutineName() {
  auto& reg = Names();
  // ClearRegisteredNames may have set the depth to 0 while an object still lived; the test keeps
  // it from going negative.
  if (reg.depth > 0) --reg.depth;
}

int RegisteredDepth() { return Names().depth; }

namespace detail {
void ClearRegisteredNames() { Names().depth = 0; }
}  // namespace detail

}  // namespace keyfiles
