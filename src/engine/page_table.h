// Map from page number to cache frame, for the page cache.
//
// Page numbers of a file are dense (0 to its page count), so the map is a
// two-level table: a directory of blocks of 1024 frame numbers, each block
// made when a page in its range is first cached. A lookup reads one
// directory slot and one block slot, both in memory that stays small (4
// bytes a page), instead of probing a hash table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace moldar::engine {

class PageTable {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  uint32_t Find(uint32_t page) const {
    const size_t hi = page >> kBlockBits;
    if (hi >= blocks_.size() || !blocks_[hi]) return kNone;
    return blocks_[hi][page & kBlockMask];
  }

  void Insert(uint32_t page, uint32_t frame) {
    const size_t hi = page >> kBlockBits;
    if (hi >= blocks_.size()) blocks_.resize(hi + 1);
    if (!blocks_[hi]) {
      blocks_[hi] = std::make_unique<uint32_t[]>(kBlockSize);
      for (size_t i = 0; i < kBlockSize; ++i) blocks_[hi][i] = kNone;
    }
    blocks_[hi][page & kBlockMask] = frame;
  }

  void Erase(uint32_t page) {
    const size_t hi = page >> kBlockBits;
    if (hi < blocks_.size() && blocks_[hi]) blocks_[hi][page & kBlockMask] = kNone;
  }

  void Clear() { blocks_.clear(); }

 private:
  static constexpr int kBlockBits = 10;
  static constexpr size_t kBlockSize = size_t{1} << kBlockBits;
  static constexpr uint32_t kBlockMask = kBlockSize - 1;

  std::vector<std::unique_ptr<uint32_t[]>> blocks_;
};

}  // namespace moldar::engine
