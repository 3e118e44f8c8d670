/*
 * Hands out page numbers and takes them back. Free pages form a linked list through the pages
 * themselves, last freed first out, with its head and count in the file header. Both functions
 * change pages through the pager as part of the caller's transaction.
 */
#include "engine/page_allocator.h"

#include <algorithm>

#include "engine/byte_io.h"
#include "engine/page_format.h"
#include "engine/page_layout.h"

namespace moldar::engine {

using layout::kFreeNext;

// With 4096-byte pages this gives 1048576.
uint32_t MaxPages(uint32_t page_size) { return static_cast<uint32_t>((uint64_t{1} << 32) / page_size); }

Status AllocatePage(FileContext* ctx, uint8_t type, uint32_t* page, uint8_t** data) {
  FileHeader* h = ctx->header;
  uint32_t p = 0;
  if (h->free_head != 0) {
    const uint8_t* old = nullptr;
    p = h->free_head;
    RM_TRY(ctx->pager->Read(p, &old));
    if (PageTypeOf(old) != kPageFree) return RM_STATUS_IO_ERROR;
    uint32_t next = Load32(old + kFreeNext);
    // Tested before the header changes, so a bad link leaves the list as it was.
    if (next >= h->page_count) return RM_STATUS_IO_ERROR;
    h->free_head = next;
    h->free_count = h->free_count > 0 ? h->free_count - 1 : 0;
  } else {
    const uint32_t max_pages = MaxPages(ctx->PageSize());
    if (h->page_count >= max_pages) return RM_STATUS_DISK_FULL;
    p = h->page_count++;
    if (h->page_count > h->allocated_pages) {
      // Grow by an eighth, at least 16 pages, so the file changes length
      // rarely.
      uint32_t grow = std::max<uint32_t>(16, h->allocated_pages / 8);
      // 800 allocated pages grow by 100, but 80 grow by 16; the 64-bit sum cannot wrap before the
      // cap applies.
      h->allocated_pages = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{h->allocated_pages} + grow, max_pages));
    }
  }
  uint8_t* d = ctx->pager->Fresh(p);
  d[kPageTypeOffset] = type;
  *page = p;
  *data = d;
  return kOk;
}

Status FreePage(FileContext* ctx, uint32_t page) {
  FileHeader* h = ctx->header;
  uint8_t* d = ctx->pager->Fresh(page);
  d[kPageTypeOffset] = kPageFree;
  Store32(d + kFreeNext, h->free_head);
  h->free_head = page;
  ++h->free_count;
  return kOk;
}

}  // namespace moldar::engine
