// Chains of fragments in variable pages: the variable parts (and, in
// compressed files, the whole) of records (docs/engine.md, 1.5).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/file_context.h"

namespace moldar::engine {

class VarStore {
 public:
  explicit VarStore(FileContext* ctx) : ctx_(ctx) {}

  // Stores n bytes (n > 0) as a new chain.
  Status Write(const uint8_t* data, size_t n, uint32_t* page, uint16_t* fragment);
  // Reads the n bytes of the chain starting at (page, fragment).
  Status Read(uint32_t page, uint16_t fragment, size_t n, uint8_t* out);
  // Releases a chain.
  Status Free(uint32_t page, uint16_t fragment);

 private:
  Status CheckPage(const uint8_t* p) const;
  FileContext* ctx_;
};

}  // namespace moldar::engine
