// String, LString and ZString segments.
//
// Text maps through the alternate collating sequence when the segment asks
// for one. LString and ZString compare their text only: it is laid out
// zero-padded to a fixed width and, where a text byte may itself encode as
// zero, followed by the text's length, which makes a shorter text sort
// before every longer text it is a prefix of.
#include <algorithm>
#include <cstring>

#include "engine/key_codec_segment.h"

namespace moldar::engine::detail {

namespace {

void MapText(const uint8_t* src, size_t count, const uint8_t* collation, uint8_t* dst) {
  if (collation == nullptr) {
    std::memcpy(dst, src, count);
    return;
  }
  for (size_t i = 0; i < count; ++i) dst[i] = collation[src[i]];
}

size_t ZStringTextLength(const uint8_t* src, size_t n) {
  const void* nul = std::memchr(src, 0, n);
  return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - src) : n;
}

}  // namespace

void EncodeBytes(const uint8_t* src, size_t n, const uint8_t*, uint8_t* dst) { std::memcpy(dst, src, n); }

void EncodeCollatedString(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst) {
  MapText(src, n, collation, dst);
}

// n bytes: the counted text zero-padded to n - 1 bytes, then the count. The
// text may hold NULs, so the count always follows.
void EncodeLString(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst) {
  const size_t width = n - 1;
  const size_t count = std::min<size_t>(src[0], width);
  MapText(src + 1, count, collation, dst);
  std::memset(dst + count, 0, width - count);
  dst[width] = static_cast<uint8_t>(count);
}

// n bytes: the text before the first NUL, zero-padded. Its bytes are never
// zero, so padding alone orders a prefix first.
void EncodeZString(const uint8_t* src, size_t n, const uint8_t*, uint8_t* dst) {
  const size_t count = ZStringTextLength(src, n);
  std::memcpy(dst, src, count);
  std::memset(dst + count, 0, n - count);
}

void EncodeCollatedZString(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst) {
  const size_t count = ZStringTextLength(src, n);
  MapText(src, count, collation, dst);
  std::memset(dst + count, 0, n - count);
  dst[n] = static_cast<uint8_t>(count);
}

}  // namespace moldar::engine::detail
