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

void UseFileSystem(platform::FileSystem& fileSystem) { detail::State().fileSystem = &fileSystem; }

bool FileOpens(const std::string& path) { return FileOpens(CurrentFileSystem(), path); }

bool FileOpens(platform::FileSystem& files, const std::string& path) {
  std::unique_ptr<platform::File> file;
  if (files.OpenExistingReadOnly(path, &file) != platform::dos::kOk || !file) return false;
  file->Close();
  return true;
}

platform::FileSystem& CurrentFileSystem() {
  auto& state = detail::State();
  return state.fileSystem != nullptr ? *state.fileSystem : platform::FileSystem::Posix();
}

void SetErrorScreen(platform::ReportScreen* screen) { detail::State().errorScreen = screen; }

}  // namespace keyfiles
