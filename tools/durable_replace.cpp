/*
 * Gives a caller the two steps of a durable replacement, run in this order: sync the closed new
 * file, then rename it over the old one; the first failing code is returned.
 */
#include "tools/durable_replace.h"

#include <memory>

#include "keyfiles/engine.h"

namespace tools {

platform::DosCode SyncFileIfAsked(const std::string& path, bool syncs) {
  if (!syncs) return platform::dos::kOk;
  std::unique_ptr<platform::File> file;
  platform::DosCode code = keyfiles::CurrentFileSystem().OpenExisting(path, &file);
  if (code == platform::dos::kOk) code = file->Sync();
  if (file) {
    const platform::DosCode closed = file->Close();
    // A failed Sync keeps its code; Close reports only after success.
    if (code == platform::dos::kOk) code = closed;
  }
  return code;
}

platform::DosCode ReplaceDurably(const std::string& from, const std::string& to, bool syncs) {
  auto& fs = keyfiles::CurrentFileSystem();
  platform::DosCode code = fs.ReplaceRefusingLink(from, to);
  if (code == platform::dos::kOk && syncs) code = fs.SyncDirectoryOf(to);
  return code;
}

}  // namespace tools
