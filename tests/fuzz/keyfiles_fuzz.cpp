// Opens and walks a data file and an index file built from the input, in
// memory: any damage must end in the engine's fatal error report
// (platform::ProgramEnd), never in a crash, a hang or undefined behaviour.
//
// Input: byte 0 key length (mod 17), byte 1 duplicates, byte 2 how many
// operations, byte 3 split point; then the index file bytes up to the split
// (whole pages are kept) and the data file bytes after it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "platform/bytes.h"
#include "platform/program_end.h"
#include "tests/support/keyfiles_memory_file_system.h"

namespace {

constexpr std::uint16_t kRecLen = 24;

void Run(const std::uint8_t* data, std::size_t size, keyfiles_test::MemoryFileSystem& fs) {
  using namespace keyfiles;
  if (size < 4) return;
  const int keyLen = data[0] % (MaxKeyLen + 1);
  const std::uint8_t dups = data[1] & 1;
  const int ops = data[2];
  const std::size_t rest = size - 4;
  const std::size_t split = rest == 0 ? 0 : (static_cast<std::size_t>(data[3]) * rest) / 255;
  const std::uint8_t* body = data + 4;
  const std::size_t pageSize = PageRecSize(keyLen);

  // The index: a header with the right page size, then the input's pages.
  std::vector<std::uint8_t> index(pageSize, 0);
  if (split >= 12) std::copy(body, body + 12, index.begin());
  platform::StoreU16(index.data() + 12, static_cast<std::uint16_t>(pageSize));
  const std::size_t pages = split > 12 ? (split - 12 + pageSize - 1) / pageSize : 0;
  index.resize(pageSize * (pages + 1), 0);
  if (split > 12) std::copy(body + 12, body + split, index.begin() + static_cast<long>(pageSize));
  fs.Put("F.NX1", std::move(index));

  std::vector<std::uint8_t> dat(kRecLen, 0);
  const std::size_t dataBytes = rest - split;
  if (dataBytes >= 12) std::copy(body + split, body + split + 12, dat.begin());
  platform::StoreU16(dat.data() + 12, kRecLen);
  const std::size_t recs = dataBytes > 12 ? (dataBytes - 12 + kRecLen - 1) / kRecLen : 0;
  dat.resize(kRecLen * (recs + 1), 0);
  if (dataBytes > 12) std::copy(body + split + 12, body + rest, dat.begin() + kRecLen);
  fs.Put("F.DAT", std::move(dat));

  KeyFilesInit();
  SetReportFileSystem(&fs);
  try {
    IndexFile x;
    DataFile f;
    OpenIndex(x, fs, "F.NX1", static_cast<std::uint8_t>(keyLen), dups);
    OpenFile(f, fs, "F.DAT", kRecLen);
    std::string key;
    DataRef ref = 0;
    std::uint8_t rec[kRecLen] = {};
    // Walk everything both ways (bounded: a damaged tree may hold many
    // repeats of its pages), reading each record the index names.
    for (int i = 0; i < 4000; ++i) {
      NextKey(x, ref, key);
      if (!CallOK()) break;
      if (ref > 0 && ref < FileRecCount(f)) GetRec(f, ref, rec);
    }
    for (int i = 0; i < 4000; ++i) {
      PrevKey(x, ref, key);
      if (!CallOK()) break;
    }
    for (int i = 0; i < ops; ++i) {
      std::string k(static_cast<std::size_t>(i % 5), static_cast<char>('A' + (i * 7) % 26));
      DataRef r = 0;
      if (i % 3 == 0) {
        AddRec(f, r, rec);
        AddKey(x, r, k);
      } else {
        r = i;
        DeleteKey(x, r, k);
        if (CallOK() && r > 0 && r < FileRecCount(f)) DeleteRec(f, r);
      }
      NextKey(x, ref, key);
    }
    CloseIndex(x);
    CloseFile(f);
  } catch (const platform::ProgramEnd&) {
    // The damaged file was reported: the expected end.
  }
  SetReportFileSystem(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keyfiles_test::MemoryFileSystem fs;
  Run(data, size, fs);
  return 0;
}
