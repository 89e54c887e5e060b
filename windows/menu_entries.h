// The two records of the menu lists, as they sit in the menu file and in the
// items of the menu windows.
//
// MenuEntry, an item of the main menu (81 bytes): one Str80 whose 80
// characters are three fixed-width, space-padded fields.
//   OFFSET  SIZE  FIELD
//   0       1     length of the text, normally 80
//   1       20    Title, characters 1-20
//   21      40    Path, characters 21-60 ("SUBMENU..." opens the submenu)
//   61      20    Comm, characters 61-80
//
// SubMenuEntry, an item of a submenu (102 bytes): one Str101.
//   OFFSET  SIZE  FIELD
//   0       1     length of the text, normally 101
//   1       1     Abbr, the abbreviation letter
//   2       40    Title, characters 2-41
//   42      40    Path, characters 42-81 (in the station list: the station file)
//   82      20    Comm, characters 82-101
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace windows {

namespace menu_entry {
inline constexpr std::size_t kSize = 81;
inline constexpr std::size_t kTextLength = 80;
inline constexpr std::size_t kTitleOffset = 1, kTitleSize = 20;
inline constexpr std::size_t kPathOffset = 21, kPathSize = 40;
inline constexpr std::size_t kCommOffset = 61, kCommSize = 20;
static_assert(kCommOffset + kCommSize == kSize);
}  // namespace menu_entry

namespace sub_menu_entry {
inline constexpr std::size_t kSize = 102;
inline constexpr std::size_t kTextLength = 101;
inline constexpr std::size_t kAbbrOffset = 1;
inline constexpr std::size_t kTitleOffset = 2, kTitleSize = 40;
inline constexpr std::size_t kPathOffset = 42, kPathSize = 40;
inline constexpr std::size_t kCommOffset = 82, kCommSize = 20;
static_assert(kCommOffset + kCommSize == kSize);
}  // namespace sub_menu_entry

using MenuEntry = std::array<std::uint8_t, menu_entry::kSize>;
using SubMenuEntry = std::array<std::uint8_t, sub_menu_entry::kSize>;

// Unpacked fields of an entry. Each field is cut at the text's length byte,
// so an entry whose length is below the full text yields shorter or empty
// fields.
struct MenuFields {
  std::string Title;
  std::string Path;
  std::string Comm;
};
struct SubMenuFields {
  char Abbr = ' ';  // taken even when the length byte is 0
  std::string Title;
  std::string Path;
  std::string Comm;
};

MenuFields UnpackMenuEntry(const MenuEntry& entry);
SubMenuFields UnpackSubMenuEntry(const SubMenuEntry& entry);

// Packs the fields, each filled with blanks or cut to its width, into a
// full-length text (80 or 101 characters), so that every field keeps its
// position even when one of them was shorter. Texts are stored as given: the
// shell upper-cases what users type before it packs.
MenuEntry PackMenuEntry(const MenuFields& fields);
SubMenuEntry PackSubMenuEntry(const SubMenuFields& fields);

// What a menu window's PutItem stores: as above, but the text ends where
// Comm ends. Title and Path fill their widths (so no field moves when one
// of them was read short), while Comm, the last field, keeps its length:
// a command read short and left alone by an edit (Esc) stays short in the
// command handed to the launcher. An edit that ends Comm with Enter pads it
// to 20, which gives the full-length text.
MenuEntry PackEditedMenuEntry(const MenuFields& fields);
SubMenuEntry PackEditedSubMenuEntry(const SubMenuFields& fields);

}  // namespace windows
