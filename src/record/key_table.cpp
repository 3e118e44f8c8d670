#include "record/key_table.h"

#include <algorithm>

namespace moldar::record {

bool ReadKeyTable(const FileSpecBuffer& fileSpec, uint16_t returnedLength, uint16_t keyCount, KeyTable* table) {
  if (keyCount > kMaxKeys) return false;
  const size_t returned = std::min<size_t>(returnedLength, kFileSpecSize);
  const size_t available = returned < kFileSpecHeaderSize
                               ? 0
                               : std::min(kMaxKeySegments, (returned - kFileSpecHeaderSize) / kKeySegmentSpecSize);
  KeyTable out;
  size_t used = 0;
  for (unsigned k = 0; k < keyCount; ++k) {
    uint16_t total = 0;  // never above 255, so 16 bits always hold it
    for (;;) {
      if (used == available) return false;
      const KeySegmentSpec s = ReadKeySegmentSpec(fileSpec, used);
      if (s.length > kMaxKeyLength - total) return false;
      total = static_cast<uint16_t>(total + s.length);
      out.segments[used++] = KeySegmentEntry{s.position, s.length, s.flags, s.type, s.nullValue};
      if ((s.flags & kKeySegmented) == 0) break;
    }
    out.longestKey = std::max(out.longestKey, total);
  }
  out.segmentCount = static_cast<uint8_t>(used);
  *table = out;
  return true;
}

}  // namespace moldar::record
