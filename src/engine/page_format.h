// The page header every page carries, the page types, and the page
// checksum (docs/engine.md, section 1.1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/byte_io.h"
#include "record_manager.h"

namespace moldar::engine {

inline constexpr uint16_t kMinPageSize = RM_MIN_PAGE_SIZE;
inline constexpr uint16_t kMaxPageSize = RM_MAX_PAGE_SIZE;

enum PageType : uint8_t {
  kPageHeader = 1,
  kPageDefinition = 2,
  kPageData = 3,
  kPageVariable = 4,
  kPageLeaf = 5,
  kPageInterior = 6,
  kPageFree = 7,
  kPageCopy = 8,  // a second copy of page 0 or of a definition page
};

// Common page header.
inline constexpr size_t kPageChecksum = 0;      // 8
inline constexpr size_t kPageNumber = 8;        // 4
inline constexpr size_t kPageTypeOffset = 12;   // 1
inline constexpr size_t kPageFlags = 13;        // 1
inline constexpr size_t kPageWriteNumber = 16;  // 8
inline constexpr size_t kPageHeaderSize = 24;

inline constexpr uint8_t kPageFlagEncrypted = 0x01;

inline uint8_t PageTypeOf(const uint8_t* page) { return page[kPageTypeOffset]; }

inline bool ValidPageSize(uint32_t size) {
  return size >= kMinPageSize && size <= kMaxPageSize && size % RM_PAGE_SIZE_STEP == 0;
}

// XXH3-64 of bytes 8 to the end, seeded with the page number.
uint64_t ComputePageChecksum(const uint8_t* page, size_t page_size, uint32_t page_number);

// Writes the page number and the checksum into the page.
void SealPage(uint8_t* page, size_t page_size, uint32_t page_number);

// True when the stored checksum and page number match the content.
bool PageIntact(const uint8_t* page, size_t page_size, uint32_t page_number);

uint64_t Hash64(const void* data, size_t n, uint64_t seed);

}  // namespace moldar::engine
