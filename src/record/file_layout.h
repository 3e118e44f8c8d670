// The file definition that Create sends and Stat returns, with its key
// segment entries. The file flags, key flags, key types, open modes,
// operation codes and lock biases are the record manager's own (RM_FILE_...,
// RM_KEY_..., RM_TYPE_..., RM_MODE_..., RM_OP_..., RM_LOCK_... of
// record_manager.h), used under those names everywhere.
//
// Layout, little-endian, 665 bytes: record length (2), page size (2),
// number of keys (2), number of records (4), file flags (2), 2 unused,
// preallocated / unused pages (2); then 24 key segments of 16 bytes; then
// 265 bytes of alternate collating sequence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "record_manager.h"

namespace moldar::record {

inline constexpr size_t kFileSpecSize = RM_FILESPEC_MAX_SIZE;
inline constexpr size_t kFileSpecHeaderSize = RM_FILESPEC_SEGMENTS;
inline constexpr size_t kKeySegmentSpecSize = RM_FILESPEC_SEGMENT_SIZE;
inline constexpr size_t kMaxKeySegments = RM_MAX_KEY_SEGMENTS;
inline constexpr size_t kMaxKeys = RM_MAX_KEYS;
inline constexpr size_t kCollatingSequenceSize = RM_FILESPEC_COLLATING_SEQUENCE_SIZE;
inline constexpr size_t kMaxKeyLength = RM_MAX_KEY_LENGTH;

using FileSpecBuffer = std::array<uint8_t, kFileSpecSize>;

// Exactly 8 characters for codes 0 to 11, 14 and 15; empty otherwise.
std::string_view KeyTypeShortName(uint8_t type);
// The name the key segment dialog offers; empty for codes it does not.
std::string_view KeyTypeLongName(uint8_t type);
// "Normal", "Accelerated", "Read Only", "Verify", "Exclusive"; empty for
// other values.
std::string_view OpenModeLabel(int16_t mode);

// One entry of a FileSpec's segment table.
struct KeySegmentSpec {
  uint16_t position = 0;  // 1-based
  uint16_t length = 0;
  uint16_t flags = 0;
  uint32_t distinct_values = 0;  // Stat only
  uint8_t type = 0;
  uint8_t null_value = 0;
};

// The fixed part of a FileSpec.
struct FileSpecHeader {
  uint16_t record_length = 0;
  uint16_t page_size = 0;
  uint16_t number_of_keys = 0;
  uint32_t number_of_records = 0;
  uint16_t file_flags = 0;
  uint16_t unused_pages = 0;  // pages to preallocate on Create
};

// Readers and writers of the layout. `index` counts segments from 0.
FileSpecHeader ReadFileSpecHeader(std::span<const uint8_t, kFileSpecSize> file_spec);
void WriteFileSpecHeader(const FileSpecHeader& header, std::span<uint8_t, kFileSpecSize> file_spec);
KeySegmentSpec ReadKeySegmentSpec(std::span<const uint8_t, kFileSpecSize> file_spec, size_t index);
void WriteKeySegmentSpec(const KeySegmentSpec& segment, size_t index, std::span<uint8_t, kFileSpecSize> file_spec);

// Little-endian fields.
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace moldar::record
