// The 128-byte position block the caller keeps: it names one handle of
// this process. Its tag is a keyed hash with a per-process secret, so a
// damaged, stale or forged block is recognised and refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record_manager.h"

namespace moldar::engine {

inline constexpr size_t kPositionBlockSize = RM_POSITION_BLOCK_SIZE;

struct BlockName {
  uint32_t index = 0;
  uint32_t generation = 0;
};

// Writes a block naming (index, generation); the rest of it is zeroed.
void WritePositionBlock(void* block, BlockName name, uint64_t secret);

// Reads the name from a block; false when the block is not one we wrote.
bool ReadPositionBlock(const void* block, uint64_t secret, BlockName* name);

void ClearPositionBlock(void* block);

}  // namespace moldar::engine
