/*
 * Turns a FileSpec or a stored definition record into a FileDefinition and back. ParseFileSpec and
 * DecodeDefinition both fill in the raw segments and flags, then call DeriveLayout, which groups
 * segments into keys, checks them and computes key sizes and the data slot layout. Derived values
 * are not stored, so a change to the derivation changes how existing files are read.
 * EncodeDefinition and DecodeDefinition must agree on the record offsets below.
 */
#include "engine/file_definition.h"

#include <cstring>

#include "engine/byte_io.h"
#include "engine/page_format.h"

namespace moldar::engine {

namespace {

// These flags must match across a key's segments because KeyDef keeps only the first segment's
// flags. RM_KEY_SEGMENTED is left out, as the last segment of a key lacks it.
constexpr uint16_t kConsistentFlags =
    RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE | RM_KEY_NULL | RM_KEY_MANUAL | RM_KEY_SUPPLEMENTAL;
// A file flag outside this set makes ParseFileSpec answer RM_STATUS_INVALID_OPERATION.
constexpr uint16_t kKnownFileFlags = RM_FILE_VARIABLE_LENGTH | RM_FILE_BLANK_TRUNCATION | RM_FILE_PREALLOCATION |
                                     RM_FILE_COMPRESSION | RM_FILE_KEY_ONLY | RM_FILE_FREE_SPACE_MASK;

// Definition record offsets (docs/engine.md, section 1.3).
constexpr size_t kDefLength = 0, kDefVersion = 2, kDefSegments = 4, kDefHasCollation = 388, kDefCollation = 389,
                 kDefOwnerMode = 654, kDefOwnerSalt = 656, kDefOwnerVerifier = 672, kDefOwnerNonce = 704,
                 kDefOwnerKey = 728, kDefOwnerKdf = 655, kDefConversion = 776, kDefAddedKeys = 777,
                 kDefConversionPage = 780;

}  // namespace

// Rounds up: with 400 usable bytes per page, (784 + 399) / 400 gives 2 pages. page_size must
// already be valid, since a value at or below the page header size would break the subtraction or
// the division.
uint16_t FileDefinition::DefinitionPages() const {
  const size_t body = page_size - kPageHeaderSize;
  return static_cast<uint16_t>((kDefinitionSize + body - 1) / body);
}

uint32_t FileDefinition::MaxRecordLength() const { return Variable() ? 65535u : record_length; }

// Needs segments, record_length, page_size, file_flags, has_collation and added_keys set
// beforehand, with at most kMaxSegments segments, as both callers ensure. On an error the
// definition is left partly derived and must not be used.
Status DeriveLayout(FileDefinition* def) {
  def->keys.clear();
  def->order_numbers = 0;
  int first = 0;
  const int n = static_cast<int>(def->segments.size());
  while (first < n) {
    KeyDef k;
    k.first_segment = static_cast<uint8_t>(first);
    // A key runs through the first segment without RM_KEY_SEGMENTED: if only segments 0 and 1 of
    // four carry it, the keys are segments 0 to 2 and segment 3.
    int last = first;
    while (last < n && (def->segments[last].flags & RM_KEY_SEGMENTED)) ++last;
    if (last >= n) return RM_STATUS_INVALID_KEY_COUNT;  // the last key is left open
    k.segment_count = static_cast<uint8_t>(last - first + 1);
    k.flags = def->segments[first].flags;
    uint32_t value_length = 0;
    for (int i = first; i <= last; ++i) {
      const SegmentDef& s = def->segments[i];
      if ((s.flags & kConsistentFlags) != (k.flags & kConsistentFlags)) {
        return RM_STATUS_INCONSISTENT_KEY_FLAGS;
      }
      if (s.length == 0) return RM_STATUS_INVALID_KEY_LENGTH;
      // Positions count from 1: in a 100-byte record a 10-byte segment may start at 91, whose last
      // byte is 100, but not at 92. The zero-length test above keeps the subtraction meaningful.
      if (s.position < 1 || static_cast<uint32_t>(s.position) + s.length - 1 > def->record_length) {
        return RM_STATUS_INVALID_KEY_POSITION;
      }
      if (!SegmentTypeValid(s)) return RM_STATUS_KEY_TYPE_ERROR;
      // The type counts as auto increment only together with the extended type flag, and only in a
      // key of one segment. The index stored is the one in def->segments, not the one within the
      // key.
      if ((s.flags & RM_KEY_EXTENDED_TYPE) && s.type == RM_TYPE_AUTO_INCREMENT) {
        if (k.segment_count != 1) return RM_STATUS_KEY_TYPE_ERROR;
        k.auto_increment = i;
      }
      if ((s.flags & RM_KEY_ALT_COLLATING) && !def->has_collation) {
        return RM_STATUS_INVALID_COLLATING_SEQUENCE;
      }
      value_length += s.length;
    }
    // The sum is kept in 32 bits and checked before it is narrowed to the 16-bit field.
    if (value_length > RM_MAX_KEY_LENGTH) return RM_STATUS_INVALID_KEY_LENGTH;
    k.value_length = static_cast<uint16_t>(value_length);
    k.encoded_length = static_cast<uint16_t>(EncodedLength(def->KeySegmentsRaw(first, k.segment_count)));
    for (int i = 0; i < k.segment_count; ++i) {
      // Measures ever longer runs of the key's segments, so the last prefix_end equals
      // encoded_length.
      k.prefix_end[i] = static_cast<uint16_t>(EncodedLength(def->KeySegmentsRaw(first, i + 1)));
    }
    // With a 20-byte encoding, a key with duplicates has key_size 28 and entry_size 32; a unique
    // key has 20 and 24.
    k.key_size = static_cast<uint16_t>(k.encoded_length + (k.Duplicates() ? 8 : 0));
    k.entry_size = static_cast<uint16_t>(k.key_size + 4);
    def->keys.push_back(k);
    first = last + 1;
  }
  if (def->keys.empty() || def->keys.size() > kMaxKeys) return RM_STATUS_INVALID_KEY_COUNT;
  // At least one key must be left that the file was created with.
  if (def->added_keys >= def->keys.size()) return RM_STATUS_INVALID_KEY_COUNT;
  // Order numbers in the slots for the keys the file was created with.
  for (size_t i = 0; i + def->added_keys < def->keys.size(); ++i) {
    // With three duplicate keys and added_keys 1, keys 0 and 1 get order slots 0 and 1 while key 2
    // stays at -1. Counting the added key would enlarge the slots and shift the fixed part of
    // existing records.
    if (def->keys[i].Duplicates()) def->keys[i].order_slot = def->order_numbers++;
  }
  // A key-only file needs exactly one key and no variable part; if both rules are broken, the
  // record length error is the one reported.
  if (def->KeyOnly() && (def->keys.size() != 1 || def->Variable())) {
    return def->Variable() ? RM_STATUS_INVALID_RECORD_LENGTH : RM_STATUS_INVALID_KEY_COUNT;
  }
  // Every B+tree page must hold at least four entries.
  const size_t tree_room = def->page_size - 36;
  for (const KeyDef& k : def->keys) {
    // A 1024-byte page leaves 988 bytes, so the largest entry allowed is 247 bytes.
    if (tree_room / k.entry_size < 4) return RM_STATUS_PAGE_SIZE_ERROR;
  }
  const uint32_t slot = DataSlotSize(def->record_length, def->order_numbers, def->file_flags);
  // Two order numbers put the fixed part at 9 + 16 = 25. The variable reference takes the last 12
  // bytes of the slot, so in a 137-byte slot it starts at 125.
  def->fixed_offset = static_cast<uint16_t>(kSlotOrderNumbers + 8u * def->order_numbers);
  def->var_ref_offset = 0;
  if (def->HasVarRef()) def->var_ref_offset = static_cast<uint16_t>(slot - kVarRefSize);
  if (DataSlotsPerPage(def->page_size, slot) == 0) {
    // If the slot would not fit even a 4096-byte page, the record is to blame; otherwise a larger
    // page would help, so the page size is reported.
    return slot + kDataSlotsStart > 4096 ? RM_STATUS_INVALID_RECORD_LENGTH : RM_STATUS_PAGE_SIZE_ERROR;
  }
  def->slot_size = static_cast<uint16_t>(slot);
  def->slots_per_page = static_cast<uint16_t>(DataSlotsPerPage(def->page_size, slot));
  return kOk;
}

// For a 100-byte record with two order numbers the slot is 9 + 16 + 100 = 125 bytes, 137 when
// variable, and 37 when compressed, as the fixed part then leaves the slot.
uint32_t DataSlotSize(uint32_t record_length, uint32_t order_numbers, uint16_t file_flags) {
  const bool compressed = (file_flags & RM_FILE_COMPRESSION) != 0;
  const bool var_ref = compressed || (file_flags & RM_FILE_VARIABLE_LENGTH) != 0;
  uint32_t slot = static_cast<uint32_t>(kSlotOrderNumbers) + 8u * order_numbers;
  if (!compressed) slot += record_length;
  if (var_ref) slot += static_cast<uint32_t>(kVarRefSize);
  return slot;
}

uint32_t DataSlotsPerPage(uint32_t page_size, uint32_t slot_size) {
  // Testing the sum first keeps the unsigned subtraction below from wrapping, and a zero slot size
  // from being divided by.
  if (slot_size == 0 || page_size < kDataSlotsStart + slot_size) return 0;
  return static_cast<uint32_t>((page_size - kDataSlotsStart) / slot_size);
}

// The caller must supply kSegmentSpecSize readable bytes. Bytes 6 to 9 and 12 to 15 are ignored,
// and *segment is written only on success. The stored record places type and null value elsewhere,
// so this cannot decode its entries.
Status DecodeSegmentSpec(const uint8_t* entry, SegmentDef* segment) {
  SegmentDef s;
  s.position = Load16(entry + 0);
  s.length = Load16(entry + 2);
  s.flags = Load16(entry + 4);
  s.type = entry[10];
  s.null_value = entry[11];
  if (s.flags & kUnknownKeyFlags) return RM_STATUS_INCONSISTENT_KEY_FLAGS;
  *segment = s;
  return kOk;
}

// Expects a 16-byte head, 16 bytes per segment and, if needed, the collating sequence: keys of two
// segments and one segment take 16 + 48 = 64 bytes. The result is built in a local, so *def is
// unchanged on error, but *preallocate may already be set.
Status ParseFileSpec(const uint8_t* file_spec, size_t length, FileDefinition* def, uint16_t* preallocate) {
  if (file_spec == nullptr || length < 16) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  FileDefinition d;
  d.record_length = Load16(file_spec + 0);
  d.page_size = Load16(file_spec + 2);
  const uint16_t key_count = Load16(file_spec + 4);
  d.file_flags = Load16(file_spec + 10);
  *preallocate = Load16(file_spec + 14);
  // Must pass before DeriveLayout, which subtracts fixed header sizes from the page size.
  if (!ValidPageSize(d.page_size)) return RM_STATUS_PAGE_SIZE_ERROR;
  if (key_count < 1 || key_count > kMaxKeys) return RM_STATUS_INVALID_KEY_COUNT;
  if (d.record_length == 0) return RM_STATUS_INVALID_RECORD_LENGTH;
  if (d.file_flags & ~kKnownFileFlags) return RM_STATUS_INVALID_OPERATION;
  // Segments, key by key, until key_count keys are complete.
  size_t offset = 16;
  int keys = 0;
  bool any_alt = false;
  while (keys < key_count) {
    // key_count counts keys, not segments, so a long chain of segmented entries is stopped here.
    if (d.segments.size() >= kMaxSegments) return RM_STATUS_INVALID_KEY_COUNT;
    if (offset + kSegmentSpecSize > length) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
    SegmentDef s;
    RM_TRY(DecodeSegmentSpec(file_spec + offset, &s));
    any_alt = any_alt || (s.flags & RM_KEY_ALT_COLLATING);
    d.segments.push_back(s);
    if (!(s.flags & RM_KEY_SEGMENTED)) ++keys;
    offset += kSegmentSpecSize;
  }
  // The collating sequence is read only when a segment asks for it, and has_collation must be set
  // before DeriveLayout, which refuses such segments without it.
  if (any_alt) {
    if (offset + kCollationSpecSize > length) return RM_STATUS_INVALID_COLLATING_SEQUENCE;
    if (file_spec[offset] != kCollationSignature) return RM_STATUS_INVALID_COLLATING_SEQUENCE;
    std::memcpy(d.collation_spec.data(), file_spec + offset, kCollationSpecSize);
    d.has_collation = true;
  }
  RM_TRY(DeriveLayout(&d));
  *def = std::move(d);
  return kOk;
}

// Clearing first leaves gaps and unused segment entries zero. The segment count, page size, record
// length and file flags are not part of the record, so they must be kept elsewhere for
// DecodeDefinition.
void EncodeDefinition(const FileDefinition& def, uint8_t* out) {
  std::memset(out, 0, kDefinitionSize);
  Store16(out + kDefLength, static_cast<uint16_t>(kDefinitionSize));
  Store16(out + kDefVersion, 1);
  for (size_t i = 0; i < def.segments.size(); ++i) {
    // Offsets 4 to 387 hold 24 entries of 16 bytes, so more segments would overwrite the collation
    // fields.
    uint8_t* p = out + kDefSegments + i * 16;
    const SegmentDef& s = def.segments[i];
    Store16(p + 0, s.position);
    Store16(p + 2, s.length);
    Store16(p + 4, s.flags);
    p[6] = s.type;
    p[7] = s.null_value;
    uint8_t key = 0;
    for (size_t k = 0; k < def.keys.size(); ++k) {
      if (i >= def.keys[k].first_segment && i < def.keys[k].first_segment + def.keys[k].segment_count) {
        key = static_cast<uint8_t>(k);
      }
    }
    // DecodeDefinition does not read this key number back; it regroups the segments by their
    // flags.
    p[8] = key;
  }
  out[kDefHasCollation] = def.has_collation ? 1 : 0;
  if (def.has_collation) std::memcpy(out + kDefCollation, def.collation_spec.data(), kCollationSpecSize);
  out[kDefOwnerMode] = def.owner.mode;
  std::memcpy(out + kDefOwnerSalt, def.owner.salt.data(), 16);
  std::memcpy(out + kDefOwnerVerifier, def.owner.verifier.data(), 32);
  std::memcpy(out + kDefOwnerNonce, def.owner.key_nonce.data(), 24);
  std::memcpy(out + kDefOwnerKey, def.owner.wrapped_key.data(), 48);
  out[kDefOwnerKdf] = def.owner.kdf;
  out[kDefConversion] = def.owner.conversion;
  out[kDefAddedKeys] = def.added_keys;
  Store32(out + kDefConversionPage, def.owner.conversion_page);
}

// The caller must have set page_size, record_length and file_flags in *def, because DeriveLayout
// uses them. Fields are written in place, so *def is not usable after an error.
Status DecodeDefinition(const uint8_t* in, size_t length, uint16_t segment_count, FileDefinition* def) {
  // The length test comes first so that the loads after it stay inside the buffer.
  if (length < kDefinitionSize || Load16(in + kDefLength) != kDefinitionSize || Load16(in + kDefVersion) != 1 ||
      segment_count < 1 || segment_count > kMaxSegments) {
    return RM_STATUS_NOT_A_RECORD_FILE;
  }
  def->segments.clear();
  for (size_t i = 0; i < segment_count; ++i) {
    const uint8_t* p = in + kDefSegments + i * 16;
    SegmentDef s;
    s.position = Load16(p + 0);
    s.length = Load16(p + 2);
    s.flags = Load16(p + 4);
    s.type = p[6];
    s.null_value = p[7];
    def->segments.push_back(s);
  }
  def->has_collation = in[kDefHasCollation] == 1;
  if (def->has_collation) std::memcpy(def->collation_spec.data(), in + kDefCollation, kCollationSpecSize);
  def->owner.mode = in[kDefOwnerMode];
  std::memcpy(def->owner.salt.data(), in + kDefOwnerSalt, 16);
  std::memcpy(def->owner.verifier.data(), in + kDefOwnerVerifier, 32);
  std::memcpy(def->owner.key_nonce.data(), in + kDefOwnerNonce, 24);
  std::memcpy(def->owner.wrapped_key.data(), in + kDefOwnerKey, 48);
  def->owner.kdf = in[kDefOwnerKdf];
  def->owner.conversion = in[kDefConversion];
  def->owner.conversion_page = Load32(in + kDefConversionPage);
  // Must be restored before DeriveLayout; otherwise added keys would get order numbers and the
  // slot layout would no longer match the stored records.
  def->added_keys = in[kDefAddedKeys];
  // Layout errors that ParseFileSpec reports one by one become a single status here, since a
  // stored definition that fails them means the file cannot be used.
  return DeriveLayout(def) == kOk ? kOk : Status{RM_STATUS_NOT_A_RECORD_FILE};
}

}  // namespace moldar::engine
