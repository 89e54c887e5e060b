#include "platform/durable_replace.h"

#include <memory>

namespace platform {

DosCode SyncAndClose(File& file, bool syncs) {
  DosCode code = syncs ? file.Sync() : dos::kOk;
  const DosCode closed = file.Close();
  return code != dos::kOk ? code : closed;
}

DosCode SyncClosedFile(FileSystem& fs, const std::string& path, bool syncs) {
  if (!syncs) return dos::kOk;
  std::unique_ptr<File> file;
  const DosCode code = fs.OpenExisting(path, &file);
  if (code != dos::kOk) return code;
  return SyncAndClose(*file, true);
}

DosCode SyncEntryOf(FileSystem& fs, const std::string& path, bool syncs) {
  return syncs ? fs.SyncDirectoryOf(path) : dos::kOk;
}

DosCode ReplaceDurably(FileSystem& fs, const std::string& from, const std::string& to, bool syncs,
                       LinkAtTarget link) {
  const DosCode code = link == LinkAtTarget::kRefused ? fs.ReplaceRefusingLink(from, to) : fs.Replace(from, to);
  if (code != dos::kOk) return code;
  return SyncEntryOf(fs, to, syncs);
}

std::string ReplacementNameOf(const std::string& path) { return path + ".new"; }

}  // namespace platform
