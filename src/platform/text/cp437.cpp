/*
 * Converts between CP437 bytes and Unicode and applies byte-wise case and filter rules. Byte to
 * glyph is a direct table lookup; the other direction searches a sorted table that is built once
 * from those same glyph tables plus the aliases, so an edit to a glyph changes both directions.
 * The upper-casing and cleaning work on CP437 bytes, not on UTF-8, whose multi-byte sequences they
 * would corrupt.
 */
#include "platform/text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text/utf8.h"

namespace moldar::text {
namespace {

// Glyphs of the control codes 0x00-0x1F (0x00 shows as a blank).
constexpr char32_t kLow[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// Glyphs of 0x80-0xFF.
constexpr char32_t kHigh[128] = {
    // 0x80
    U'\u00C7',
    U'\u00FC',
    U'\u00E9',
    U'\u00E2',
    U'\u00E4',
    U'\u00E0',
    U'\u00E5',
    U'\u00E7',
    U'\u00EA',
    U'\u00EB',
    U'\u00E8',
    U'\u00EF',
    U'\u00EE',
    U'\u00EC',
    U'\u00C4',
    U'\u00C5',
    // 0x90
    U'\u00C9',
    U'\u00E6',
    U'\u00C6',
    U'\u00F4',
    U'\u00F6',
    U'\u00F2',
    U'\u00FB',
    U'\u00F9',
    U'\u00FF',
    U'\u00D6',
    U'\u00DC',
    U'\u00A2',
    U'\u00A3',
    U'\u00A5',
    U'\u20A7',
    U'\u0192',
    // 0xA0
    U'\u00E1',
    U'\u00ED',
    U'\u00F3',
    U'\u00FA',
    U'\u00F1',
    U'\u00D1',
    U'\u00AA',
    U'\u00BA',
    U'\u00BF',
    U'\u2310',
    U'\u00AC',
    U'\u00BD',
    U'\u00BC',
    U'\u00A1',
    U'\u00AB',
    U'\u00BB',
    // 0xB0
    U'\u2591',
    U'\u2592',
    U'\u2593',
    U'\u2502',
    U'\u2524',
    U'\u2561',
    U'\u2562',
    U'\u2556',
    U'\u2555',
    U'\u2563',
    U'\u2551',
    U'\u2557',
    U'\u255D',
    U'\u255C',
    U'\u255B',
    U'\u2510',
    // 0xC0
    U'\u2514',
    U'\u2534',
    U'\u252C',
    U'\u251C',
    U'\u2500',
    U'\u253C',
    U'\u255E',
    U'\u255F',
    U'\u255A',
    U'\u2554',
    U'\u2569',
    U'\u2566',
    U'\u2560',
    U'\u2550',
    U'\u256C',
    U'\u2567',
    // 0xD0
    U'\u2568',
    U'\u2564',
    U'\u2565',
    U'\u2559',
    U'\u2558',
    U'\u2552',
    U'\u2553',
    U'\u256B',
    U'\u256A',
    U'\u2518',
    U'\u250C',
    U'\u2588',
    U'\u2584',
    U'\u258C',
    U'\u2590',
    U'\u2580',
    // 0xE0
    U'\u03B1',
    U'\u00DF',
    U'\u0393',
    U'\u03C0',
    U'\u03A3',
    U'\u03C3',
    U'\u00B5',
    U'\u03C4',
    U'\u03A6',
    U'\u0398',
    U'\u03A9',
    U'\u03B4',
    U'\u221E',
    U'\u03C6',
    U'\u03B5',
    U'\u2229',
    // 0xF0
    U'\u2261',
    U'\u00B1',
    U'\u2265',
    U'\u2264',
    U'\u2320',
    U'\u2321',
    U'\u00F7',
    U'\u2248',
    U'\u00B0',
    U'\u2219',
    U'\u00B7',
    U'\u221A',
    U'\u207F',
    U'\u00B2',
    U'\u25A0',
    U'\u00A0',
};

// Other code points commonly used for the same glyphs.
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
    {U'\u03B2', 0xE1},                     // Greek beta for the sharp s
    {U'\u03BC', 0xE6},                     // Greek mu for the micro sign
    {U'\u2126', 0xEA},                     // ohm sign
    {U'\u03D5', 0xED},                     // phi symbol
    {U'\u2205', 0xED},                     // empty set
    {U'\u2208', 0xEE},                     // element of
    {U'\u220A', 0xEE}, {U'\u2211', 0xE4},  // n-ary summation
    {U'\u00F0', 0xEB},                     // eth for the delta
    {U'\u2713', 0xFB},                     // check mark
    {U'\u2714', 0xFB}, {U'\u2302', 0x7F},
};

// The array is filled exactly: 31 control glyphs, 128 high glyphs and the one for 0x7F make 160,
// and the aliases follow. A further entry outside kAliases needs the 160 raised, or the
// constructor writes past the end.
struct ReverseTable {
  std::array<std::pair<char32_t, uint8_t>, 160 + std::size(kAliases)> entries{};
  size_t count = 0;

