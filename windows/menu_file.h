// The menu file "MM.DAT" in a user's menu directory: a header with the
// user's name and the news delay, then the entry lists of the main menu and
// of the nine submenus (main choices 2, 3, ..., 10 in this order).
//
//   OFFSET       SIZE     FIELD
//   0            17       user name, Str16 (length byte, 16 positions)
//   17           4        news delay, Str3: decimal, right-aligned in 3
//   21           2        main menu count m (signed; 10 in a proper file)
//   23           2        main menu item size (81)
//   25           81 * m   MenuEntry * m, entry 1 first
//   25 + 81 * m  ...      nine submenu lists, each: count nk (signed, 0
//                         allowed), item size (102), SubMenuEntry * nk
//
// With ten main entries and nine empty submenus the file is 871 bytes, and
// the list of choice 2 starts at offset 835. Nothing follows the list of
// choice 10.
//
// Use by the shell:
//   start-up   MenuFile file;  if (file.Open(MenuFilePath(menuDir)) != 0)
//                -> "MM.DAT not found! Press any key to exit"
//              newsDelay = file.NewsDelay();  file.LoadMainMenu(main);
//              ... user list, message center ...
//              for choices 2..10: file.LoadSubMenu(*subs[k - 2]);
//   shutdown   file.Shutdown(userName, newsDelay, main, subs);
// The start-up stream stays open until Shutdown (or the MenuFile's end).
//
// Damaged files. The shell starts with what can be read, never reads or
// writes past an item, and a later save writes back what was read:
//   - A list is read with the item size stored in the file. When that is not
//     81 (main menu) or 102 (submenu), the window sees each entry through a
//     copy cut or filled up to the proper size, an edit changes only the
//     bytes the stored item has, and a save writes the list with its stored
//     size, every byte it had.
//   - A read that fails (an I/O error, not the end of the file) is not a
//     short file: the shell starts with what it read but never saves over
//     the file.
//   - A count of 0 or below is an empty list. A count larger than the rest of
//     the file yields the complete entries that are there; reading stops at
//     the first entry the file cannot deliver whole, and every later list is
//     empty. No zero-filled entries are invented, so a save does not grow
//     the file by entries that never existed.
//   - An empty list (also one that was missing from a file cut short) is kept
//     with the proper item size, so a save writes it as a proper empty list.
//   - The news delay field: leading blanks skipped, the rest must be decimal
//     digits; anything else reads as 0. A delay above 999 (kMaxNewsDelay) does
//     not fit the field and is written as 999, which reads back as 999; the
//     shell bounds the minus key at kMaxNewsDelay so that the delay it runs
//     with is the delay it stores.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "windows/file_stream.h"
#include "windows/main_menu_window.h"
#include "windows/menu_entries.h"
#include "windows/sub_menu_window.h"

namespace windows {

inline constexpr char kMenuFileName[] = "MM.DAT";
inline constexpr std::uint16_t kMenuFileBufferSize = 1024;
inline constexpr std::uint16_t kMaxNewsDelay = 999;
inline constexpr std::size_t kSubMenuCount = 9;  // main choices 2..10

namespace menu_file {
inline constexpr std::size_t kUserNameOffset = 0, kUserNameSize = 17;
inline constexpr std::size_t kNewsDelayOffset = 17, kNewsDelaySize = 4;
inline constexpr std::size_t kHeaderSize = 21;
inline constexpr std::size_t kListHeaderSize = 4;  // count, item size
static_assert(kNewsDelayOffset + kNewsDelaySize == kHeaderSize);
}  // namespace menu_file

// The menu directory, "/" and "MM.DAT".
std::string MenuFilePath(const std::string& menuDir);

// The Str3 news delay field: leading blanks skipped, the rest decimal digits;
// anything else (blanks only, letters, a sign) gives 0.
std::uint16_t ParseNewsDelay(const std::uint8_t* field);
// Writes the 4 bytes of the field: length 3, the delay right-aligned in 3
// characters, bounded at kMaxNewsDelay. 50 -> 03 20 35 30.
void FormatNewsDelay(std::uint16_t delay, std::uint8_t* field);

using SubMenuWindows = std::array<SubMenuWindow*, kSubMenuCount>;

// The menu file of one run of the shell: opened and read at start-up,
// written back at shutdown only when a menu was edited or the delay changed.
class MenuFile {
 public:
  // `syncs`: the network's sync setting, which the save follows.
  MenuFile(platform::FileSystem& fileSystem, bool syncs);
  // Closes the start-up stream if Shutdown did not; never writes.
  ~MenuFile();
  MenuFile(const MenuFile&) = delete;
  MenuFile& operator=(const MenuFile&) = delete;

