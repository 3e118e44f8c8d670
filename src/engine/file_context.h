// What the structures of one record file share while it is open: its page
// cache, its header values and its definition.
#pragma once

#include "engine/file_definition.h"
#include "engine/file_header.h"
#include "engine/pager.h"

namespace moldar::engine {

struct FileContext {
  Pager* pager = nullptr;
  FileHeader* header = nullptr;
  const FileDefinition* def = nullptr;
  uint32_t PageSize() const { return pager->PageSize(); }
};

}  // namespace moldar::engine
