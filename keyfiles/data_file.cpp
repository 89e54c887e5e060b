#include "keyfiles/data_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "keyfiles/engine_state.h"
#include "keyfiles/error_report.h"
#include "keyfiles/record_access.h"
#include "platform/bytes.h"

namespace keyfiles {

namespace detail {

void ReadRecord(DataFile& file, DataRef ref, std::uint8_t* buffer) {
  // Each transfer starts from its own result: a code left from a refused
  // open of another file must not stop it. The first failure found is the
  // one reported (a file not open, a position before the file, the read's
  // own code, a short read); a success leaves the code 0.
  int code = !file.file ? platform::dos::kFileNotOpen : ref < 0 ? codes::kDiskReadError : platform::dos::kOk;
  if (code == platform::dos::kOk) {
    const auto offset = static_cast<std::uint64_t>(ref) * file.RecSize;
    std::size_t got = 0;
    code = file.readAhead.Read(*file.file, offset, file.RecSize, buffer, &got);
    if (code == platform::dos::kOk && got != file.RecSize) code = codes::kDiskReadError;
  }
  auto& state = State();
  state.StatusCode = code;
  if (code != 0) FatalError(file.name, ref);
}

void WriteRecord(DataFile& file, DataRef ref, const std::uint8_t* buffer) {
  // Each transfer starts from its own result: a code left from a refused
  // open of another file must not stop it.
  SetStatusCode(file.file ? platform::dos::kOk : platform::dos::kFileNotOpen);
  CheckPoint(file.name, ref);
  if (ref < 0) SetStatusCode(codes::kDiskWriteError);
  CheckPoint(file.name, ref);
  std::size_t put = 0;
  const auto offset = static_cast<std::uint64_t>(ref) * file.RecSize;
  const platform::DosCode code = file.file->WriteAt(offset, buffer, file.RecSize, &put);
  // A failed or short write may have changed any part of the record.
  if (code == platform::dos::kOk && put == file.RecSize) file.readAhead.Written(offset, buffer, put);
  else file.readAhead.Forget();
  SetStatusCode(code);
  CheckPoint(file.name, ref);
  if (put != file.RecSize) SetStatusCode(codes::kDiskWriteError);
  CheckPoint(file.name, ref);
}

DataRef RecordAtEnd(DataFile& file) {
  // Record numbers are 32-bit signed: a file that holds the largest one
  // already has no next one. Such a file is damaged (no store of the
  // system grows that far); counting on would wrap to a negative number.
  if (file.RecCount >= std::numeric_limits<DataRef>::max()) {
    SetStatusCode(codes::kDataDamaged);
    CheckPoint(file.name, file.RecCount);
  }
  return file.RecCount++;
}

DataRef AllocateRecord(DataFile& file) {
  // A handle whose open or create failed: the transfer reports it.
  // Each transfer starts from its own result: a code left from a refused
  // open of another file must not stop it.
  SetStatusCode(file.file ? platform::dos::kOk : platform::dos::kFileNotOpen);
  CheckPoint(file.name, file.RecCount);
  if (file.FreeHead == -1) return RecordAtEnd(file);
  const DataRef ref = file.FreeHead;
  // The head must be a record of the file and the count must say that the
  // chain is not yet used up.
  if (ref < 1 || ref >= file.RecCount || file.FreeCount <= 0) SetStatusCode(codes::kDataDamaged);
  CheckPoint(file.name, ref);
  auto& work = State().WorkRec;
  {
    RoutineName routine("GetRec");
    ReadRecord(file, ref, work.data());
  }
  const DataRef next = platform::LoadI32(work.data());
  // The chain ends exactly when the count runs out; a link outside the file
  // or a chain longer than its count (a loop) is damage.
  const bool endOk = (next == -1) == (file.FreeCount == 1);
  if (!endOk || (next != -1 && (next < 1 || next >= file.RecCount))) SetStatusCode(codes::kDataDamaged);
  CheckPoint(file.name, ref);
  file.FreeHead = next;
  --file.FreeCount;
  return ref;
}

platform::DosCode OpenHandle(platform::FileSystem& fs, DataFile& file, const std::string& name, bool create, bool readOnly,
                             const std::string& shownName) {
  file = DataFile{};
  // The file is opened by its whole name (a cut one could name another
  // file); only the name kept for the error report is cut.
  const std::string& opened = name;
  const std::string& shown = shownName.empty() ? opened : shownName;
  file.name.assign(shown, 0, std::min(shown.size(), kMaxFileNameKept));
  file.ReadOnly = readOnly && !create;
  const platform::DosCode code = create          ? fs.CreateTruncate(opened, &file.file)
                                 : file.ReadOnly ? fs.OpenExistingReadOnly(opened, &file.file)
                                                 : fs.OpenExisting(opened, &file.file);
  if (code != platform::dos::kOk) file.file.reset();
  return code;
}

void ReadHeader(DataFile& file, std::uint16_t recLen) {
  auto& work = State().WorkRec;
  file.RecSize = recLen;
  {
    RoutineName routine("GetRec");
    ReadRecord(file, 0, work.data());
  }
  file.FreeHead = platform::LoadI32(work.data() + kHeaderFreeHead);
  file.FreeCount = platform::LoadI32(work.data() + kHeaderFreeCount);
  file.RootRef = platform::LoadI32(work.data() + kHeaderRootRef);
  file.RecSize = platform::LoadU16(work.data() + kHeaderRecSize);
  std::copy(work.begin(), work.begin() + kHeaderSize, file.diskHeader.begin());
  file.diskHeaderKnown = true;
  std::uint64_t size = 0;
  SetStatusCode(file.file->Size(&size));
  CheckPoint(file.name, 0);
  const std::uint64_t count = size / recLen;
  file.RecCount = static_cast<std::int32_t>(std::min<std::uint64_t>(count, 0x7FFFFFFF));
}

void WriteHeader(DataFile& file) {
  auto& work = State().WorkRec;
  std::fill(work.begin(), work.end(), std::uint8_t{0});
  platform::StoreI32(work.data() + kHeaderFreeHead, file.FreeHead);
  platform::StoreI32(work.data() + kHeaderFreeCount, file.FreeCount);
  platform::StoreI32(work.data() + kHeaderRootRef, file.RootRef);
  platform::StoreU16(work.data() + kHeaderRecSize, file.RecSize);
  // A header that is on disk as it stands is not written again (an append
  // to a file without free records changes none of its fields).
  if (file.diskHeaderKnown && std::equal(file.diskHeader.begin(), file.diskHeader.end(), work.begin())) return;
  RoutineName routine("PutRec");
  WriteRecord(file, 0, work.data());
  std::copy(work.begin(), work.begin() + kHeaderSize, file.diskHeader.begin());
  file.diskHeaderKnown = true;
}

}  // namespace detail

namespace {

void CheckRecordLength(const DataFile& file, std::uint16_t recLen) {
  if (recLen > MaxDataRecSize) SetStatusCode(codes::kRecordTooLarge);
  else if (recLen < MinDataRecSize) SetStatusCode(codes::kRecordTooSmall);
  CheckPoint(file.name, 0);
}

}  // namespace

void MakeFile(DataFile& file, const std::string& name, std::uint16_t recLen, const std::string& shownName) {
  MakeFile(file, platform::FileSystem::Posix(), name, recLen, shownName);
}

void MakeFile(DataFile& file, platform::FileSystem& files, const std::string& name, std::uint16_t recLen,
              const std::string& shownName) {
  SetStatusCode(0);
  RoutineName routine("MakeFile");
  if (detail::OpenHandle(files, file, name, /*create=*/true, /*readOnly=*/false, shownName) != platform::dos::kOk) {
    detail::SetCallOK(false);
    return;
  }
  detail::SetCallOK(true);
  CheckRecordLength(file, recLen);
  file.FreeHead = -1;
  file.FreeCount = 0;
  file.RootRef = 0;
  file.RecSize = recLen;
  detail::WriteHeader(file);
  file.RecCount = 1;
  detail::SetCallOK(true);
}

namespace {

void OpenDataFile(platform::FileSystem& fs, DataFile& file, const std::string& name, std::uint16_t recLen,
                  bool readOnly, const std::string& shownName) {
  RoutineName routine("OpenFile");
  const platform::DosCode code = detail::OpenHandle(fs, file, name, /*create=*/false, readOnly, shownName);
  SetStatusCode(code);
  detail::SetCallOK(code == platform::dos::kOk);
  if (code != platform::dos::kOk) return;
  CheckRecordLength(file, recLen);
  detail::ReadHeader(file, recLen);
  if (file.RecSize != recLen) SetStatusCode(codes::kDataRecSizeDiffers);
  CheckPoint(file.name, 0);
}

}  // namespace

void OpenFile(DataFile& file, const std::string& name, std::uint16_t recLen, const std::string& shownName) {
  OpenDataFile(platform::FileSystem::Posix(), file, name, recLen, /*readOnly=*/false, shownName);
}

void OpenFile(DataFile& file, platform::FileSystem& files, const std::string& name, std::uint16_t recLen,
              const std::string& shownName) {
  OpenDataFile(files, file, name, recLen, /*readOnly=*/false, shownName);
}

void OpenFileReadOnly(DataFile& file, const std::string& name, std::uint16_t recLen, const std::string& shownName) {
  OpenDataFile(platform::FileSystem::Posix(), file, name, recLen, /*readOnly=*/true, shownName);
}

void OpenFileReadOnly(DataFile& file, platform::FileSystem& files, const std::string& name, std::uint16_t recLen,
                      const std::string& shownName) {
  OpenDataFile(files, file, name, recLen, /*readOnly=*/true, shownName);
}

void CloseFile(DataFile& file) {
  RoutineName routine("CloseFile");
  // A file opened for reading only was not changed: its header stays.
  if (!file.ReadOnly) detail::WriteHeader(file);
  const platform::DosCode code = file.file ? file.file->Close() : platform::dos::kFileNotOpen;
  SetStatusCode(code);
  CheckPoint(file.name, 0);
  file = DataFile{};
}

void FlushFile(DataFile& file) {
  RoutineName routine("FlushFile");
  if (!file.ReadOnly) detail::WriteHeader(file);
  SetStatusCode(file.file ? file.file->Commit() : platform::dos::kFileNotOpen);
  CheckPoint(file.name, 0);
}

void AddRec(DataFile& file, DataRef& ref, const std::uint8_t* buffer) {
  RoutineName routine("AddRec");
  // A record at the end needs no transfer before its own write, which then
  // meets a handle whose open or create failed: the report names PutRec,
  // the routine that was running when the failure was detected.
  ref = file.FreeHead == -1 ? detail::RecordAtEnd(file) : detail::AllocateRecord(file);
  PutRec(file, ref, buffer);
}

void DeleteRec(DataFile& file, DataRef ref) {
  RoutineName routine("DeleteRec");
  // Each transfer starts from its own result: a code left from a refused
  // open of another file must not stop it.
  SetStatusCode(file.file ? platform::dos::kOk : platform::dos::kFileNotOpen);
  CheckPoint(file.name, ref);
  // Record 0 is the header and a record past the end is not in the file:
  // chaining either would break the file, so both count as damage (such a
  // number comes from a damaged index).
  if (ref < 1 || ref >= file.RecCount) SetStatusCode(codes::kDataDamaged);
  CheckPoint(file.name, ref);
  auto& work = detail::State().WorkRec;
  platform::StoreI32(work.data(), file.FreeHead);
  PutRec(file, ref, work.data());
  file.FreeHead = ref;
  ++file.FreeCount;
}

void GetRec(DataFile& file, DataRef ref, std::uint8_t* buffer) {
  RoutineName routine("GetRec");
  detail::ReadRecord(file, ref, buffer);
}

void GetRecs(DataFile& file, DataRef ref, std::int32_t count, std::uint8_t* buffer) {
  RoutineName routine("GetRec");
  if (count <= 0) return;
  if (file.file && ref >= 0) {
    const auto offset = static_cast<std::uint64_t>(ref) * file.RecSize;
    const std::size_t size = static_cast<std::size_t>(count) * file.RecSize;
    std::size_t got = 0;
    if (file.readAhead.Read(*file.file, offset, size, buffer, &got) == platform::dos::kOk && got == size) {
      detail::State().StatusCode = platform::dos::kOk;
      return;
    }
  }
  for (std::int32_t i = 0; i < count; ++i) {
    detail::ReadRecord(file, ref + i, buffer + static_cast<std::size_t>(i) * file.RecSize);
  }
}

void PutRec(DataFile& file, DataRef ref, const std::uint8_t* buffer) {
  RoutineName routine("PutRec");
  detail::WriteRecord(file, ref, buffer);
}

std::int32_t FileRecCount(const DataFile& file) { return file.RecCount; }
std::int32_t UsedRecCount(const DataFile& file) { return file.RecCount - file.FreeCount - 1; }

}  // namespace keyfiles