  // Opens the file for reading and writing (1024-byte buffer) and reads the
  // header. Returns the stream's Status after the open: 0 when the file was
  // opened (a header cut short then reads as blanks and 0), otherwise the
  // DOS code, and nothing is read.
  platform::DosCode Open(const std::string& path);
  // The user name of the header (read, not used by the shell).
  const std::string& UserNameField() const { return userName_; }
  // The news delay as read; the value that shutdown compares against.
  std::uint16_t NewsDelay() const { return newsDelay_; }

  // Loads the main menu (item size 81) and moves it to its first entry.
  void LoadMainMenu(MainMenuWindow& menu);
  // Loads the next submenu list (item size 102) and moves it to its first
  // entry. Called for the main choices 2..10 in this order.
  void LoadSubMenu(SubMenuWindow& menu);

  // True when a menu window IsModified or the delay differs from the one read.
  bool NeedsSave(std::uint16_t newsDelay, const MainMenuWindow& main,
                 const SubMenuWindows& subs) const;
  // Closes the start-up stream and writes the header, the main menu and the
  // nine submenus (each from its first entry) into a new file beside the
  // old one ("MM.DAT.new"), which replaces the old file only once it is
  // complete (ReplaceMenuFile, with the network's sync setting); on a write
  // error the old file stays as it was. The result is
  // the first error (0 when the new file is in place); the shell tells it
  // on the status line (SaveFailureText). Without a successful Open nothing
  // is written (result 103, file not open), and a file that could not be
  // read whole at start-up (a read error, not its end) is never written
  // over: what the menus hold is then less than the file (result: the read
  // error).
  //
  // Where no new file can be made beside it (a directory without create
  // rights), the file is written in place: its old bytes are read first,
  // the new bytes are written over them and only then is the tail cut, so
  // that a full disk cannot leave a file emptied. A failure on the way
  // writes the old bytes back; with syncs the file reaches the disk before
  // the save is told done.
  platform::DosCode Save(const std::string& userName, std::uint16_t newsDelay, MainMenuWindow& main,
                         const SubMenuWindows& subs);
  // Shutdown: Save when NeedsSave, otherwise only Close (the file stays
  // untouched). Returns Save's result, or 0.
  platform::DosCode Shutdown(const std::string& userName, std::uint16_t newsDelay, MainMenuWindow& main,
                             const SubMenuWindows& subs);
  // Closes the start-up stream without writing.
  void Close();

  // False once a read of the start-up stream failed with an error other
  // than the end of the file: the menus then hold less than the file.
  bool ReadWhole() const;
  // The status line text for a save that ended with `code` (not 0).
  std::string SaveFailureText(platform::DosCode code) const;

 private:
  void AfterLoad(ListWindow& window, std::uint16_t properSize);
  // Notes a failed read of the start-up stream (see ReadWhole).
  void NoteReadFailure();
  platform::DosCode SaveInPlace(const std::string& userName, std::uint16_t newsDelay, MainMenuWindow& main,
                                const SubMenuWindows& subs, bool syncs);

  platform::FileSystem& fileSystem_;
  bool syncs_;
  std::string path_;
  std::unique_ptr<FileStream> stream_;
  std::string userName_;
  std::uint16_t newsDelay_ = 0;
  platform::DosCode readFailure_ = 0;  // the failed read's code, 0 = none
};

// --- building blocks for tools that write a first menu file ---

// Writes the 21-byte header: the user name as a Str16 (cut to 16, unused
// positions zero) and the news delay field.
void WriteMenuHeader(FileStream& stream, const std::string& userName, std::uint16_t newsDelay);

// A whole menu file in memory.
struct MenuFileContents {
  std::string UserName;
  std::uint16_t NewsDelay = 0;
  std::vector<MenuEntry> Main;                                 // normally 10
  std::array<std::vector<SubMenuEntry>, kSubMenuCount> Subs;  // choices 2..10
};

// Writes a whole menu file through `write` into a new file beside `path`
// ("MM.DAT.new", made new and writable by its owner alone) and puts it in
// the place of `path` once it is complete, so that a killed program leaves
// the old file or the new one; with `syncs` a power cut does too (the new
// file synced before the rename, the directory after it). A failure
// removes the new file and leaves `path` as it was. `*made` is false when
// no new file could be made there: nothing was written then.
platform::DosCode ReplaceMenuFile(platform::FileSystem& fileSystem, const std::string& path, bool syncs,
                                  const std::function<void(FileStream&)>& write, bool* made);

// Writes `contents` as the file at `path` (ReplaceMenuFile). Returns 0 or
// the DOS code of the first failure.
platform::DosCode WriteMenuFile(platform::FileSystem& fileSystem, const std::string& path,
                                const MenuFileContents& contents, bool syncs);

}  // namespace windows
