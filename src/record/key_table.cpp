/*
 * Groups the flat segment list of a file definition into keys. A segment with RM_KEY_SEGMENTED set
 * is followed by another of the same key; one without it ends the key. ReadKeyTable flattens the
 * groups into a table once they prove complete, and SegmentsOfKey finds a key in such a table by
 * the same flag.
 */
#include "record/key_table.h"

#include <algorithm>

namespace moldar::record {

DefinitionKeys ReadDefinitionKeys(std::span<const uint8_t, kFileSpecSize> file_spec, size_t returned_length,
                                  uint16_t key_count) {
  const size_t returned = std::min(returned_length, kFileSpecSize);
  // Counts whole entries in the returned bytes: 70 bytes give (70 - 16) / 16 = 3. The test comes
  // first because the unsigned subtraction would wrap below 16.
  const size_t room = returned < kFileSpecHeaderSize
                          ? 0
                          : std::min(kMaxKeySegments, (returned - kFileSpecHeaderSize) / kKeySegmentSpecSize);
  DefinitionKeys out;
  while (out.keys.size() < key_count && out.segments_read < room) {
    std::vector<KeySegmentSpec>& key = out.keys.emplace_back();
    for (;;) {
      key.push_back(ReadKeySegmentSpec(file_spec, out.segments_read++));
      if ((key.back().flags & RM_KEY_SEGMENTED) == 0) break;
      // Returns before `complete` is computed, because the unfinished key already counts in
      // `keys`.
      if (out.segments_read == room) return out;  // the last key runs past what is there
    }
  }
  out.complete = out.keys.size() == key_count;
  return out;
}

// With flags set, clear, clear, key 0 is entries 0 and 1 and key 1 is entry 2. A key past the last
// gives an empty span.
std::span<const KeySegmentEntry> SegmentsOfKey(std::span<const KeySegmentEntry> table, size_t key) {
  size_t first = 0;
  for (size_t k = 0; first < table.size(); ++k) {
    size_t end = first;
    // The increment happens before the flag is tested, so the closing segment is included.
    while (end < table.size() && (table[end++].flags & RM_KEY_SEGMENTED) != 0) {
    }
    if (k == key) return table.subspan(first, end - first);
    first = end;
  }
  return {};
}

bool ReadKeyTable(const FileSpecBuffer& file_spec, uint16_t returned_length, uint16_t key_count, KeyTable* table) {
  if (key_count > kMaxKeys) return false;
  const DefinitionKeys keys = ReadDefinitionKeys(file_spec, returned_length, key_count);
  if (!keys.complete) return false;
  KeyTable out;
  size_t used = 0;
  for (const std::vector<KeySegmentSpec>& key : keys.keys) {
    size_t total = 0;
    for (const KeySegmentSpec& s : key) {
      total += s.length;
      out.segments[used++] = KeySegmentEntry{s.position, s.length, s.flags, s.type, s.null_value};
    }
    // Checked on the size_t sum, before it is narrowed to 16 bits.
    if (total > kMaxKeyLength) return false;
    out.longest_key = std::max(out.longest_key, static_cast<uint16_t>(total));
  }
  // `*table` is assigned after the last check, so a false return leaves it as it was.
  out.segment_count = static_cast<uint8_t>(used);
  *table = out;
  return true;
}

}  // namespace moldar::record
