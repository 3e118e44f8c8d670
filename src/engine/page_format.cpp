/*
 * Computes and checks the checksum that shows a page is undamaged and sits at its own page number.
 */
#include "engine/page_format.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace moldar::engine {

uint64_t Hash64(const void* data, size_t n, uint64_t seed) { return XXH3_64bits_withSeed(data, n, seed); }

uint64_t ComputePageChecksum(const uint8_t* page, size_t page_size, uint32_t page_number) {
  // Skips the first 8 bytes, where the checksum itself is stored.
  return XXH3_64bits_withSeed(page + 8, page_size - 8, page_number);
}

void SealPage(uint8_t* page, size_t page_size, uint32_t page_number) {
  // The number goes in first because the checksum covers it.
  Store32(page + kPageNumber, page_number);
  Store64(page + kPageChecksum, ComputePageChecksum(page, page_size, page_number));
}

bool PageIntact(const uint8_t* page, size_t page_size, uint32_t page_number) {
  return Load32(page + kPageNumber) == page_number &&
         Load64(page + kPageChecksum) == ComputePageChecksum(page, page_size, page_number);
}

}  // namespace moldar::engine
