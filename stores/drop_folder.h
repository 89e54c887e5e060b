// A private network's drop folder: the directory "DROP" in each message
// directory, owned by the store's account and the drop group, mode 02730
// (the group may create entries and search, never read or list). The drop
// program leaves each message there as one new file and holds nothing of
// the owner's: no lock, no journal, no stamp of the store; it reads
// nothing of the store and writes nothing that depends on its size. The
// owner's programs fold the drops into the store (stores/drop_fold.h).
//
// A drop takes a free slot: the file "M" + five digits, made with an
// exclusive create (a slot taken is kFileExists; the sender cannot list
// the folder, so it probes from a random slot on). The slots are as many
// as the folder may hold waiting drops: when every one is taken, the
// folder is full and the drop is refused. After the file is written (and
// with syncs on synced, and its file system synced through it, since the
// sender cannot open the folder to make the new name durable) the
// folder's stamp "Drop.FLG" is renewed, the way a store's is, so that the
// owner's desk sees the drop.
//
// A drop file, 256 bytes, little-endian:
//
//   OFFSET  SIZE  FIELD
//   0       8     magic "DHDROP1" and 1Ah
//   8       4     length of the body that follows (240)
//   12      4     CRC-32 (IEEE) of the body
//   16      8     the drop's id: 64 random bits, unique to this drop
//   24      4     the sending account (uid); the file must be that account's
//   28      4     reserved, 0
//   32      224   the message record as the store keeps it (message_record.h)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "stores/message_record.h"

namespace stores {

inline constexpr char kDropFolderName[] = "DROP";
// The name the folder's stamp derives from ("Drop.FLG"); no such file.
inline constexpr char kDropGuardName[] = "Drop.dat";
inline constexpr unsigned kDropFolderMode = 02730;
inline constexpr unsigned kDefaultDropLimit = 10000;
inline constexpr unsigned kLargestDropLimit = 99999;

namespace drop_file {
inline constexpr std::size_t kMagic = 0;
inline constexpr std::size_t kLength = 8;
inline constexpr std::size_t kCheck = 12;
inline constexpr std::size_t kBody = 16;
inline constexpr std::size_t kId = 16;
inline constexpr std::size_t kSender = 24;
inline constexpr std::size_t kReserved = 28;
inline constexpr std::size_t kRecord = 32;
inline constexpr std::size_t kSize = kRecord + message_record::kSize;
inline constexpr std::size_t kBodyLength = kSize - kBody;
inline constexpr char kMagicBytes[8] = {'D', 'H', 'D', 'R', 'O', 'P', '1', '\x1a'};
static_assert(kSize == 256, "a drop file is 256 bytes");
static_assert(kBodyLength == 240, "the body follows the 16-byte header");
static_assert(kRecord - kReserved == 4 && kReserved - kSender == 4 && kSender - kId == 8, "fields");
}  // namespace drop_file

struct Drop {
  std::uint64_t id = 0;
  unsigned sender = 0;  // the sending account
  MessageRecord record{};
};

// The 256 bytes of a drop file.
std::string EncodeDrop(const Drop& drop);
// The drop in `bytes`; "" when sound, else what is wrong with it.
std::string DecodeDrop(const std::string& bytes, Drop* drop);
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

// messageDir + "/DROP", and the name its stamp derives from.
std::string DropFolderOf(const std::string& messageDir);
std::string DropGuardOf(const std::string& messageDir);
// "M00042" for slot 42; the slot of such a name (none for any other name).
std::string DropSlotName(unsigned slot);
std::optional<unsigned> DropSlotOf(const std::string& name);

// The sender's side: `drop` as a new file in the folder `dropFolder`
// through `files`, synced with `sync`, then the folder's stamp renewed.
// kDropped; kFull when all `limit` slots are taken; kFailed with `told`
// (nothing left behind: a file half-written is removed again);
// kUnconfirmed with `told` when a failed file could not be removed (its
// bytes may be whole and be folded).
enum class DropResult { kDropped, kFull, kFailed, kUnconfirmed };
DropResult PutDrop(platform::FileSystem& files, const std::string& dropFolder, const Drop& drop, unsigned limit,
                   bool sync, std::uint64_t startSlot, std::string* told);

}  // namespace stores
