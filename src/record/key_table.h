// The key segment table of an open file, as learned from its definition.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// The keys of a definition Stat returned `returned_length` bytes of, read
// in order: each key takes segments up to and including the first without
// the segmented flag. The walk stops at `key_count` keys, at the 24 segment
// entries, or where the returned bytes end, whichever comes first; the key
// it stopped in keeps the segments it had. Every reader of a definition's
// segments goes through here.
struct DefinitionKeys {
  std::vector<std::vector<KeySegmentSpec>> keys;
  size_t segments_read = 0;  // entries read: the collating sequence follows them
  bool complete = false;     // all `key_count` keys ended within reach
};
DefinitionKeys ReadDefinitionKeys(std::span<const uint8_t, kFileSpecSize> file_spec, size_t returned_length,
                                  uint16_t key_count);

// The entries of key `key` (from 0) in a segment table such as the file
// object's (KeyedFile::KeySegments): those after the earlier keys' entries,
// up to and including the first without the segmented flag, or to the
// table's end when none lacks it; empty when the table holds no such key.
std::span<const KeySegmentEntry> SegmentsOfKey(std::span<const KeySegmentEntry> table, size_t key);

// Rebuilds the table of `key_count` keys from a definition Stat returned
// `returned_length` bytes of: each key takes segments up to and including
// the first without the segmented flag. False when the definition does not
// hold together: more than 24 keys, a key whose segments run past the 24
// the table holds or past the returned length, or a key longer than 255
// bytes.
bool ReadKeyTable(const FileSpecBuffer& file_spec, uint16_t returned_length, uint16_t key_count, KeyTable* table);

}  // namespace moldar::record
