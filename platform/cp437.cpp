/*
 * Converts between code page 437 bytes, Unicode and UTF-8 around one 256-entry table: read
 * forwards it gives a byte's glyph, and a copy sorted by code point, made on first use, gives the
 * byte for a glyph. Incoming text passes through DecodeUtf8 one character at a time and then the
 * sorted copy; outgoing text passes through the table and AppendUtf8. Two smaller tables serve
 * terminals without Unicode. The tables never change once built, so calls need no order.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// clang-format off
constexpr std::array<char32_t, 256> kTable = {
    // 0x00: blank, then the glyphs the PC shows for the control bytes.
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    // 0x20..0x7E: ASCII.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    // 0x80..0xAF: accented letters, currency, punctuation.
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0..0xDF: shades, single and double lines, blocks.
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0..0xFF: Greek letters and mathematical signs; 0xFF no-break space.
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// Nearest ASCII for 0x00..0x1F, 0x7F and 0x80..0xFF.
constexpr char kAsciiControls[] = " oo******oo*****><|!PS_|^v><L-^v";
// Indexed by byte - 0x80, 16 letters to a row: 0x82 (é) takes index 2 of the first row, 'e'.
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAA"   // 0x80
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--%%!<>"   // 0xA0
    "###|++++++|+++++"   // 0xB0
    "++++-++++++++=++"   // 0xC0
    "+++++++++++#_||-"   // 0xD0
    "aBGpSsutFOOd8fen"   // 0xE0
    "=+><()/~o..vn2# ";  // 0xF0
// clang-format on
static_assert(sizeof kAsciiControls == 32 + 1);
// Eight rows of 16 and the closing zero. A letter lost from a row would shift the fallback of
// every byte after it; the build stops here instead.
static_assert(sizeof kAsciiHigh == 128 + 1);

// VT100 line-drawing letters: lines and corners (double lines as single),
// shades, the full block and the symbols the alternate set has.
constexpr std::pair<std::uint8_t, char> kAcs[] = {
    {0xB3, 'x'}, {0xBA, 'x'},                                                   // verticals
    {0xC4, 'q'}, {0xCD, 'q'},                                                   // horizontals
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},                         // top left
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},                         // top right
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},                         // bottom left
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},                         // bottom right
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},                         // tee right
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},                         // tee left
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},                         // tee down
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},                         // tee up
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'},                         // crossings
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xDB, '0'},                         // shades, block
    {0x04, '`'}, {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'},            // ♦ ° ± ≤ ≥
    {0xE3, '{'}, {0x9C, '}'}, {0xF9, '~'}, {0xFA, '~'}, {0x07, '~'},            // π £ ∙ · •
    {0x1A, '+'}, {0x1B, ','}, {0x18, '-'}, {0x19, '.'}, {0x10, '+'}, {0x11, ','},  // arrows
};

// Unicode -> byte, sorted by code point, built once.
struct ReverseEntry {
  char32_t character;
  std::uint8_t byte;
};
// Holds 255 entries because byte 0x00 is left out: it shows the same blank as 0x20, and with both
// in the table a search for U+0020 could give either. The static local is filled by the first
// caller, and the language makes other threads wait until it is complete.
const std::array<ReverseEntry, 255>& ReverseTable() {
  static const std::array<ReverseEntry, 255> table = [] {
    std::array<ReverseEntry, 255> t{};
    // Byte 0x01 goes to slot 0 and 0xFF to slot 254. The counter is an int because an 8-bit one
    // would wrap to 0 and never reach 256.
    for (int byte = 1; byte < 256; ++byte) t[byte - 1] = {kTable[byte], static_cast<std::uint8_t>(byte)};
    std::sort(t.begin(), t.end(), [](const ReverseEntry& a, const ReverseEntry& b) { return a.character < b.character; });
    return t;
  }();
  return table;
}

}  // namespace

const std::array<char32_t, 256>& Cp437Table() { return kTable; }

int Cp437FromUnicode(char32_t character) {
  const auto& table = ReverseTable();
  const auto it = std::lower_bound(table.begin(), table.end(), character,
                                   [](const ReverseEntry& e, char32_t c) { return e.character < c; });
  // The search stops at the first entry not below the character, which for a missing one is its
  // next larger neighbour or the end, so equality must be tested. A tab (U+0009) lands on the
  // entry for U+0020, differs, and gives -1.
  if (it == table.end() || it->character != character) return -1;
  return it->byte;
}

char Cp437AcsLetter(std::uint8_t byte) {
  // 0 can mean "none" because no letter in the list is 0: 0xCD gives 'q', while 0x41 runs through
  // the whole list and gives 0.
  for (const auto& [b, letter] : kAcs) {
    if (b == byte) return letter;
  }
  return 0;
}

char Cp437AsciiFallback(std::uint8_t byte) {
  if (byte < 0x20) return kAsciiControls[byte];
  if (byte == 0x7F) return '^';
  if (byte < 0x7F) return static_cast<char>(byte);
  // The tests above leave only 0x80..0xFF, so the index stays within 0..127: 0xE1 (ß) gives index
  // 97, 'B'.
  return kAsciiHigh[byte - 0x80];
}

// The size of the code point picks one to four bytes; the first carries the top bits, each later
// one six more. U+2592 (▒) becomes E2 96 92. Surrogates and values beyond U+10FFFF are not looked
// for, so the caller must pass a real character; the glyphs of the table need three bytes at most.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

Utf8Step DecodeUtf8(std::string_view bytes, char32_t* character, std::size_t* length) {
  if (bytes.empty()) return Utf8Step::kIncomplete;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  *length = 1;
  if (lead < 0x80) {
    *character = lead;
    return Utf8Step::kChar;
  }
  std::size_t size = 0;
  char32_t value = 0;
  // The allowed range of the second byte excludes overlong forms (E0, F0),
  // surrogates (ED) and code points beyond U+10FFFF (F4).
  std::uint8_t secondLow = 0x80, secondHigh = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of characters below 0x80.
  // They end in the last branch, together with stray continuation bytes (80..BF) and F5..FF, and
  // one byte is skipped.
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    value = lead & 0x0F;
    // E0 A0 80 is U+0800, the first character that needs three bytes; ED 9F BF is U+D7FF, the last
    // before the surrogates.
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    value = lead & 0x07;
    // F0 90 80 80 is U+10000, the first character that needs four bytes; F4 8F BF BF is U+10FFFF,
    // the last there is.
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return Utf8Step::kInvalid;
  }
  for (std::size_t i = 1; i < size; ++i) {
    // Bytes that have arrived are checked before the end is reported: E2 82 alone is incomplete,
    // but E2 28 is already invalid and does not keep a reader waiting for more.
    if (i >= bytes.size()) return Utf8Step::kIncomplete;
    const auto c = static_cast<std::uint8_t>(bytes[i]);
    const std::uint8_t low = i == 1 ? secondLow : 0x80;
    const std::uint8_t high = i == 1 ? secondHigh : 0xBF;
    // The skip covers the bytes before the offending one, not that byte itself, as it may start
    // the next character: in E2 82 41 two bytes are skipped and 'A' is still read.
    if (c < low || c > high) {
      *length = i;
      return Utf8Step::kInvalid;
    }
    // Each continuation byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 = 0xE9
    // (é).
    value = (value << 6) | (c & 0x3F);
  }
  *character = value;
  *length = size;
  return Utf8Step::kChar;
}

// The output is cleared before the text is read, so `text` must not be a view into `out`.
std::optional<Utf8Refusal> Utf8ToCp437(std::string_view text, std::string& out) {
  out.clear();
  // Enough for the whole result: each character takes at least one byte in UTF-8 and exactly one
  // here.
  out.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) {
    char32_t character = 0;
    std::size_t length = 1;
    const Utf8Step step = DecodeUtf8(text.substr(offset), &character, &length);
    // The text is complete, so a sequence cut off at its end is malformed too. The byte reported
    // is the first of the sequence, not the one that broke it.
    if (step != Utf8Step::kChar) {
      Utf8Refusal refusal;
      refusal.offset = offset;
      refusal.malformed = true;
      refusal.byte = static_cast<std::uint8_t>(text[offset]);
      return refusal;
    }
    const int byte = Cp437FromUnicode(character);
    if (byte < 0) {
      Utf8Refusal refusal;
      refusal.offset = offset;
      refusal.character = character;
      return refusal;
    }
    out.push_back(static_cast<char>(byte));
    offset += length;
  }
  return std::nullopt;
}

// `text` must be the one the refusal came from: the offset is used to cut the character out of it
// again, and one beyond the end makes substr throw.
std::string DescribeUtf8Refusal(std::string_view text, const Utf8Refusal& refusal) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (refusal.malformed) {
    std::string out = "the byte 0x";
    out.push_back(kHex[refusal.byte >> 4]);
    out.push_back(kHex[refusal.byte & 0x0F]);
    return out + ", which is not UTF-8";
  }
  std::string code = "U+";
  const char32_t c = refusal.character;
  // The shift of the first hex digit, four bits a digit: 12 gives four digits, 16 five, 20 six.
  // U+1F600 starts at 16 and prints as 1F600.
  const int start = c > 0xFFFFF ? 20 : c > 0xFFFF ? 16 : 12;  // at least four digits
  for (int shift = start; shift >= 0; shift -= 4) code.push_back(kHex[(c >> shift) & 0x0F]);
  // A control character or another invisible one is named by its code only.
  const bool visible = c >= 0xA0 && !(c >= 0x2000 && c <= 0x200F) && c != 0xFEFF && !(c >= 0x2028 && c <= 0x202F);
  if (!visible) return code;
  // Tested before the quoted form below, where a lone accent would combine with the quotation mark
  // in front of it.
  if (c >= 0x0300 && c <= 0x036F) return code + ", a combining accent (write the accented letter as one character)";
  std::size_t length = 1;
  char32_t decoded = 0;
  (void)DecodeUtf8(text.substr(refusal.offset), &decoded, &length);
  // Decoding again has told how many bytes the character takes, three for €, so that it is quoted
  // whole.
  return "\"" + std::string(text.substr(refusal.offset, length)) + "\" (" + code + ")";
}

// Not fully reversible: 0x00 becomes a blank, which Utf8ToCp437 turns into 0x20.
std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::string ControlBytesVisible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Looking at single bytes is enough, since every byte of a longer UTF-8 sequence is 0x80 or
    // above and is copied unchanged. An escape (0x1B) comes out as ←.
    if (byte < 0x20 || byte == 0x7F) {
      AppendUtf8(out, Cp437ToUnicode(byte));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// One character for each byte, so columns stay aligned. Control bytes are replaced as well: a
// newline (0x0A) becomes 'o', so lines must be split beforehand.
std::string Cp437ToAscii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) out.push_back(Cp437AsciiFallback(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace platform
