/*
 * Packs and unpacks the 665-byte file definition using literal offsets, and maps key type and open
 * mode codes to labels. Header and segment functions share no state beyond the caller's buffer,
 * and the offsets in each reader must stay equal to those in its writer. Multi-byte values go
 * through the Load and Store helpers, so the host's byte order does not matter.
 */
#include "record/file_spec.h"

namespace moldar::record {
namespace {

// The place in the table is the KeyType value; 12 and 13 have no enumerator and stay empty.
constexpr std::array<std::string_view, 16> kShortNames = {
    "String  ", "Integer ", "Float   ", "Date    ", "Time    ", "Decimal ",
    "Money   ", "Logical ", "Numeric ", "BFloat  ", "LString ", "ZString ",
    "",         "",         "Binary  ", "Auto Inc"};

constexpr std::array<std::string_view, 16> kLongNames = {
    "String",  "Integer", "Float",   "Date",    "Time", "Decimal",         "Money",
    "Logical", "Numeric", "BFloat",  "LString", "ZString", "", "", "Unsigned Binary",
    "Auto Increment"};

// Gives the start of an entry without a bounds check; both callers compare the index with
// kMaxKeySegments first.
size_t SegmentOffset(size_t index) { return kFileSpecHeaderSize + kKeySegmentSpecSize * index; }

}  // namespace

std::string_view KeyTypeShortName(uint8_t type) { return type < kShortNames.size() ? kShortNames[type] : ""; }

std::string_view KeyTypeLongName(uint8_t type) { return type < kLongNames.size() ? kLongNames[type] : ""; }

// Takes the mode as signed, since the modes run from 0 down to -4; other values get an empty
// label.
std::string_view OpenModeLabel(int16_t mode) {
  switch (mode) {
    case kOpenNormal: return "Normal";
    case kOpenAccelerated: return "Accelerated";
    case kOpenReadOnly: return "Read Only";
    case kOpenVerify: return "Verify";
    case kOpenExclusive: return "Exclusive";
  }
  return "";
}

FileSpecHeader ReadFileSpecHeader(std::span<const uint8_t, kFileSpecSize> spec) {
  FileSpecHeader h;
  h.recordLength = LoadU16(&spec[0]);
  h.pageSize = LoadU16(&spec[2]);
  h.numberOfKeys = LoadU16(&spec[4]);
  // The record count is four bytes wide, which puts the flags at 10 rather than 8.
  h.numberOfRecords = LoadU32(&spec[6]);
  h.fileFlags = LoadU16(&spec[10]);
  // Skips bytes 12 and 13, which carry no value.
  h.unusedPages = LoadU16(&spec[14]);
  return h;
}

void WriteFileSpecHeader(const FileSpecHeader& h, std::span<uint8_t, kFileSpecSize> spec) {
  StoreU16(&spec[0], h.recordLength);
  StoreU16(&spec[2], h.pageSize);
  StoreU16(&spec[4], h.numberOfKeys);
  StoreU32(&spec[6], h.numberOfRecords);
  StoreU16(&spec[10], h.fileFlags);
  // Written as zero so that the whole 16-byte header is defined after this call.
  StoreU16(&spec[12], 0);
  StoreU16(&spec[14], h.unusedPages);
}

KeySegmentSpec ReadKeySegmentSpec(std::span<const uint8_t, kFileSpecSize> spec, size_t index) {
  KeySegmentSpec s;
  // Without this an index of 24 or more would read the collating sequence as a segment, or run
  // past the buffer.
  if (index >= kMaxKeySegments) return s;
  const uint8_t* p = &spec[SegmentOffset(index)];
  s.position = LoadU16(p);
  s.length = LoadU16(p + 2);
  s.flags = LoadU16(p + 4);
  s.distinctValues = LoadU32(p + 6);
  s.type = p[10];
  s.nullValue = p[11];
  return s;
}

void WriteKeySegmentSpec(const KeySegmentSpec& s, size_t index, std::span<uint8_t, kFileSpecSize> spec) {
  // An index outside the table leaves the buffer unchanged.
  if (index >= kMaxKeySegments) return;
  uint8_t* p = &spec[SegmentOffset(index)];
  StoreU16(p, s.position);
  StoreU16(p + 2, s.length);
  StoreU16(p + 4, s.flags);
  StoreU32(p + 6, s.distinctValues);
  p[10] = s.type;
  p[11] = s.nullValue;
  // Completes the 16 bytes of the entry: members fill 0 to 11, zeros fill 12 to 15.
  StoreU32(p + 12, 0);
}

}  // namespace moldar::record
