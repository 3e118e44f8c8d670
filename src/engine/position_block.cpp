#include "engine/position_block.h"

#include <cstring>

#include "engine/byte_io.h"
#include "engine/page_format.h"

namespace moldar::engine {

namespace {
constexpr uint32_t kBlockMagic = 0x42504C4Du;  // "MLPB"
}

void WritePositionBlock(void* block, BlockName name, uint64_t secret) {
  auto* b = static_cast<uint8_t*>(block);
  std::memset(b, 0, kPositionBlockSize);
  Store32(b + 0, kBlockMagic);
  Store32(b + 4, name.index);
  Store32(b + 8, name.generation);
  Store64(b + 16, Hash64(b, 16, secret));
}

bool ReadPositionBlock(const void* block, uint64_t secret, BlockName* name) {
  if (block == nullptr) return false;
  uint8_t b[24];
  std::memcpy(b, block, sizeof b);
  if (Load32(b) != kBlockMagic || Load64(b + 16) != Hash64(b, 16, secret)) return false;
  name->index = Load32(b + 4);
  name->generation = Load32(b + 8);
  return true;
}

void ClearPositionBlock(void* block) {
  if (block) std::memset(block, 0, kPositionBlockSize);
}

}  // namespace moldar::engine
