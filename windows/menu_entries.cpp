/*
 * Converts menu records between their packed bytes and separate strings. Both record kinds share
 * TextPart for reading and PutPadded for writing, with the offsets and widths coming from the
 * header. The PackEdited functions build the full-length record first and then change only its
 * length byte.
 */
#include "windows/menu_entries.h"

#include <algorithm>
#include <cstring>

namespace windows {

namespace {

// Characters `first`..`first + size - 1` (1-based) of a counted text, cut at
// the text's length.
std::string TextPart(const std::uint8_t* entry, std::size_t capacity, std::size_t first, std::size_t size) {
  // The length byte can hold up to 255, so it is limited to the text the record has room for.
  const std::size_t length = std::min<std::size_t>(entry[0], capacity);
  if (length < first) return std::string();
  // The check above keeps this unsigned subtraction from wrapping. For Comm at 61 with a text
  // length of 65, 65 - 61 + 1 gives 5 characters.
  const std::size_t count = std::min(size, length - first + 1);
  // Character 1 sits at index 1, after the length byte, so a 1-based position serves directly as
  // an offset.
  return std::string(reinterpret_cast<const char*>(entry + first), count);
}

// Fills exactly `width` bytes: 5 characters in a field of 20 are followed by 15 blanks, and longer
// text is cut.
void PutPadded(std::uint8_t* at, const std::string& text, std::size_t width) {
  const std::size_t count = std::min(text.size(), width);
  std::memcpy(at, text.data(), count);
  std::memset(at + count, ' ', width - count);
}

}  // namespace

MenuFields UnpackMenuEntry(const MenuEntry& entry) {
  using namespace menu_entry;
  MenuFields fields;
  fields.Title = TextPart(entry.data(), kTextLength, kTitleOffset, kTitleSize);
  fields.Path = TextPart(entry.data(), kTextLength, kPathOffset, kPathSize);
  fields.Comm = TextPart(entry.data(), kTextLength, kCommOffset, kCommSize);
  return fields;
}

SubMenuFields UnpackSubMenuEntry(const SubMenuEntry& entry) {
  using namespace sub_menu_entry;
  SubMenuFields fields;
  fields.Abbr = static_cast<char>(entry[kAbbrOffset]);
  fields.Title = TextPart(entry.data(), kTextLength, kTitleOffset, kTitleSize);
  fields.Path = TextPart(entry.data(), kTextLength, kPathOffset, kPathSize);
  fields.Comm = TextPart(entry.data(), kTextLength, kCommOffset, kCommSize);
  return fields;
}

MenuEntry PackMenuEntry(const MenuFields& fields) {
  using namespace menu_entry;
  MenuEntry entry{};
  entry[0] = static_cast<std::uint8_t>(kTextLength);
  PutPadded(entry.data() + kTitleOffset, fields.Title, kTitleSize);
  PutPadded(entry.data() + kPathOffset, fields.Path, kPathSize);
  PutPadded(entry.data() + kCommOffset, fields.Comm, kCommSize);
  return entry;
}

SubMenuEntry PackSubMenuEntry(const SubMenuFields& fields) {
  using namespace sub_menu_entry;
  SubMenuEntry entry{};
  entry[0] = static_cast<std::uint8_t>(kTextLength);
  entry[kAbbrOffset] = static_cast<std::uint8_t>(fields.Abbr);
  PutPadded(entry.data() + kTitleOffset, fields.Title, kTitleSize);
  PutPadded(entry.data() + kPathOffset, fields.Path, kPathSize);
  PutPadded(entry.data() + kCommOffset, fields.Comm, kCommSize);
  return entry;
}

MenuEntry PackEditedMenuEntry(const MenuFields& fields) {
  using namespace menu_entry;
  MenuEntry entry = PackMenuEntry(fields);
  // Title and Path take 60 characters, so a Comm of 5 gives 65 and an empty one gives 60, which
  // TextPart reads back as empty.
  entry[0] = static_cast<std::uint8_t>(kCommOffset - 1 + std::min(fields.Comm.size(), kCommSize));
  return entry;
}

SubMenuEntry PackEditedSubMenuEntry(const SubMenuFields& fields) {
  using namespace sub_menu_entry;
  SubMenuEntry entry = PackSubMenuEntry(fields);
  // Here 81 characters come before Comm, so the length runs from 81 to 101.
  entry[0] = static_cast<std::uint8_t>(kCommOffset - 1 + std::min(fields.Comm.size(), kCommSize));
  return entry;
}

}  // namespace windows