  ReverseTable() {
    // Starts at 1 because the glyph of 0x00 is a space, which has to map to 0x20.
    for (int i = 1; i < 32; ++i) entries[count++] = {kLow[i], static_cast<uint8_t>(i)};
    for (int i = 0; i < 128; ++i) entries[count++] = {kHigh[i], static_cast<uint8_t>(0x80 + i)};
    entries[count++] = {U'\u2302', 0x7F};
    for (const auto& alias : kAliases) entries[count++] = alias;
    // The lookup is a binary search and needs this order. A stable sort keeps a byte's own glyph
    // ahead of an alias with the same code point, so the alias could not displace it.
    std::stable_sort(entries.begin(), entries.begin() + count,
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
};

// Built on the first call that needs it, then shared; the language makes that initialisation
// happen once even with several threads.
const ReverseTable& Reverse() {
  static const ReverseTable table;
  return table;
}

}  // namespace

// Printable ASCII stands for itself. The high half is indexed from 0x80, so 0xE1 reads
// kHigh[0x61], which is U+00DF.
char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return U'\u2302';
  return kHigh[byte - 0x80];
}

// ASCII skips the table. Control code points other than 0 give -1, because bytes 0x01-0x1F are
// reached through their glyphs: U+263A gives 1, but U+0001 gives -1. Byte 0x00 does not survive a
// round trip, since it shows as a space and comes back as 0x20.
int UnicodeToCp437(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  if (cp == 0) return 0;
  const ReverseTable& table = Reverse();
  auto end = table.entries.begin() + table.count;
  auto it = std::lower_bound(table.entries.begin(), end, cp,
                             [](const auto& entry, char32_t value) { return entry.first < value; });
  if (it != end && it->first == cp) return it->second;
  return -1;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // The cast matters where char is signed: a byte from 0x80 up would otherwise be negative.
  for (char c : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// One byte always gives one byte, so text keeps its length and column positions. For example 0x81
// (U+00FC) becomes 0x9A (U+00DC), while 0x98 (U+00FF) has no capital in the code page and becomes
// 'Y'. Bytes not listed, the Greek letters among them, come back unchanged.
uint8_t UpperCaseCp437(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  switch (c) {
    // Letters with a capital of their own.
    case 0x81:
      return 0x9A;
    case 0x82:
      return 0x90;
    case 0x84:
      return 0x8E;
    case 0x86:
      return 0x8F;
    case 0x87:
      return 0x80;
    case 0x91:
      return 0x92;
    case 0x94:
      return 0x99;
    case 0xA4:
      return 0xA5;
    // Letters without one become the plain capital.
    case 0x83:
    case 0x85:
    case 0xA0:
    case 0xA6:
      return 'A';
    case 0x88:
    case 0x89:
    case 0x8A:
      return 'E';
    case 0x8B:
    case 0x8C:
    case 0x8D:
    case 0xA1:
      return 'I';
    case 0x93:
    case 0x95:
    case 0xA2:
    case 0xA7:
      return 'O';
    case 0x96:
    case 0x97:
    case 0xA3:
      return 'U';
    case 0x98:
      return 'Y';
    default:
      return c;
  }
}

std::string UpperCaseCp437(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(UpperCaseCp437(static_cast<uint8_t>(ch)));
  return out;
}

// Lower-case letters are dropped, not converted, so a caller that wants to keep them must
// upper-case first: "Lpt1:" gives "L1", but "LPT1:" gives "LPT1". The result may be empty.
std::string CleanDeviceText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    bool drop = c <= 32 || c == '"' || c == '\'' || c == '+' || c == '.' || c == '/' || (c >= 58 && c <= 63) ||
                (c >= 91 && c <= 93) || (c >= 97 && c <= 122) || c == '|' || c >= 127;
    if (!drop) out += ch;
  }
  return out;
}

}  // namespace moldar::text
