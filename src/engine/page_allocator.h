// Allocation of pages: from the free-page list first, then from the
// preallocated pages, then by extending the file (docs/engine.md, 1.7).
#pragma once

#include <cstdint>

#include "engine/file_context.h"

namespace moldar::engine {

// A zeroed page of the given type, part of the transaction.
Status AllocatePage(FileContext* ctx, uint8_t type, uint32_t* page, uint8_t** data);

// Puts a page on the free-page list.
Status FreePage(FileContext* ctx, uint32_t page);

// Largest page count a file of this page size may reach (32-bit addresses).
uint32_t MaxPages(uint32_t page_size);

}  // namespace moldar::engine
