// The file definition that Create sends and Stat returns, with its key
// segment entries, file flags, key flags, key types and open modes.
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

namespace moldar::record {

inline constexpr size_t kFileSpecSize = 665;
inline constexpr size_t kFileSpecHeaderSize = 16;
inline constexpr size_t kKeySegmentSpecSize = 16;
inline constexpr size_t kMaxKeySegments = 24;
inline constexpr size_t kMaxKeys = 24;
inline constexpr size_t kCollatingSequenceSize = 265;
inline constexpr size_t kMaxKeyLength = 255;

using FileSpecBuffer = std::array<uint8_t, kFileSpecSize>;

// File flags.
enum FileFlag : uint16_t {
  kFileVariableLength = 0x01,
  kFileBlankTruncation = 0x02,
  kFilePreallocation = 0x04,
  kFileDataCompression = 0x08,
  kFileKeyOnly = 0x10,
  kFileFreeSpace10 = 0x40,
  kFileFreeSpace20 = 0x80,
  kFileFreeSpace30 = 0xC0,
  kFileFreeSpaceMask = 0xC0,
};

// Key flags of a segment.
enum KeyFlag : uint16_t {
  kKeyDuplicates = 0x0001,
  kKeyModifiable = 0x0002,
  kKeyBinary = 0x0004,
  kKeyNull = 0x0008,
  kKeySegmented = 0x0010,
  kKeyAltCollating = 0x0020,
  kKeyDescending = 0x0040,
  kKeySupplemental = 0x0080,
  kKeyExtendedType = 0x0100,
  kKeyManual = 0x0200,
};

// Key type codes.
enum KeyType : uint8_t {
  kTypeString = 0,
  kTypeInteger = 1,
  kTypeFloat = 2,
  kTypeDate = 3,
  kTypeTime = 4,
  kTypeDecimal = 5,
  kTypeMoney = 6,
  kTypeLogical = 7,
  kTypeNumeric = 8,
  kTypeBFloat = 9,
  kTypeLString = 10,
  kTypeZString = 11,
  kTypeUnsignedBinary = 14,
  kTypeAutoIncrement = 15,
};

// Open modes (the key number of Open).
enum OpenMode : int16_t {
  kOpenNormal = 0,
  kOpenAccelerated = -1,
  kOpenReadOnly = -2,
  kOpenVerify = -3,
  kOpenExclusive = -4,
};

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
  uint32_t distinctValues = 0;  // Stat only
  uint8_t type = 0;
  uint8_t nullValue = 0;
};

// The fixed part of a FileSpec.
struct FileSpecHeader {
  uint16_t recordLength = 0;
  uint16_t pageSize = 0;
  uint16_t numberOfKeys = 0;
  uint32_t numberOfRecords = 0;
  uint16_t fileFlags = 0;
  uint16_t unusedPages = 0;  // pages to preallocate on Create
};

// Readers and writers of the layout. `index` counts segments from 0.
FileSpecHeader ReadFileSpecHeader(std::span<const uint8_t, kFileSpecSize> spec);
void WriteFileSpecHeader(const FileSpecHeader& header, std::span<uint8_t, kFileSpecSize> spec);
KeySegmentSpec ReadKeySegmentSpec(std::span<const uint8_t, kFileSpecSize> spec, size_t index);
void WriteKeySegmentSpec(const KeySegmentSpec& segment, size_t index,
                         std::span<uint8_t, kFileSpecSize> spec);

// Little-endian fields.
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace moldar::record
