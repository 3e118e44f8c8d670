/*
 * Translates the dialog pages' button positions and check box bits into the codes and flags the
 * record manager expects.
 */
#include "dialogs/create_file_data.h"

#include "record/file_layout.h"
#include "record_manager.h"

namespace moldar::dialogs {
namespace {

struct Bit {
  uint16_t from;
  uint16_t to;
};

// Box bits and flags are numbered independently, hence the tables: in the file flags, box bit 0x04
// is compression, while flag 0x04 stands for preallocation.
constexpr Bit kAttributeFlags[] = {
    {0x01, RM_KEY_DUPLICATES},    {0x02, RM_KEY_MODIFIABLE}, {0x04, RM_KEY_NULL},   {0x08, RM_KEY_SEGMENTED},
    {0x10, RM_KEY_ALT_COLLATING}, {0x20, RM_KEY_DESCENDING}, {0x40, RM_KEY_MANUAL},
};

constexpr Bit kFileFlagBoxes[] = {
    {0x01, RM_FILE_VARIABLE_LENGTH},
    {0x02, RM_FILE_BLANK_TRUNCATION},
    {0x04, RM_FILE_COMPRESSION},
    {0x08, RM_FILE_KEY_ONLY},
};

constexpr uint16_t kFreeSpaceFlags[] = {0, RM_FILE_FREE_SPACE_10, RM_FILE_FREE_SPACE_20, RM_FILE_FREE_SPACE_30};

}  // namespace

uint16_t KeyFlagsFor(uint16_t attribute_set) {
  uint16_t flags = RM_KEY_EXTENDED_TYPE;
  // A set of 0x05, for example, adds the duplicates and null flags to the extended-type flag.
  for (const Bit& b : kAttributeFlags)
    if (attribute_set & b.from) flags |= b.to;
  return flags;
}

uint16_t FileFlagsFor(const CreateFileData& data) {
  uint16_t flags = 0;
  for (const Bit& b : kFileFlagBoxes)
    if (data.file_flag_set & b.from) flags |= b.to;
  if (data.preallocation != 0) flags |= RM_FILE_PREALLOCATION;
  // An index of 4 or more adds no threshold, the same as index 0.
  if (data.free_space_index < 4) flags |= kFreeSpaceFlags[data.free_space_index];
  return flags;
}

uint16_t PageSizeFor(uint16_t page_size_index) {
  // Index 1 gives 512 x 2 = 1024 and index 7 gives 4096.
  return static_cast<uint16_t>(RM_PAGE_SIZE_STEP * (page_size_index + 1u));
}

uint8_t KeyTypeCodeFor(uint16_t key_type_index) {
  // Index and code agree up to 11; then index 12 gives 14 and index 13 gives 15.
  return key_type_index < kKeyTypeCodes.size() ? kKeyTypeCodes[key_type_index] : kKeyTypeCodes[0];
}

}  // namespace moldar::dialogs
