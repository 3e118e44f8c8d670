/*
 * Converts a FileHeader to and from fixed byte offsets in page 0. The encoder and the decoder
 * spell out the same offsets separately, so a field added or moved in one must change in the
 * other, or values are read back wrong. Decoding also checks that the counts agree with each other
 * before the caller sees them.
 */
#include "engine/file_header.h"

#include <cstring>

#include "engine/byte_io.h"
#include "engine/page_format.h"

namespace moldar::engine {

void EncodeFileHeader(const FileHeader& h, uint8_t* p) {
  std::memset(p + kPageHeaderSize, 0, 512 - kPageHeaderSize);
  p[kPageTypeOffset] = kPageHeader;
  std::memcpy(p + kFileMagicOffset, kFileMagic, 8);
  Store16(p + 32, 1);
  Store16(p + 34, h.page_size);
  Store16(p + 36, h.record_length);
  Store16(p + 38, h.file_flags);
  p[40] = h.key_count;
  p[41] = h.segment_count;
  Store16(p + 42, h.definition_pages);
  Store16(p + 44, h.slot_size);
  Store16(p + 46, h.slots_per_page);
  Store32(p + 48, h.page_count);
  Store32(p + 52, h.allocated_pages);
  Store32(p + 56, h.free_head);
  Store32(p + 60, h.free_count);
  Store32(p + 64, h.record_count);
  Store32(p + 68, h.data_avail);
  Store32(p + 72, h.var_avail);
  Store32(p + 76, h.copy_pages);
  Store64(p + 80, h.next_order);
  Store64(p + 88, h.commit_number);
  Store64(p + 104, h.salt);
  // The tables at 112, 208 and 304 start 96 bytes apart, so roots and entries each have room for
  // 24 keys of 4 bytes.
  for (int i = 0; i < kMaxKeys; ++i) {
    Store32(p + 112 + 4 * i, h.roots[i]);
    Store32(p + 208 + 4 * i, h.entries[i]);
  }
  for (int i = 0; i < kMaxSegments; ++i) Store32(p + 304 + 4 * i, h.distinct[i]);
}

Status DecodeFileHeader(const uint8_t* p, uint32_t page_size, FileHeader* h) {
  if (p[kPageTypeOffset] != kPageHeader || std::memcmp(p + kFileMagicOffset, kFileMagic, 8) != 0 ||
      Load16(p + 32) != 1 || Load16(p + 34) != page_size) {
    return RM_STATUS_NOT_A_RECORD_FILE;
  }
  // Filled apart from *h, so a rejected page leaves the caller's header as it was.
  FileHeader r;
  r.page_size = Load16(p + 34);
  r.record_length = Load16(p + 36);
  r.file_flags = Load16(p + 38);
  r.key_count = p[40];
  r.segment_count = p[41];
  r.definition_pages = Load16(p + 42);
  r.slot_size = Load16(p + 44);
  r.slots_per_page = Load16(p + 46);
  r.page_count = Load32(p + 48);
  r.allocated_pages = Load32(p + 52);
  r.free_head = Load32(p + 56);
  r.free_count = Load32(p + 60);
  r.record_count = Load32(p + 64);
  r.data_avail = Load32(p + 68);
  r.var_avail = Load32(p + 72);
  r.copy_pages = Load32(p + 76);
  r.next_order = Load64(p + 80);
  r.commit_number = Load64(p + 88);
  r.salt = Load64(p + 104);
  for (int i = 0; i < kMaxKeys; ++i) {
    r.roots[i] = Load32(p + 112 + 4 * i);
    r.entries[i] = Load32(p + 208 + 4 * i);
  }
  for (int i = 0; i < kMaxSegments; ++i) r.distinct[i] = Load32(p + 304 + 4 * i);
  // With 2 definition pages, copy_pages must be 0 or 3; with 3 the first structure page is 6, so
  // page_count must be at least 6.
  if (r.key_count < 1 || r.key_count > kMaxKeys || r.segment_count < r.key_count || r.segment_count > kMaxSegments ||
      r.definition_pages < 1 || (r.copy_pages != 0 && r.copy_pages != 1u + r.definition_pages) ||
      r.page_count < r.FirstStructurePage() || r.allocated_pages < r.page_count) {
    return RM_STATUS_NOT_A_RECORD_FILE;
  }
  *h = r;
  return kOk;
}

}  // namespace moldar::engine
