/*
 * Edits a menu file as a string of bytes and then puts it back whole. AddStationToMenu walks the
 * list headers to find the last list and to check that the bytes end exactly where that list does,
 * so a new item can be appended and only that list's header changes. The edit stays in memory, so
 * a caller can add several stations before one ReplaceWholeFile.
 */
#include "tools/menu_station_adder.h"

#include <limits>
#include <memory>

#include "console/console.h"
#include "platform/bytes.h"
#include "platform/cp437.h"
#include "platform/file_from_here_or_base.h"
#include "windows/menu_file.h"

namespace tools {

namespace {

const std::uint8_t* Bytes(const std::string& s, std::size_t offset) {
  return reinterpret_cast<const std::uint8_t*>(s.data()) + offset;
}

}  // namespace

windows::SubMenuEntry StationEntry(const StationChoice& station) {
  const char abbr = console::UpperCase(station.title.substr(0, 1))[0];
  return windows::PackSubMenuEntry(windows::SubMenuFields{abbr, station.title, station.path, ""});
}

std::string MissingStationWarning(const StationChoice& station, const std::string& userDir) {
  bool found = false;
  (void)platform::FileFromHereOrBase(station.path, userDir, &found);
  if (found) return "";
  // The path and title are shown as characters, never as raw bytes.
  const std::string shown = platform::Cp437ToUtf8(station.path);
  std::string where;
  // The path must not be empty, which ParseStationChoice ensures. An absolute path gets no list of
  // places, since it does not depend on a directory.
  if (station.path.front() != '/') {
    where = " in the current directory";
    if (!userDir.empty() && userDir != ".") where += " or in " + userDir;
  }
  return "warning: no station file " + shown + where + "; the desk shows \"Bad Station!\" for " +
         platform::Cp437ToUtf8(station.title) + " until newsprep makes it";
}

bool AddStationToMenu(std::string* menuFile, const StationChoice& station, std::string* problem) {
  const std::string& bytes = *menuFile;
  constexpr std::size_t kListHeader = windows::menu_file::kListHeaderSize;
  std::size_t offset = windows::menu_file::kHeaderSize;
  std::size_t lastList = 0;
  // The main menu, then the nine submenu lists; each is count, item size,
  // then its items. A count of 0 or below is an empty list.
  for (std::size_t list = 0; list <= windows::kSubMenuCount; ++list) {
    // Also catches a previous list whose items ran past the end, because offset is then already
    // beyond the size.
    if (offset + kListHeader > bytes.size()) {
      *problem = "MM.DAT ends before its last list; it is left as it is";
      return false;
    }
    lastList = offset;
    const std::int16_t count = platform::LoadI16(Bytes(bytes, offset));
    const std::uint16_t itemSize = platform::LoadU16(Bytes(bytes, offset + 2));
    // Three items of 102 bytes move the offset 306 bytes past the header.
    offset += kListHeader + (count > 0 ? static_cast<std::size_t>(count) * itemSize : 0);
  }
  if (offset != bytes.size()) {
    *problem = offset > bytes.size() ? "MM.DAT ends inside its station list; it is left as it is"
                                     : "MM.DAT has bytes after its station list; it is left as it is";
    return false;
  }
  const std::int16_t count = platform::LoadI16(Bytes(bytes, lastList));
  const std::uint16_t itemSize = platform::LoadU16(Bytes(bytes, lastList + 2));
  // The item size of an empty list does not matter, since it is overwritten below.
  if (count > 0 && itemSize != windows::sub_menu_entry::kSize) {
    *problem = "the station list of MM.DAT has items of " + std::to_string(itemSize) +
               " bytes, not 102; it is left as it is";
    return false;
  }
  // One more than 32767 would not fit the signed 16-bit count.
  if (count == std::numeric_limits<std::int16_t>::max()) {
    *problem = "the station list of MM.DAT is full";
    return false;
  }
  const windows::SubMenuEntry entry = StationEntry(station);
  std::string changed = bytes;
  // This pointer is used up before the append below, which may move the string's storage.
  auto* head = reinterpret_cast<std::uint8_t*>(changed.data()) + lastList;
  // A negative count is treated as empty, so the first station makes it 1.
  platform::StoreI16(head, static_cast<std::int16_t>(count > 0 ? count + 1 : 1));
  platform::StoreU16(head + 2, windows::sub_menu_entry::kSize);
  changed.append(reinterpret_cast<const char*>(entry.data()), entry.size());
  *menuFile = std::move(changed);
  return true;
}

platform::DosCode ReplaceWholeFile(platform::FileSystem& files, const std::string& path, const std::string& bytes,
                                   bool syncs) {
  bool made = false;
  return windows::ReplaceMenuFile(
      files, path, syncs, [&bytes](windows::FileStream& stream) { stream.Write(bytes.data(), bytes.size()); }, &made);
}

}  // namespace tools
