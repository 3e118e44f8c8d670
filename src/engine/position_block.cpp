#include "engine/position_block.h"

#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "engine/byte_io.h"

namespace moldar::engine {

namespace {

constexpr uint32_t kBlockMagic = 0x42504C4Du;  // "MLPB"

// Every call checks its block: the hash is inlined for its one length,
// which makes it a handful of instructions.
uint64_t BlockCheck(const uint8_t* b, uint64_t secret) { return XXH3_64bits_withSeed(b, 16, secret); }

}  // namespace

void WritePositionBlock(void* block, BlockName name, uint64_t secret) {
  auto* b = static_cast<uint8_t*>(block);
  std::memset(b, 0, kPositionBlockSize);
  Store32(b + 0, kBlockMagic);
  Store32(b + 4, name.index);
  Store32(b + 8, name.generation);
  Store64(b + 16, BlockCheck(b, secret));
}

bool ReadPositionBlock(const void* block, uint64_t secret, BlockName* name) {
  if (block == nullptr) return false;
  // Read where it lies: a copy first would make the loads that follow wait
  // for the copy's stores.
  const auto* b = static_cast<const uint8_t*>(block);
  if (Load32(b) != kBlockMagic || Load64(b + 16) != BlockCheck(b, secret)) return false;
  name->index = Load32(b + 4);
  name->generation = Load32(b + 8);
  return true;
}

void ClearPositionBlock(void* block) {
  if (block) std::memset(block, 0, kPositionBlockSize);
}

}  // namespace moldar::engine
