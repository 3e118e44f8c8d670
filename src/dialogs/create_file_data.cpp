#include "dialogs/create_file_data.h"

#include "record/file_layout.h"

namespace moldar::dialogs {
namespace {

struct Bit {
  uint16_t from;
  uint16_t to;
};

constexpr Bit kAttributeFlags[] = {
    {0x01, record::kKeyDuplicates}, {0x02, record::kKeyModifiable},   {0x04, record::kKeyNull},
    {0x08, record::kKeySegmented},  {0x10, record::kKeyAltCollating}, {0x20, record::kKeyDescending},
    {0x40, record::kKeyManual},
};

constexpr Bit kFileFlagBoxes[] = {
    {0x01, record::kFileVariableLength},
    {0x02, record::kFileBlankTruncation},
    {0x04, record::kFileDataCompression},
    {0x08, record::kFileKeyOnly},
};

constexpr uint16_t kFreeSpaceFlags[] = {0, record::kFileFreeSpace10, record::kFileFreeSpace20,
                                        record::kFileFreeSpace30};

}  // namespace

uint16_t KeyFlagsFor(uint16_t attribute_set) {
  uint16_t flags = record::kKeyExtendedType;
  for (const Bit& b : kAttributeFlags)
    if (attribute_set & b.from) flags |= b.to;
  return flags;
}

uint16_t FileFlagsFor(const CreateFileData& data) {
  uint16_t flags = 0;
  for (const Bit& b : kFileFlagBoxes)
    if (data.file_flag_set & b.from) flags |= b.to;
  if (data.preallocation != 0) flags |= record::kFilePreallocation;
  if (data.free_space_index < 4) flags |= kFreeSpaceFlags[data.free_space_index];
  return flags;
}

uint16_t PageSizeFor(uint16_t page_size_index) { return static_cast<uint16_t>(512u * (page_size_index + 1u)); }

uint8_t KeyTypeCodeFor(uint16_t key_type_index) {
  return key_type_index < kKeyTypeCodes.size() ? kKeyTypeCodes[key_type_index] : kKeyTypeCodes[0];
}

}  // namespace moldar::dialogs
