#include "stores/drop_folder.h"

#include <cstring>
#include <memory>

#include "platform/bytes.h"
#include "platform/dos_text.h"
#include "sharing/change_stamp.h"

namespace stores {

namespace {

constexpr std::size_t kSlotDigits = 5;

std::string Said(const std::string& what, platform::DosCode code) {
  return what + ": " + platform::CauseText(code);
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string EncodeDrop(const Drop& drop) {
  std::array<std::uint8_t, drop_file::kSize> bytes{};
  std::memcpy(bytes.data() + drop_file::kMagic, drop_file::kMagicBytes, sizeof drop_file::kMagicBytes);
  platform::StoreU32(bytes.data() + drop_file::kLength, static_cast<std::uint32_t>(drop_file::kBodyLength));
  platform::StoreU32(bytes.data() + drop_file::kId, static_cast<std::uint32_t>(drop.id));
  platform::StoreU32(bytes.data() + drop_file::kId + 4, static_cast<std::uint32_t>(drop.id >> 32));
  platform::StoreU32(bytes.data() + drop_file::kSender, drop.sender);
  std::memcpy(bytes.data() + drop_file::kRecord, drop.record.data(), message_record::kSize);
  platform::StoreU32(bytes.data() + drop_file::kCheck,
                     Crc32(bytes.data() + drop_file::kBody, drop_file::kBodyLength));
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string DecodeDrop(const std::string& text, Drop* drop) {
  if (text.size() != drop_file::kSize)
    return "wrong length (" + std::to_string(text.size()) + " bytes, not " + std::to_string(drop_file::kSize) + ")";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (std::memcmp(bytes + drop_file::kMagic, drop_file::kMagicBytes, sizeof drop_file::kMagicBytes) != 0)
    return "not a drop file";
  if (platform::LoadU32(bytes + drop_file::kLength) != drop_file::kBodyLength) return "wrong length field";
  if (platform::LoadU32(bytes + drop_file::kCheck) != Crc32(bytes + drop_file::kBody, drop_file::kBodyLength))
    return "bad check";
  if (platform::LoadU32(bytes + drop_file::kReserved) != 0) return "not a drop file";
  drop->id = platform::LoadU32(bytes + drop_file::kId) |
             (static_cast<std::uint64_t>(platform::LoadU32(bytes + drop_file::kId + 4)) << 32);
  drop->sender = platform::LoadU32(bytes + drop_file::kSender);
  std::memcpy(drop->record.data(), bytes + drop_file::kRecord, message_record::kSize);
  return "";
}

std::string DropFolderOf(const std::string& messageDir) { return messageDir + "/" + kDropFolderName; }
std::string DropGuardOf(const std::string& messageDir) { return DropFolderOf(messageDir) + "/" + kDropGuardName; }

std::string DropSlotName(unsigned slot) {
  std::string digits = std::to_string(slot % 100000);
  return "M" + std::string(kSlotDigits - digits.size(), '0') + digits;
}

std::optional<unsigned> DropSlotOf(const std::string& name) {
  if (name.size() != kSlotDigits + 1 || name[0] != 'M') return std::nullopt;
  unsigned slot = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    slot = slot * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return slot;
}

DropResult PutDrop(platform::FileSystem& files, const std::string& dropFolder, const Drop& drop, unsigned limit,
                   bool sync, std::uint64_t startSlot, std::string* told) {
  told->clear();
  if (limit == 0 || limit > kLargestDropLimit) limit = kDefaultDropLimit;
  const std::string bytes = EncodeDrop(drop);
  // A free slot: the exclusive create is the only test of it, so two
  // senders never share one.
  std::unique_ptr<platform::File> file;
  std::string name;
  for (unsigned tried = 0; tried < limit; ++tried) {
    name = dropFolder + "/" + DropSlotName(static_cast<unsigned>((startSlot + tried) % limit));
    const platform::DosCode made = files.CreateNew(name, &file);
    if (made == platform::dos::kOk) break;
    file.reset();
    if (made != platform::dos::kFileExists) {
      *told = Said("cannot make a drop file in " + dropFolder, made);
      return DropResult::kFailed;
    }
  }
  if (file == nullptr) return DropResult::kFull;
  std::size_t written = 0;
  platform::DosCode code = file->WriteAt(0, bytes.data(), bytes.size(), &written);
  if (code == platform::dos::kOk && written != bytes.size()) code = platform::dos::kDiskWriteError;
  if (code == platform::dos::kOk && sync) code = file->Sync();
  // With syncs on, the drop's name too. A sender may not read the folder,
  // so it cannot open it to sync it: the file system is synced through the
  // drop's own descriptor instead (on a local disk that commits its
  // journal, the new entry with it). A file system that cannot be synced
  // so gets the folder's sync, where this account may open the folder.
  bool named = false;
  if (code == platform::dos::kOk && sync) {
    const platform::DosCode synced = file->SyncFileSystem();
    named = synced == platform::dos::kOk;
    if (synced != platform::dos::kInvalidFunction) code = synced;
  }
  const platform::DosCode closed = file->Close();
  if (code == platform::dos::kOk) code = closed;
  if (code != platform::dos::kOk) {
    // Not dropped: nothing of it may be folded later.
    *told = Said("cannot write " + name, code);
    if (files.Remove(name) != platform::dos::kOk) return DropResult::kUnconfirmed;
    return DropResult::kFailed;
  }
  if (sync && !named) (void)files.SyncDirectoryOf(name);
  // The drop is made. A stamp not renewed delays the owner's desk (its
  // next start-up folds every drop waiting), and is no failure.
  (void)sharing::RenewStamp(files, dropFolder + "/" + kDropGuardName, false);
  return DropResult::kDropped;
}

}  // namespace stores
