#include "sharing/rollback_journal.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/beneath.h"
#include "platform/dos_text.h"
#include "platform/bytes.h"
#include "platform/checked_open.h"
#include "platform/open_failure.h"
#include "sharing/shared_lock.h"

namespace sharing {

namespace {

constexpr char kMagic[8] = {'D', 'H', 'J', 'R', 'N', 'L', '0', '1'};

std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint32_t kPrime = 16777619U;
  std::uint32_t hash = 2166136261U;
  std::size_t i = 0;
  // Four bytes a round: the same hash with less loop overhead.
  for (; i + 4 <= size; i += 4) {
    hash = (hash ^ data[i]) * kPrime;
    hash = (hash ^ data[i + 1]) * kPrime;
    hash = (hash ^ data[i + 2]) * kPrime;
    hash = (hash ^ data[i + 3]) * kPrime;
  }
  for (; i < size; ++i) hash = (hash ^ data[i]) * kPrime;
  return hash;
}

void StoreU64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t LoadU64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// A cursor over the body that refuses to run past its end.
struct Reader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at;
  bool Take(std::size_t n, const std::uint8_t** p) {
    if (bytes.size() - at < n) return false;
    *p = bytes.data() + at;
    at += n;
    return true;
  }
};

}  // namespace

std::string JournalFileName(const std::string& guarded) {
  return platform::SideFileName(guarded, platform::kJournalExtension);
}

std::vector<std::uint8_t> EncodeJournal(const Journal& journal) {
  // One buffer of the journal's final size, filled in place.
  const auto nameLength = [](const JournalFile& file) { return file.name.size() < 255 ? file.name.size() : 255; };
  std::size_t size = kJournalHeaderSize;
  for (const JournalFile& file : journal.files) size += 1 + nameLength(file) + 8;
  for (const JournalEntry& entry : journal.entries) size += 13 + entry.bytes.size();
  std::vector<std::uint8_t> out(size);
  std::uint8_t* p = out.data();
  std::memcpy(p, kMagic, 8);
  platform::StoreU32(p + 8, static_cast<std::uint32_t>(size - kJournalHeaderSize));
  platform::StoreU32(p + 16, static_cast<std::uint32_t>(journal.files.size()));
  platform::StoreU32(p + 20, static_cast<std::uint32_t>(journal.entries.size()));
  p += kJournalHeaderSize;
  for (const JournalFile& file : journal.files) {
    const std::size_t length = nameLength(file);
    *p++ = static_cast<std::uint8_t>(length);
    std::memcpy(p, file.name.data(), length);
    p += length;
    StoreU64(p, file.originalLength);
    p += 8;
  }
  for (const JournalEntry& entry : journal.entries) {
    *p++ = entry.file;
    StoreU64(p, entry.offset);
    platform::StoreU32(p + 8, static_cast<std::uint32_t>(entry.bytes.size()));
    p += 12;
    if (!entry.bytes.empty()) std::memcpy(p, entry.bytes.data(), entry.bytes.size());
    p += entry.bytes.size();
  }
  platform::StoreU32(out.data() + 12, Fnv1a(out.data() + 16, size - 16));
  return out;
}

