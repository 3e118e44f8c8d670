/*
 * Converts file definitions between their little-endian byte buffer and plain structs, and names
 * key types and open modes for display. The header and each segment entry are read and written
 * separately, at the record manager's own offsets. A writer changes just its own part of the
 * buffer, so header and segments can be written in either order, and the collating sequence has to
 * be filled in by the caller.
 */
#include "record/file_layout.h"

namespace moldar::record {
namespace {

// Indexed by key type code. The empty entries hold places 12 and 13, so that 14 and 15 find their
// names.
constexpr std::array<std::string_view, 16> kShortNames = {
    "String  ", "Integer ", "Float   ", "Date    ", "Time    ", "Decimal ", "Money   ", "Logical ",
    "Numeric ", "BFloat  ", "LString ", "ZString ", "",         "",         "Binary  ", "Auto Inc"};

// Same order as the short names, without padding; a change of codes has to be made in both tables.
constexpr std::array<std::string_view, 16> kLongNames = {
    "String",  "Integer", "Float",   "Date",    "Time", "Decimal", "Money",           "Logical",
    "Numeric", "BFloat",  "LString", "ZString", "",     "",        "Unsigned Binary", "Auto Increment"};

// With a 16-byte header and 16-byte entries, segment 2 starts at 16 + 16 * 2 = 48.
size_t SegmentOffset(size_t index) { return kFileSpecHeaderSize + kKeySegmentSpecSize * index; }

}  // namespace

// The size check keeps a code of 16 or more from reading past the table; it gets the same empty
// name as an unassigned code.
std::string_view KeyTypeShortName(uint8_t type) { return type < kShortNames.size() ? kShortNames[type] : ""; }

std::string_view KeyTypeLongName(uint8_t type) { return type < kLongNames.size() ? kLongNames[type] : ""; }

std::string_view OpenModeLabel(int16_t mode) {
  switch (mode) {
    case RM_MODE_NORMAL:
      return "Normal";
    case RM_MODE_ACCELERATED:
      return "Accelerated";
    case RM_MODE_READ_ONLY:
      return "Read Only";
    case RM_MODE_VERIFY:
      return "Verify";
    case RM_MODE_EXCLUSIVE:
      return "Exclusive";
  }
  return "";
}

// Copies the values as they stand, with no check of their ranges or of how they fit together.
FileSpecHeader ReadFileSpecHeader(std::span<const uint8_t, kFileSpecSize> file_spec) {
  FileSpecHeader h;
  h.record_length = LoadU16(&file_spec[RM_FILESPEC_RECORD_LENGTH]);
  h.page_size = LoadU16(&file_spec[RM_FILESPEC_PAGE_SIZE]);
  h.number_of_keys = LoadU16(&file_spec[RM_FILESPEC_KEY_COUNT]);
  h.number_of_records = LoadU32(&file_spec[RM_FILESPEC_RECORD_COUNT]);
  h.file_flags = LoadU16(&file_spec[RM_FILESPEC_FILE_FLAGS]);
  h.unused_pages = LoadU16(&file_spec[RM_FILESPEC_PREALLOCATE]);
  return h;
}

void WriteFileSpecHeader(const FileSpecHeader& h, std::span<uint8_t, kFileSpecSize> file_spec) {
  StoreU16(&file_spec[RM_FILESPEC_RECORD_LENGTH], h.record_length);
  StoreU16(&file_spec[RM_FILESPEC_PAGE_SIZE], h.page_size);
  StoreU16(&file_spec[RM_FILESPEC_KEY_COUNT], h.number_of_keys);
  StoreU32(&file_spec[RM_FILESPEC_RECORD_COUNT], h.number_of_records);
  StoreU16(&file_spec[RM_FILESPEC_FILE_FLAGS], h.file_flags);
  // The two unused bytes are cleared, so a reused buffer does not pass on old contents.
  StoreU16(&file_spec[12], 0);
  StoreU16(&file_spec[RM_FILESPEC_PREALLOCATE], h.unused_pages);
}

KeySegmentSpec ReadKeySegmentSpec(std::span<const uint8_t, kFileSpecSize> file_spec, size_t index) {
  KeySegmentSpec s;
  // An index past the table gives a default segment, which looks the same as an entry of zeros;
  // callers have to bound the index themselves to tell them apart.
  if (index >= kMaxKeySegments) return s;
  const uint8_t* p = &file_spec[SegmentOffset(index)];
  s.position = LoadU16(p + RM_SEGMENT_POSITION);
  s.length = LoadU16(p + RM_SEGMENT_LENGTH);
  s.flags = LoadU16(p + RM_SEGMENT_FLAGS);
  s.distinct_values = LoadU32(p + RM_SEGMENT_DISTINCT_VALUES);
  s.type = p[RM_SEGMENT_TYPE];
  s.null_value = p[RM_SEGMENT_NULL_VALUE];
  return s;
}

void WriteKeySegmentSpec(const KeySegmentSpec& s, size_t index, std::span<uint8_t, kFileSpecSize> file_spec) {
  // Ignored without a sign to the caller. Index 24 would land at 16 + 16 * 24 = 400, where the
  // collating sequence begins.
  if (index >= kMaxKeySegments) return;
  uint8_t* p = &file_spec[SegmentOffset(index)];
  StoreU16(p + RM_SEGMENT_POSITION, s.position);
  StoreU16(p + RM_SEGMENT_LENGTH, s.length);
  StoreU16(p + RM_SEGMENT_FLAGS, s.flags);
  StoreU32(p + RM_SEGMENT_DISTINCT_VALUES, s.distinct_values);
  p[RM_SEGMENT_TYPE] = s.type;
  p[RM_SEGMENT_NULL_VALUE] = s.null_value;
  // The last four bytes of the entry have no member in KeySegmentSpec, so reading an entry and
  // writing it back zeroes them.
  StoreU32(p + 12, 0);
}

}  // namespace moldar::record
