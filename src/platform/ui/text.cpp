/*
 * Decodes and encodes UTF-8, counts the cells a text takes and finds hot keys. The decoding and
 * counting loops leave the stepping to DecodeOne, which moves its index on by at least one byte
 * whatever the input, so malformed text cannot stall them.
 */
#include "platform/ui/text.h"

#include "platform/term/screen_buffer.h"
#include "platform/text/utf8.h"

namespace moldar::ui {

namespace {

// Decodes one code point at i; advances i.
char32_t DecodeOne(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len = 0;
  char32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    ++i;
    return U'\uFFFD';
  }
  if (i + len > s.size()) {
    ++i;
    return U'\uFFFD';
  }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh and a
    // valid character there survives.
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    // For the bytes C3 A9 the lead leaves 3, and this step gives (3 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are malformed.
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return U'\uFFFD';
  }
  i += len;
  return cp;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) out.push_back(DecodeOne(utf8, i));
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) text::AppendUtf8(out, c);
  return out;
}

int Utf8Width(std::string_view utf8) {
  int n = 0;
  for (size_t i = 0; i < utf8.size();) {
    DecodeOne(utf8, i);
    ++n;
  }
  return n;
}

int CStrLen(std::string_view text) {
  int n = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '~') {
      ++i;
      continue;
    }
    DecodeOne(text, i);
    ++n;
  }
  return n;
}

char32_t AsciiUpper(char32_t ch) { return (ch >= U'a' && ch <= U'z') ? ch - 32 : ch; }

char32_t HotKey(std::string_view text) {
  size_t p = text.find('~');
  // No tilde, a final tilde and an empty "~~" all give 0; a closing tilde is not required. In
  // "File~n~ame" p is 4 and the result is 'N'.
  if (p == std::string_view::npos || p + 1 >= text.size() || text[p + 1] == '~') return 0;
  size_t i = p + 1;
  return AsciiUpper(DecodeOne(text, i));
}

}  // namespace moldar::ui
