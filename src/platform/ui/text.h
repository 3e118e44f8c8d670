// Text helpers for drawing: UTF-8 decoding, CP437 conversion, and the
// "~X~" hot-key markup (the characters between a pair of tildes are drawn
// in the highlight attribute; the tildes themselves are not drawn).
//
// Texts in this layer are UTF-8 unless a name says Cp437: the system's own
// CP437 byte strings are drawn with the Cp437 functions (each byte one cell).
// Every code point takes one cell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace moldar::ui {

// Decodes UTF-8; a malformed byte decodes as U+FFFD and counts one byte.
std::u32string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);

// Cells a text takes when drawn: UTF-8 code points / CP437 bytes.
int Utf8Width(std::string_view utf8);
// Cells of a hot-key text, the tildes not counted ("File~n~ame" is 8).
int CStrLen(std::string_view text);

// The hot-key character of a "~X~" text (the first character after the
// first tilde), upper-cased for ASCII letters; 0 when there is none. Works on
// UTF-8 and on CP437 texts alike for ASCII hot keys.
char32_t HotKey(std::string_view text);

// Upper-cases a-z only.
char32_t AsciiUpper(char32_t ch);

}  // namespace moldar::ui
