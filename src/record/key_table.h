// The key segment table of an open file, as learned from its definition.
#pragma once

#include <array>
#include <cstdint>

#include "record/file_layout.h"

namespace moldar::record {

struct KeySegmentEntry {
  uint16_t position = 0;  // 1-based byte offset in the record
  uint16_t length = 0;
  uint16_t flags = 0;
  uint8_t type = 0;
  uint8_t null_value = 0;
};

struct KeyTable {
  std::array<KeySegmentEntry, kMaxKeySegments> segments{};
  uint8_t segment_count = 0;
  uint16_t longest_key = 0;
};

// Rebuilds the table of `keyCount` keys from a definition Stat returned
// `returnedLength` bytes of: each key takes segments up to and including
// the first without the segmented flag. False when the definition does not
// hold together: more than 24 keys, a key whose segments run past the 24
// the table holds or past the returned length, or a key longer than 255
// bytes.
bool ReadKeyTable(const FileSpecBuffer& file_spec, uint16_t returned_length, uint16_t key_count, KeyTable* table);

}  // namespace moldar::record