bool DecodeJournal(const std::vector<std::uint8_t>& bytes, Journal* journal) {
  *journal = Journal{};
  if (bytes.size() < kJournalHeaderSize || std::memcmp(bytes.data(), kMagic, 8) != 0) return false;
  const std::uint32_t bodyLength = platform::LoadU32(bytes.data() + 8);
  if (bytes.size() - kJournalHeaderSize < bodyLength) return false;
  const std::size_t end = kJournalHeaderSize + bodyLength;
  if (platform::LoadU32(bytes.data() + 12) != Fnv1a(bytes.data() + 16, end - 16)) return false;
  const std::uint32_t fileCount = platform::LoadU32(bytes.data() + 16);
  const std::uint32_t entryCount = platform::LoadU32(bytes.data() + 20);
  if (fileCount == 0 || fileCount > 255) return false;
  const std::vector<std::uint8_t> body(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  Reader in{body, kJournalHeaderSize};
  const std::uint8_t* p = nullptr;
  for (std::uint32_t i = 0; i < fileCount; ++i) {
    JournalFile file;
    if (!in.Take(1, &p)) return false;
    const std::size_t length = *p;
    if (length == 0 || !in.Take(length, &p)) return false;
    file.name.assign(reinterpret_cast<const char*>(p), length);
    // Only a plain name in the journal's own directory is ever rolled back.
    if (file.name.find_first_of("/\\:") != std::string::npos || file.name == "." || file.name == "..") return false;
    if (!in.Take(8, &p)) return false;
    file.originalLength = LoadU64(p);
    journal->files.push_back(file);
  }
  for (std::uint32_t i = 0; i < entryCount; ++i) {
    JournalEntry entry;
    if (!in.Take(13, &p)) return false;
    entry.file = p[0];
    entry.offset = LoadU64(p + 1);
    const std::uint32_t length = platform::LoadU32(p + 9);
    if (entry.file >= fileCount || !in.Take(length, &p)) return false;
    entry.bytes.assign(p, p + length);
    journal->entries.push_back(std::move(entry));
  }
  return in.at == end;
}

namespace {

// The cause of a failed call in words: what the file system said about the
// file, else the text of the DOS code.
std::string CauseOf(const std::string& name, platform::DosCode code) {
  const std::string& refusal = platform::LastOpenRefusal();
  if (!refusal.empty()) return refusal;
  // "Permission denied" says more than the DOS code's "File access denied".
  if (code == platform::dos::kAccessDenied) {
    const std::string system = platform::OpenFailureCause(name, false);
    if (!system.empty()) return name + ": " + system;
  }
  std::string text = platform::DosCodeText(code);
  return name + ": " + (text.empty() ? platform::UnknownCodeText(code) : text);
}

void Tell(std::string* cause, const std::string& text) {
  if (cause != nullptr) *cause = text;
}

constexpr std::uint64_t kLargestOffset = static_cast<std::uint64_t>(INT64_MAX);

}  // namespace

std::string UnusableJournalBecause(const Journal& journal) {
  for (const JournalFile& file : journal.files)
    if (file.originalLength > kLargestOffset) return "the length it gives " + file.name + " is past what a file can hold";
  for (const JournalEntry& entry : journal.entries)
    if (entry.offset > kLargestOffset - entry.bytes.size())
      return "a range it saved of " + journal.files[entry.file].name + " lies past what a file can hold";
  return std::string();
}

platform::DosCode RollBack(platform::FileSystem& fs, const std::string& directory, const Journal& journal,
                           bool sync, std::string* cause) {
  const std::string unusable = UnusableJournalBecause(journal);
  if (!unusable.empty()) {
    Tell(cause, unusable);
    return platform::dos::kAccessDenied;
  }
  for (std::size_t f = 0; f < journal.files.size(); ++f) {
    const std::string name = directory + journal.files[f].name;
    std::unique_ptr<platform::File> file;
    platform::ClearLastOpenRefusal();
    platform::DosCode code = fs.OpenExisting(name, &file);
    // A file that is gone has nothing to roll back.
    if (code == platform::dos::kFileNotFound) continue;
    if (code != platform::dos::kOk) {
      Tell(cause, "it names " + CauseOf(name, code));
      return code;
    }
    for (const JournalEntry& entry : journal.entries) {
      if (entry.file != f) continue;
      code = platform::WriteWhole(*file, entry.offset, entry.bytes.data(), entry.bytes.size());
      if (code != platform::dos::kOk) break;
    }
    if (code == platform::dos::kOk) code = file->Truncate(journal.files[f].originalLength);
    if (code == platform::dos::kOk && sync) code = file->Sync();
    const platform::DosCode closed = file->Close();
    if (code == platform::dos::kOk) code = closed;
    if (code != platform::dos::kOk) {
      Tell(cause, "writing back " + CauseOf(name, code));
      return code;
    }
  }
  return platform::dos::kOk;
}

bool ReadWholeFile(platform::FileSystem& fs, const std::string& path, std::vector<std::uint8_t>* bytes,
                   std::string* cause) {
  bytes->clear();
  std::unique_ptr<platform::File> file;
  platform::ClearLastOpenRefusal();
  const platform::DosCode opened = fs.OpenExistingReadOnly(path, &file);
  if (opened != platform::dos::kOk) {
    Tell(cause, CauseOf(path, opened));
    return false;
  }
  std::uint64_t size = 0;
  if (file->Size(&size) != platform::dos::kOk || size > kMaxJournalBytes) {
    (void)file->Close();
    Tell(cause, path + " is larger than a journal can be (" + std::to_string(kMaxJournalBytes >> 20) + " MiB)");
    return false;
  }
  bytes->resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  platform::DosCode code = platform::dos::kOk;
  while (code == platform::dos::kOk && done < bytes->size()) {
    std::size_t got = 0;
    code = file->ReadAt(done, bytes->data() + done, bytes->size() - done, &got);
    if (got == 0) break;
    done += got;
  }
  (void)file->Close();
  if (code != platform::dos::kOk) {
    Tell(cause, CauseOf(path, code));
    return false;
  }
  bytes->resize(done);
  return true;
}

bool JournalExists(platform::FileSystem& fs, const std::string& guarded) {
  // A change keeps its journal under exactly this name, so no other
  // spelling needs to be looked for: one status call, and no directory
  // listing on a network drive. Empty, it is the journal kept between
  // changes: no change in flight.
  return fs.PlainFileHasBytes(JournalFileName(guarded));
}

namespace {

// Whether anything stands at the journal's name (a FIFO, a directory, a
// link too): what a holder of the lock must deal with before a change.
bool SomethingAt(platform::FileSystem& fs, const std::string& name) {
  std::unique_ptr<platform::File> file;
  const platform::DosCode code = fs.OpenExistingReadOnly(name, &file);
  if (file) (void)file->Close();
  return code != platform::dos::kFileNotFound && code != platform::dos::kPathNotFound;
}

}  // namespace

JournalCondition ExamineJournal(platform::FileSystem& fs, const std::string& guarded, std::string* cause) {
  const std::string name = JournalFileName(guarded);
  if (!SomethingAt(fs, name)) return JournalCondition::kNone;
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (!ReadWholeFile(fs, name, &bytes, &why)) {
    // Empty, it is no change in flight whoever may read it.
    if (fs.PlainFileIsEmpty(name)) return JournalCondition::kNone;
    Tell(cause, "it cannot be read: " + why);
    return JournalCondition::kDamaged;
  }
  // The journal kept between changes.
  if (bytes.empty()) return JournalCondition::kNone;
  Journal journal;
  if (!DecodeJournal(bytes, &journal)) return JournalCondition::kIncomplete;
  why = UnusableJournalBecause(journal);
  if (!why.empty()) {
    Tell(cause, why);
    return JournalCondition::kDamaged;
  }
  // Each file it names must be one that the roll-back may write: looked at
  // for reading only, as the roll-back's open would judge it.
  const std::string directory = DirectoryPartOf(guarded);
  for (const JournalFile& file : journal.files) {
    std::unique_ptr<platform::File> opened;
    platform::ClearLastOpenRefusal();
    platform::DosCode code = fs.OpenExistingReadOnly(directory + file.name, &opened);
    if (code == platform::dos::kFileNotFound) continue;
    if (opened) {
      const bool single = opened->SingleLink();
      (void)opened->Close();
      if (single) continue;
      Tell(cause, "it names " + directory + file.name + ", which has more than one link (a hard link to a file elsewhere)");
      return JournalCondition::kDamaged;
    }
    Tell(cause, "it names " + CauseOf(directory + file.name, code));
    return JournalCondition::kDamaged;
  }
  return JournalCondition::kRollable;
}

std::string AsideJournalName(const std::string& journal, int attempt) {
  return journal + ".damaged" + (attempt == 0 ? std::string() : "." + std::to_string(attempt));
}

platform::DosCode PutJournalAside(const std::string& guarded, std::string* aside) {
  const std::string journal = JournalFileName(guarded);
  platform::DosCode code = platform::dos::kFileExists;
  for (int attempt = 0; attempt < kAsideAttempts && code == platform::dos::kFileExists; ++attempt) {
    *aside = AsideJournalName(journal, attempt);
    code = platform::RenameToNewName(journal, *aside);
  }
  return code;
}

RecoveryResult RecoverLeftover(platform::FileSystem& fs, const std::string& guarded, bool sync) {
  RecoveryResult result;
  const std::string name = JournalFileName(guarded);
  if (!SomethingAt(fs, name)) return result;
  std::vector<std::uint8_t> bytes;
  std::string why;
  const bool read = ReadWholeFile(fs, name, &bytes, &why);
  // An empty journal that this account may not read (another member's,
  // made under a strict umask) holds no change in flight either: it is
  // removed as an empty one is, below.
  if (!read && !fs.PlainFileIsEmpty(name)) {
    // There is one, and it cannot be read: nobody may change the files.
    result.code = platform::dos::kDiskReadError;
    result.failedFile = name;
    result.cause = "it cannot be read: " + why;
    return result;
  }
  Journal journal;
  if (read && DecodeJournal(bytes, &journal)) {
    result.found = LeftoverJournal::kRolledBack;
    result.code = RollBack(fs, DirectoryPartOf(guarded), journal, sync, &why);
    if (result.code != platform::dos::kOk) {
      result.failedFile = name;
      result.cause = why;
      return result;  // the journal stays for the next holder
    }
  } else {
    // Incomplete (nothing had been changed yet), or an empty one that the
    // caller cannot use as it is.
    result.found = LeftoverJournal::kRemoved;
  }
  result.code = fs.Remove(name);
  if (result.code == platform::dos::kFileNotFound) result.code = platform::dos::kOk;
  if (result.code == platform::dos::kOk && sync) (void)fs.SyncDirectoryOf(name);
  if (result.code != platform::dos::kOk) {
    result.failedFile = name;
    result.cause = "it cannot be removed: " + CauseOf(name, result.code);
  }
  return result;
}

}  // namespace sharing
