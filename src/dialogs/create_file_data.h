// The values of the Create command's pages and how they become the file
// object's key segments and file parameters.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "record_manager.h"

namespace moldar::dialogs {

inline constexpr int kMaxCreateSegments = RM_MAX_KEY_SEGMENTS;

// The file page.
struct CreateFileData {
  std::string file_name;
  std::string collating_file_name;  // empty: none
  uint16_t page_size_index = 0;     // 0..7: 512 .. 4096 bytes
  int32_t record_size = 0;
  int32_t preallocation = 0;
  uint16_t file_flag_set = 0;     // bit 0 variable length, 1 blank truncation, 2 compression, 3 key only
  uint16_t free_space_index = 0;  // 0..3: 0, 10, 20, 30 %
};

// One key segment page.
struct KeySegmentData {
  uint16_t key_type_index = 0;  // into KeyTypeCodes
  uint16_t attribute_set = 0;   // bit 0 duplicate, 1 modifiable, 2 null, 3 segmented,
                                // 4 alternate collating sequence, 5 descending, 6 manual
  int32_t position = 0;
  int32_t key_length = 0;
  int32_t null_value = 0;
  friend bool operator==(const KeySegmentData&, const KeySegmentData&) = default;
};

// The key type buttons in order and the record manager's type code of each.
inline constexpr std::array<uint8_t, 14> kKeyTypeCodes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15};

// The key flags of an attribute set; the extended-type flag 0x0100 is
// always set.
uint16_t KeyFlagsFor(uint16_t attribute_set);
// The file flags of the file page: its check boxes, 0x04 for a non-zero
// preallocation, and the free space threshold (0x40, 0x80, 0xC0).
uint16_t FileFlagsFor(const CreateFileData& data);
// 512 x (index + 1).
uint16_t PageSizeFor(uint16_t page_size_index);
// The type code of a key type button (String for an index out of range).
uint8_t KeyTypeCodeFor(uint16_t key_type_index);

}  // namespace moldar::dialogs
