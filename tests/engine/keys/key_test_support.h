// Small builders shared by the key codec tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/key_codec.h"

namespace moldar::engine::testing {

using Bytes = std::vector<uint8_t>;

// Turns short literals into the inputs the key codec takes and its output into something a test
// can compare or print. A test describes segments with Seg, builds the value from the byte
// helpers, passes both to Encode and hands the resulting strings to Compare. Seg adds the extended
// type flag to whatever flags it is given, so a test of the older rules must overwrite the flags
// afterwards.
inline SegmentDef Seg(uint8_t type, uint16_t length, uint16_t flags = 0, uint16_t position = 1,
                      uint8_t null_value = 0) {
  SegmentDef s;
  s.position = position;
  s.length = length;
  s.flags = static_cast<uint16_t>(flags | RM_KEY_EXTENDED_TYPE);
  s.type = type;
  s.null_value = null_value;
  return s;
}

// Gives -300 as an int16_t the bytes D4 FE. Extra bytes are zero, not sign-extended, and n may be
// at most 8 because the shift works on 64 bits.
template <typename T>
Bytes LittleEndian(T value, size_t n = sizeof(T)) {
  Bytes out(n);
  uint64_t v = 0;
  std::memcpy(&v, &value, sizeof(T) < 8 ? sizeof(T) : 8);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
  return out;
}

inline Bytes Raw(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// Text padded (or cut) to n bytes with `fill`.
inline Bytes Text(const std::string& text, size_t n, uint8_t fill = ' ') {
  Bytes out(n, fill);
  std::memcpy(out.data(), text.data(), std::min(n, text.size()));
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline std::string Encode(std::span<const SegmentDef> segments, const Bytes& value,
                          const uint8_t* collation = nullptr) {
  std::string out;
  EncodeKey(segments, collation, value, &out);
  return out;
}

inline std::string Encode(const SegmentDef& segment, const Bytes& value, const uint8_t* collation = nullptr) {
  return Encode(std::span<const SegmentDef>(&segment, 1), value, collation);
}

// memcmp sign of two encodings of equal length.
inline int Compare(const std::string& a, const std::string& b) {
  // memcmp compares bytes as unsigned, so 0x80 sorts above 0x7F.
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  // When the common part is equal, the shorter string sorts first.
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

inline std::string Hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Reading as unsigned char keeps bytes from 0x80 up from giving a negative index.
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

}  // namespace moldar::engine::testing
