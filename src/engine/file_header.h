// The values of a record file's header page (page 0): the counters and
// list heads that change as records are written (docs/engine.md, 1.2).
#pragma once

#include <array>
#include <cstdint>

#include "engine/file_definition.h"
#include "engine/status.h"

namespace moldar::engine {

struct FileHeader {
  uint16_t page_size = 0;
  uint16_t record_length = 0;
  uint16_t file_flags = 0;
  uint8_t key_count = 0;
  uint8_t segment_count = 0;
  uint16_t definition_pages = 0;
  uint16_t slot_size = 0;
  uint16_t slots_per_page = 0;
  uint32_t page_count = 0;
  uint32_t allocated_pages = 0;
  uint32_t free_head = 0;
  uint32_t free_count = 0;
  uint32_t record_count = 0;
  uint32_t data_avail = 0;
  uint32_t var_avail = 0;
  // Pages after the definition holding a second copy of page 0 and of
  // each definition page (1 + definition_pages), or 0 in files made
  // before there were copies.
  uint32_t copy_pages = 0;
  uint64_t next_order = 1;
  uint64_t commit_number = 0;
  uint64_t salt = 0;
  std::array<uint32_t, kMaxKeys> roots{};
  std::array<uint32_t, kMaxKeys> entries{};
  std::array<uint32_t, kMaxSegments> distinct{};

  // The first page after the header, the definition and their copies.
  uint32_t FirstStructurePage() const { return 1u + definition_pages + copy_pages; }
  // Where the copy of page 0 or of definition page `page` lies.
  uint32_t CopyOf(uint32_t page) const { return 1u + definition_pages + page; }
};

// Writes the header into page 0's bytes (page header excluded).
void EncodeFileHeader(const FileHeader& h, uint8_t* page);

// Reads page 0. RM_STATUS_NOT_A_RECORD_FILE when it is not one of ours.
Status DecodeFileHeader(const uint8_t* page, uint32_t page_size, FileHeader* h);

// The 8 magic bytes at offset 24 of page 0, and where the page size is.
inline constexpr char kFileMagic[8] = {'M', 'L', 'D', 'R', 'F', 'I', 'L', 'E'};
inline constexpr size_t kFileMagicOffset = 24;
inline constexpr size_t kFilePageSizeOffset = 34;
inline constexpr size_t kFileCommitOffset = 88;
inline constexpr size_t kFileSaltOffset = 104;

}  // namespace moldar::engine
