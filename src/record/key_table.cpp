#include "record/key_table.h"

#include <algorithm>

namespace moldar::record {

bool ReadKeyTable(const FileSpecBuffer& file_spec, uint16_t returned_length, uint16_t key_count, KeyTable* table) {
  if (key_count > kMaxKeys) return false;
  const size_t returned = std::min<size_t>(returned_length, kFileSpecSize);
  const size_t available = returned < kFileSpecHeaderSize
                               ? 0
                               : std::min(kMaxKeySegments, (returned - kFileSpecHeaderSize) / kKeySegmentSpecSize);
  KeyTable out;
  size_t used = 0;
  for (unsigned k = 0; k < key_count; ++k) {
    uint16_t total = 0;  // never above 255, so 16 bits always hold it
    for (;;) {
      if (used == available) return false;
      const KeySegmentSpec s = ReadKeySegmentSpec(file_spec, used);
      if (s.length > kMaxKeyLength - total) return false;
      total = static_cast<uint16_t>(total + s.length);
      out.segments[used++] = KeySegmentEntry{s.position, s.length, s.flags, s.type, s.null_value};
      if ((s.flags & kKeySegmented) == 0) break;
    }
    out.longest_key = std::max(out.longest_key, total);
  }
  out.segment_count = static_cast<uint8_t>(used);
  *table = out;
  return true;
}

}  // namespace moldar::record
