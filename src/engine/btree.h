// One key's B+tree. Entries have one size: the key part (the encoded key
// value, plus the 8-byte order number for keys that allow duplicates) and
// the 4-byte record address. Leaves are chained both ways
// (docs/engine.md, 1.6).
#pragma once

#include <cstdint>

#include "engine/file_context.h"

namespace moldar::engine {

struct TreePos {
  uint32_t leaf = 0;
  uint16_t index = 0;
};

class BTree {
 public:
  BTree(FileContext* ctx, int key);

  uint16_t KeySize() const { return key_size_; }
  uint16_t EntrySize() const { return entry_size_; }
  uint16_t Capacity() const { return capacity_; }

  // The first entry whose first len bytes are >= probe (upper false) or
  // > probe (upper true). *found is false when there is none.
  Status Seek(const uint8_t* probe, size_t len, bool upper, TreePos* pos, bool* found);
  Status First(TreePos* pos, bool* found);
  Status Last(TreePos* pos, bool* found);
  Status Next(TreePos* pos, bool* found);
  Status Prev(TreePos* pos, bool* found);
  // The first entry of the first readable leaf that follows, in the
  // tree's own order (its interior nodes, not the leaves' links), the leaf
  // holding the entry with this key part (key_size bytes): a key walk that
  // met a damaged leaf, or a forged link, goes on from there. Without
  // skip_damaged, a damaged leaf there gives RM_STATUS_IO_ERROR.
  Status NextPastDamage(const uint8_t* key, TreePos* pos, bool* found, bool skip_damaged = true);
  // The entry at pos; valid until the operation ends.
  Status At(const TreePos& pos, const uint8_t** entry);

  // Inserts an entry (entry_size bytes) whose key part is not in the tree;
  // *pos tells where it landed.
  Status Insert(const uint8_t* entry, TreePos* pos);
  // Removes the entry with this key part (key_size bytes). A key part
  // that is missing means the index is damaged: RM_STATUS_IO_ERROR.
  Status Erase(const uint8_t* key);
  // The same, handing back the key parts of the entries that were before
  // and after it (for the distinct-value counts), found on the way.
  struct Neighbours {
    bool has_prev = false;
    bool has_next = false;
    uint8_t prev[320];
    uint8_t next[320];
  };
  Status Erase(const uint8_t* key, Neighbours* around);

 private:
  struct PathStep {
    uint32_t page;
    uint16_t child;  // child index taken: 0 = leftmost, i = child of separator i - 1
  };
  static constexpr int kMaxDepth = 24;

  Status ReadNode(uint32_t page, bool leaf_expected_or_any, const uint8_t** data);
  // The page of the leaf after the one path[0..depth) leads to, in tree
  // order (not read); path moves onto it. *found false: there is none.
  Status LeafAfter(PathStep* path, int depth, uint32_t* leaf, bool* found);
  bool InOrder(const uint8_t* left, uint32_t left_page, const uint8_t* right, uint32_t right_page) const;
  Status Descend(const uint8_t* probe, size_t len, bool interior_upper, bool leaf_upper, PathStep* path, int* depth,
                 uint32_t* leaf, uint16_t* index);
  // How many of a full leaf's n entries plus the new one (going to index)
  // stay on the left when it splits.
  uint16_t SplitPoint(const uint8_t* base, uint16_t n, uint16_t index, const uint8_t* entry, bool last_leaf) const;
  Status InsertIntoParent(PathStep* path, int depth, const uint8_t* separator, uint32_t child, uint8_t level);
  Status RemoveChild(PathStep* path, int depth, uint16_t child);
  Status SetPrev(uint32_t page, uint32_t prev);

  FileContext* ctx_;
  int key_;
  uint16_t key_size_;
  uint16_t entry_size_;
  uint16_t capacity_;
};

}  // namespace moldar::engine
