// A record file's definition: record length, page size, file flags, keys
// and their segments, the alternate collating sequence and the owner data,
// with the slot layout derived from them. Built from the FileSpec that
// Create sends, kept in the definition pages, handed back by Stat.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/key_codec.h"
#include "engine/status.h"

namespace moldar::engine {

inline constexpr int kMaxKeys = RM_MAX_KEYS;
inline constexpr int kMaxSegments = RM_MAX_KEY_SEGMENTS;
inline constexpr size_t kCollationSpecSize = RM_FILESPEC_COLLATING_SEQUENCE_SIZE;  // signature, 8-byte name, table
inline constexpr uint8_t kCollationSignature = 0xAC;
inline constexpr size_t kDefinitionSize = 784;
// Key flag bits above the highest one defined (a segment with one is refused).
inline constexpr uint16_t kUnknownKeyFlags = static_cast<uint16_t>(~((RM_KEY_MANUAL << 1) - 1));

// Data page layout.
inline constexpr size_t kDataSlotsStart = RM_DATA_PAGE_HEADER;
inline constexpr size_t kSlotStamp = 1;
inline constexpr size_t kSlotOrderNumbers = 9;
inline constexpr size_t kVarRefSize = 12;

struct KeyDef {
  uint8_t first_segment = 0;
  uint8_t segment_count = 0;
  uint16_t value_length = 0;    // bytes of the key value (the key buffer's part)
  uint16_t encoded_length = 0;  // bytes of its order-preserving encoding
  uint16_t key_size = 0;        // encoded length, plus 8 when duplicates are allowed
  uint16_t entry_size = 0;      // key size + 4 (record address)
  uint16_t flags = 0;           // key flags of the first segment
  int order_slot = -1;          // index of the record's order number, duplicates only
  int auto_increment = -1;      // segment index of an Auto Increment segment, or -1
  // End of each segment's encoding within the key part (segment i of the
  // key ends at prefix_end[i]).
  std::array<uint16_t, 24> prefix_end{};
  bool Duplicates() const { return flags & RM_KEY_DUPLICATES; }
  bool Modifiable() const { return flags & RM_KEY_MODIFIABLE; }
};

struct OwnerData {
  uint8_t mode = 0xFF;  // 0xFF: no owner
  uint8_t kdf = 0;      // key derivation parameters of the verifier (owner_key.h)
  std::array<uint8_t, 16> salt{};
  std::array<uint8_t, 32> verifier{};
  std::array<uint8_t, 24> key_nonce{};
  std::array<uint8_t, 48> wrapped_key{};
  // A page conversion under way (owner_access.h): 0 none, 1 encrypting,
  // 2 decrypting, and the first page not yet converted.
  uint8_t conversion = 0;
  uint32_t conversion_page = 0;
};

struct FileDefinition {
  uint16_t page_size = 0;
  uint16_t record_length = 0;
  uint16_t file_flags = 0;
  std::vector<SegmentDef> segments;
  std::vector<KeyDef> keys;
  bool has_collation = false;
  std::array<uint8_t, kCollationSpecSize> collation_spec{};
  OwnerData owner;
  // Keys added by Create Supplemental Index: the last added_keys keys. They
  // have no order numbers in the slots (duplicates follow the stamp).
  uint8_t added_keys = 0;

  // Derived slot layout.
  uint16_t order_numbers = 0;  // keys that allow duplicates
  uint16_t slot_size = 0;
  uint16_t slots_per_page = 0;
  uint16_t fixed_offset = 0;    // fixed part within a slot
  uint16_t var_ref_offset = 0;  // variable reference within a slot (0: none)

  bool Variable() const { return file_flags & RM_FILE_VARIABLE_LENGTH; }
  bool BlankTruncation() const { return (file_flags & RM_FILE_BLANK_TRUNCATION) && Variable(); }
  bool Compressed() const { return file_flags & RM_FILE_COMPRESSION; }
  bool KeyOnly() const { return file_flags & RM_FILE_KEY_ONLY; }
  bool HasVarRef() const { return Variable() || Compressed(); }
  const uint8_t* Collation() const { return has_collation ? collation_spec.data() + 9 : nullptr; }
  std::span<const SegmentDef> KeySegments(int key) const {
    return {segments.data() + keys[key].first_segment, keys[key].segment_count};
  }
  std::span<const SegmentDef> KeySegmentsRaw(int first, int count) const {
    return {segments.data() + first, static_cast<size_t>(count)};
  }
  // Definition pages needed for this page size.
  uint16_t DefinitionPages() const;
  // Longest record a file may hold (fixed part plus variable part).
  uint32_t MaxRecordLength() const;
};

// Checks a FileSpec as Create sends it and builds the definition.
// *preallocate receives the pages to preallocate.
Status ParseFileSpec(const uint8_t* file_spec, size_t length, FileDefinition* def, uint16_t* preallocate);

// One key-segment entry of a FileSpec (kSegmentSpecSize bytes: position,
// length, flags, type, null value); a flag bit above the defined ones gives
// RM_STATUS_INCONSISTENT_KEY_FLAGS.
inline constexpr size_t kSegmentSpecSize = 16;
Status DecodeSegmentSpec(const uint8_t* entry, SegmentDef* segment);

// Fills in the derived values (keys' sizes, slot layout). False when the
// definition is unusable (for definitions read from a file).
Status DeriveLayout(FileDefinition* def);

// The bytes one record takes in a data page (its slot): the state and
// stamp, an order number for each of `order_numbers` keys with duplicates,
// the fixed part unless the record is compressed, and the reference to
// the variable part for variable-length or compressed records.
// DeriveLayout, and the page size calculator through the public entry
// point, both use it.
uint32_t DataSlotSize(uint32_t record_length, uint32_t order_numbers, uint16_t file_flags);
// The slots one data page of `page_size` bytes holds (0 when none fits).
uint32_t DataSlotsPerPage(uint32_t page_size, uint32_t slot_size);

// The definition record of the definition pages.
void EncodeDefinition(const FileDefinition& def, uint8_t* out /* kDefinitionSize */);
Status DecodeDefinition(const uint8_t* in, size_t length, uint16_t segment_count, FileDefinition* def);

}  // namespace moldar::engine
