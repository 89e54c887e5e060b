/*
 * Sizes the buffer from the file's reported length and loops over partial reads until it is full;
 * after a failure the buffer may hold a zero-filled tail, so the code must be checked first.
 */
#include "platform/whole_file.h"

#include <memory>

namespace platform {

DosCode ReadWholeFile(FileSystem& fileSystem, const std::string& path, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  std::unique_ptr<File> file;
  DosCode code = fileSystem.OpenExisting(path, &file);
  if (code != dos::kOk) return code;
  std::uint64_t size = 0;
  code = file->Size(&size);
  bytes->assign(static_cast<std::size_t>(code == dos::kOk ? size : 0), 0);
  std::size_t done = 0;
  while (code == dos::kOk && done < bytes->size()) {
    std::size_t got = 0;
    code = file->ReadAt(done, bytes->data() + done, bytes->size() - done, &got);
    // Without this, a read that succeeds with no bytes would repeat for ever.
    if (code == dos::kOk && got == 0) code = dos::kDiskReadError;
    done += got;
  }
  const DosCode closed = file->Close();
  return code != dos::kOk ? code : closed;
}

}  // namespace platform
