#include "record/file_layout.h"

namespace moldar::record {
namespace {

constexpr std::array<std::string_view, 16> kShortNames = {
    "String  ", "Integer ", "Float   ", "Date    ", "Time    ", "Decimal ", "Money   ", "Logical ",
    "Numeric ", "BFloat  ", "LString ", "ZString ", "",         "",         "Binary  ", "Auto Inc"};

constexpr std::array<std::string_view, 16> kLongNames = {
    "String",  "Integer", "Float",   "Date",    "Time", "Decimal", "Money",           "Logical",
    "Numeric", "BFloat",  "LString", "ZString", "",     "",        "Unsigned Binary", "Auto Increment"};

size_t SegmentOffset(size_t index) { return kFileSpecHeaderSize + kKeySegmentSpecSize * index; }

}  // namespace

std::string_view KeyTypeShortName(uint8_t type) { return type < kShortNames.size() ? kShortNames[type] : ""; }

std::string_view KeyTypeLongName(uint8_t type) { return type < kLongNames.size() ? kLongNames[type] : ""; }

std::string_view OpenModeLabel(int16_t mode) {
  switch (mode) {
    case kOpenNormal:
      return "Normal";
    case kOpenAccelerated:
      return "Accelerated";
    case kOpenReadOnly:
      return "Read Only";
    case kOpenVerify:
      return "Verify";
    case kOpenExclusive:
      return "Exclusive";
  }
  return "";
}

FileSpecHeader ReadFileSpecHeader(std::span<const uint8_t, kFileSpecSize> fileSpec) {
  FileSpecHeader h;
  h.recordLength = LoadU16(&fileSpec[RM_FILESPEC_RECORD_LENGTH]);
  h.pageSize = LoadU16(&fileSpec[RM_FILESPEC_PAGE_SIZE]);
  h.numberOfKeys = LoadU16(&fileSpec[RM_FILESPEC_KEY_COUNT]);
  h.numberOfRecords = LoadU32(&fileSpec[RM_FILESPEC_RECORD_COUNT]);
  h.fileFlags = LoadU16(&fileSpec[RM_FILESPEC_FILE_FLAGS]);
  h.unusedPages = LoadU16(&fileSpec[RM_FILESPEC_PREALLOCATE]);
  return h;
}

void WriteFileSpecHeader(const FileSpecHeader& h, std::span<uint8_t, kFileSpecSize> fileSpec) {
  StoreU16(&fileSpec[RM_FILESPEC_RECORD_LENGTH], h.recordLength);
  StoreU16(&fileSpec[RM_FILESPEC_PAGE_SIZE], h.pageSize);
  StoreU16(&fileSpec[RM_FILESPEC_KEY_COUNT], h.numberOfKeys);
  StoreU32(&fileSpec[RM_FILESPEC_RECORD_COUNT], h.numberOfRecords);
  StoreU16(&fileSpec[RM_FILESPEC_FILE_FLAGS], h.fileFlags);
  StoreU16(&fileSpec[12], 0);
  StoreU16(&fileSpec[RM_FILESPEC_PREALLOCATE], h.unusedPages);
}

KeySegmentSpec ReadKeySegmentSpec(std::span<const uint8_t, kFileSpecSize> fileSpec, size_t index) {
  KeySegmentSpec s;
  if (index >= kMaxKeySegments) return s;
  const uint8_t* p = &fileSpec[SegmentOffset(index)];
  s.position = LoadU16(p + RM_SEGMENT_POSITION);
  s.length = LoadU16(p + RM_SEGMENT_LENGTH);
  s.flags = LoadU16(p + RM_SEGMENT_FLAGS);
  s.distinctValues = LoadU32(p + RM_SEGMENT_DISTINCT_VALUES);
  s.type = p[RM_SEGMENT_TYPE];
  s.nullValue = p[RM_SEGMENT_NULL_VALUE];
  return s;
}

void WriteKeySegmentSpec(const KeySegmentSpec& s, size_t index, std::span<uint8_t, kFileSpecSize> fileSpec) {
  if (index >= kMaxKeySegments) return;
  uint8_t* p = &fileSpec[SegmentOffset(index)];
  StoreU16(p + RM_SEGMENT_POSITION, s.position);
  StoreU16(p + RM_SEGMENT_LENGTH, s.length);
  StoreU16(p + RM_SEGMENT_FLAGS, s.flags);
  StoreU32(p + RM_SEGMENT_DISTINCT_VALUES, s.distinctValues);
  p[RM_SEGMENT_TYPE] = s.type;
  p[RM_SEGMENT_NULL_VALUE] = s.nullValue;
  StoreU32(p + 12, 0);
}

}  // namespace moldar::record
