#include "keyfiles/engine.h"

#include <memory>

#include "keyfiles/engine_state.h"
#include "keyfiles/error_report.h"
#include "keyfiles/page_stack.h"

namespace keyfiles {

namespace detail {
EngineState& State() {
  static EngineState state;
  return state;
}
}  // namespace detail

void KeyFilesInit() {
  auto& state = detail::State();
  state.CallOK = true;
  state.StatusCode = 0;
  detail::ClearRegisteredNames();
  // The page stack and the work record are static storage: the memory is
  // there before the program runs, so code 1005 cannot arise here.
  detail::ResetPageStack();
}

bool CallOK() { return detail::State().CallOK; }
int StatusCode() { return detail::State().StatusCode; }

bool FileOpens(const std::string& path) { return FileOpens(platform::FileSystem::Posix(), path); }

bool FileOpens(platform::FileSystem& files, const std::string& path) {
  std::unique_ptr<platform::File> file;
  if (files.OpenExistingReadOnly(path, &file) != platform::dos::kOk || !file) return false;
  file->Close();
  return true;
}

void SetErrorScreen(platform::ReportScreen* screen) { detail::State().errorScreen = screen; }

void SetReportFileSystem(platform::FileSystem* files) { detail::State().reportFiles = files; }

}  // namespace keyfiles
