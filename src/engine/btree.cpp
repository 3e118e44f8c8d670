#include "engine/btree.h"

#include <cstring>
#include <vector>

#include "engine/byte_io.h"
#include "engine/page_allocator.h"
#include "engine/page_format.h"
#include "engine/page_layout.h"

namespace moldar::engine {

namespace {

constexpr size_t kKeyNo = layout::kTreeKey, kLevel = layout::kTreeLevel, kCount = layout::kTreeCount,
                 kPrev = layout::kTreePrev, kLeftmost = layout::kTreeLeftmost, kNext = layout::kTreeNext,
                 kEntries = layout::kTreeEntries;

inline uint16_t Count(const uint8_t* p) { return Load16(p + kCount); }
inline bool IsLeaf(const uint8_t* p) { return PageTypeOf(p) == kPageLeaf; }

}  // namespace

BTree::BTree(FileContext* ctx, int key)
    : ctx_(ctx),
      key_(key),
      key_size_(ctx->def->keys[key].key_size),
      entry_size_(ctx->def->keys[key].entry_size),
      capacity_(static_cast<uint16_t>((ctx->PageSize() - kEntries) / ctx->def->keys[key].entry_size)) {}

Status BTree::ReadNode(uint32_t page, bool, const uint8_t** data) {
  if (page == 0 || page >= ctx_->header->page_count) return RM_STATUS_IO_ERROR;
  RM_TRY(ctx_->pager->Read(page, data));
  const uint8_t* p = *data;
  const uint8_t type = PageTypeOf(p);
  if ((type != kPageLeaf && type != kPageInterior) || p[kKeyNo] != key_ || Count(p) > capacity_) {
    return RM_STATUS_IO_ERROR;
  }
  return kOk;
}

// memcmp for the short keys of a tree, without a library call: eight
// bytes at a time, compared as big-endian words.
static inline int CompareKeys(const uint8_t* a, const uint8_t* b, size_t len) {
  while (len >= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    a += 8;
    b += 8;
    len -= 8;
  }
  for (; len > 0; --len, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

// In a node, the first index whose entry compares >= probe (> when upper).
// The search halves the range without branching on the comparison and
// fetches both entries the next step may look at while this one compares,
// so that a node not in the processor's cache costs fewer waits on memory.
//
// A probe of at most eight bytes (the Integer keys, short strings) is
// compared as one big-endian word: the byte loop's branches, taken at random
// in a tree filled in no key order, cost more than the search's own steps.
// Each entry holds a page or record number after its key, so eight bytes
// from an entry's start stay inside it once the stride is eight or more.
static uint16_t SearchNode(const uint8_t* base, uint16_t n, size_t stride, const uint8_t* probe, size_t len,
                           bool upper) {
  if (n == 0) return 0;
  if (len >= 1 && len <= 8 && stride >= 8) {
    const unsigned shift = static_cast<unsigned>(64 - 8 * len);
    uint64_t want = 0;
    for (size_t i = 0; i < len; ++i) want = (want << 8) | probe[i];
    const auto word = [&](size_t i) {
      uint64_t x;
      std::memcpy(&x, base + i * stride, 8);
      return __builtin_bswap64(x) >> shift;
    };
    size_t lo = 0;
    size_t count = n;
    while (count > 1) {
      const size_t half = count / 2;
      __builtin_prefetch(base + (lo + half / 2) * stride);
      __builtin_prefetch(base + (lo + half + half / 2) * stride);
      const uint64_t w = word(lo + half);
      lo = (upper ? w <= want : w < want) ? lo + half : lo;
      count -= half;
    }
    const uint64_t w = word(lo);
    return static_cast<uint16_t>(lo + (upper ? w <= want : w < want));
  }
  size_t lo = 0;  // entries before lo compare below the probe
  size_t count = n;
  while (count > 1) {
    const size_t half = count / 2;
    __builtin_prefetch(base + (lo + half / 2) * stride);
    __builtin_prefetch(base + (lo + half + half / 2) * stride);
    const int c = CompareKeys(base + (lo + half) * stride, probe, len);
    lo = (upper ? c <= 0 : c < 0) ? lo + half : lo;
    count -= half;
  }
  const int c = CompareKeys(base + lo * stride, probe, len);
  return static_cast<uint16_t>(lo + (upper ? c <= 0 : c < 0));
}

Status BTree::Descend(const uint8_t* probe, size_t len, bool interior_upper, bool leaf_upper, PathStep* path,
                      int* depth, uint32_t* leaf, uint16_t* index) {
  uint32_t page = ctx_->header->roots[key_];
  *depth = 0;
  for (int guard = 0; guard < kMaxDepth; ++guard) {
    const uint8_t* p = nullptr;
    RM_TRY(ReadNode(page, true, &p));
    const uint16_t n = Count(p);
    if (IsLeaf(p)) {
      *leaf = page;
      *index = SearchNode(p + kEntries, n, entry_size_, probe, len, leaf_upper);
      return kOk;
    }
    uint16_t i = SearchNode(p + kEntries, n, entry_size_, probe, len, interior_upper);
    if (path) path[*depth] = {page, i};
    ++*depth;
    page = i == 0 ? Load32(p + kLeftmost) : Load32(p + kEntries + static_cast<size_t>(i - 1) * entry_size_ + key_size_);
  }
  return RM_STATUS_IO_ERROR;  // deeper than any tree we build: damaged
}

// Leaves linked left to right: every entry of the right one follows every
// entry of the left one, and each names the other. A forged link (to
// itself, back to an earlier leaf, to another tree) fails this, so a walk
// along the links always ends.
bool BTree::InOrder(const uint8_t* left, uint32_t left_page, const uint8_t* right, uint32_t right_page) const {
  if (Load32(right + kPrev) != left_page || Load32(left + kNext) != right_page) return false;
  const uint8_t* last = left + kEntries + static_cast<size_t>(Count(left) - 1) * entry_size_;
  const uint8_t* first = right + kEntries;
  // The key and, for duplicates, the order number: distinct in every entry.
  return std::memcmp(last, first, entry_size_ - 4) < 0;
}

Status BTree::LeafAfter(PathStep* path, int depth, uint32_t* leaf, bool* found) {
  *found = false;
  for (int d = depth - 1; d >= 0; --d) {
    const uint8_t* p = nullptr;
    RM_TRY(ReadNode(path[d].page, true, &p));
    if (IsLeaf(p) || path[d].child >= Count(p)) continue;  // the last child here: one level up
    ++path[d].child;
    uint32_t page = Load32(p + kEntries + static_cast<size_t>(path[d].child - 1) * entry_size_ + key_size_);
    // Down the leftmost children to the leaf level.
    for (int below = d + 1; below < depth; ++below) {
      RM_TRY(ReadNode(page, true, &p));
      if (IsLeaf(p)) return RM_STATUS_IO_ERROR;  // a leaf where the tree has interior nodes
      path[below] = {page, 0};
      page = Load32(p + kLeftmost);
    }
    *leaf = page;
    *found = true;
    return kOk;
  }
  return kOk;
}

Status BTree::NextPastDamage(const uint8_t* key, TreePos* pos, bool* found, bool skip_damaged) {
  *found = false;
  if (ctx_->header->roots[key_] == 0) return kOk;
  PathStep path[kMaxDepth];
  int depth = 0;
  TreePos at;
  RM_TRY(Descend(key, key_size_, true, true, path, &depth, &at.leaf, &at.index));
  // Every leaf is met once at most: the walk ends.
  for (uint32_t tries = 0; tries < ctx_->header->page_count; ++tries) {
    uint32_t leaf = 0;
    bool more = false;
    RM_TRY(LeafAfter(path, depth, &leaf, &more));
    if (!more) return kOk;
    const uint8_t* p = nullptr;
    const bool readable = ReadNode(leaf, true, &p) == kOk && IsLeaf(p) && Count(p) > 0 &&
                          std::memcmp(p + kEntries, key, key_size_) > 0;  // out of order: not to be trusted
    if (!readable && !skip_damaged) return RM_STATUS_IO_ERROR;
    if (!readable) continue;
    pos->leaf = leaf;
    pos->index = 0;
    *found = true;
    return kOk;
  }
  return RM_STATUS_IO_ERROR;
}

Status BTree::At(const TreePos& pos, const uint8_t** entry) {
  const uint8_t* p = nullptr;
  RM_TRY(ReadNode(pos.leaf, true, &p));
  if (!IsLeaf(p) || pos.index >= Count(p)) return RM_STATUS_IO_ERROR;
  *entry = p + kEntries + static_cast<size_t>(pos.index) * entry_size_;
  return kOk;
}

Status BTree::Next(TreePos* pos, bool* found) {
  const uint8_t* p = nullptr;
  RM_TRY(ReadNode(pos->leaf, true, &p));
  if (!IsLeaf(p)) return RM_STATUS_IO_ERROR;
  if (pos->index + 1 < Count(p)) {
    ++pos->index;
    *found = true;
    return kOk;
  }
  uint32_t next = Load32(p + kNext);
  if (next == 0) {
    *found = false;
    return kOk;
  }
  const uint8_t* q = nullptr;
  RM_TRY(ReadNode(next, true, &q));
  if (!IsLeaf(q) || Count(q) == 0 || !InOrder(p, pos->leaf, q, next)) return RM_STATUS_IO_ERROR;
  pos->leaf = next;
  pos->index = 0;
  *found = true;
  return kOk;
}

Status BTree::Prev(TreePos* pos, bool* found) {
  const uint8_t* p = nullptr;
  RM_TRY(ReadNode(pos->leaf, true, &p));
  if (!IsLeaf(p)) return RM_STATUS_IO_ERROR;
  if (pos->index > 0 && pos->index <= Count(p)) {
    --pos->index;
    *found = true;
    return kOk;
  }
  uint32_t prev = Load32(p + kPrev);
  if (prev == 0) {
    *found = false;
    return kOk;
  }
  const uint8_t* q = nullptr;
  RM_TRY(ReadNode(prev, true, &q));
  if (!IsLeaf(q) || Count(q) == 0 || !InOrder(q, prev, p, pos->leaf)) return RM_STATUS_IO_ERROR;
  pos->leaf = prev;
  pos->index = static_cast<uint16_t>(Count(q) - 1);
  *found = true;
  return kOk;
}

Status BTree::Seek(const uint8_t* probe, size_t len, bool upper, TreePos* pos, bool* found) {
  *found = false;
  if (ctx_->header->roots[key_] == 0) return kOk;
  int depth = 0;
  Status s = Descend(probe, len, upper, upper, nullptr, &depth, &pos->leaf, &pos->index);
  if (s == RM_STATUS_IO_ERROR && !upper && len == key_size_) {
    // A whole key part equal to a separator lies in the child to its
    // right; the way by the left one (and its link) may be damaged.
    s = Descend(probe, len, true, false, nullptr, &depth, &pos->leaf, &pos->index);
  }
  RM_TRY(s);
  const uint8_t* p = nullptr;
  RM_TRY(ReadNode(pos->leaf, true, &p));
  if (pos->index < Count(p)) {
    *found = true;
    return kOk;
  }
  // Past this leaf's end: the answer is the next leaf's first entry.
  uint32_t next = Load32(p + kNext);
  if (next == 0) return kOk;
  const uint8_t* q = nullptr;
  s = ReadNode(next, true, &q);
  if (s != kOk || !IsLeaf(q) || Count(q) == 0 || (Count(p) > 0 && !InOrder(p, pos->leaf, q, next))) {
    // A link not to be trusted: the leaf that follows in the tree's order.
    if (Count(p) == 0) return RM_STATUS_IO_ERROR;
    std::vector<uint8_t> last(p + kEntries + static_cast<size_t>(Count(p) - 1) * entry_size_,
                              p + kEntries + static_cast<size_t>(Count(p)) * entry_size_);
    return NextPastDamage(last.data(), pos, found, false);
  }
  pos->leaf = next;
  pos->index = 0;
  *found = true;
  return kOk;
}

Status BTree::First(TreePos* pos, bool* found) {
  *found = false;
  uint32_t page = ctx_->header->roots[key_];
  if (page == 0) return kOk;
  for (int guard = 0; guard < kMaxDepth; ++guard) {
    const uint8_t* p = nullptr;
    RM_TRY(ReadNode(page, true, &p));
    if (IsLeaf(p)) {
      if (Count(p) == 0) return RM_STATUS_IO_ERROR;
      *pos = {page, 0};
      *found = true;
      return kOk;
    }
    page = Load32(p + kLeftmost);
  }
  return RM_STATUS_IO_ERROR;
}

Status BTree::Last(TreePos* pos, bool* found) {
  *found = false;
  uint32_t page = ctx_->header->roots[key_];
  if (page == 0) return kOk;
  for (int guard = 0; guard < kMaxDepth; ++guard) {
    const uint8_t* p = nullptr;
    RM_TRY(ReadNode(page, true, &p));
    const uint16_t n = Count(p);
    if (IsLeaf(p)) {
      if (n == 0) return RM_STATUS_IO_ERROR;
      *pos = {page, static_cast<uint16_t>(n - 1)};
      *found = true;
      return kOk;
    }
    page = n == 0 ? Load32(p + kLeftmost) : Load32(p + kEntries + static_cast<size_t>(n - 1) * entry_size_ + key_size_);
  }
  return RM_STATUS_IO_ERROR;
}

Status BTree::SetPrev(uint32_t page, uint32_t prev) {
  if (page == 0) return kOk;
  uint8_t* p = nullptr;
  RM_TRY(ctx_->pager->Write(page, &p));
  if (!IsLeaf(p)) return RM_STATUS_IO_ERROR;
  Store32(p + kPrev, prev);
  return kOk;
}

Status BTree::Insert(const uint8_t* entry, TreePos* pos) {
  FileHeader* h = ctx_->header;
  if (h->roots[key_] == 0) {
    uint32_t page = 0;
    uint8_t* p = nullptr;
    RM_TRY(AllocatePage(ctx_, kPageLeaf, &page, &p));
    p[kKeyNo] = static_cast<uint8_t>(key_);
    Store16(p + kCount, 1);
    std::memcpy(p + kEntries, entry, entry_size_);
    h->roots[key_] = page;
    *pos = {page, 0};
    return kOk;
  }
  PathStep path[kMaxDepth];
  int depth = 0;
  uint32_t leaf = 0;
  uint16_t index = 0;
  RM_TRY(Descend(entry, key_size_, true, false, path, &depth, &leaf, &index));
  uint8_t* p = nullptr;
  RM_TRY(ctx_->pager->Write(leaf, &p));
  const uint16_t n = Count(p);
  uint8_t* base = p + kEntries;
  if (index < n && std::memcmp(base + static_cast<size_t>(index) * entry_size_, entry, key_size_) == 0) {
    return RM_STATUS_DUPLICATE_KEY;
  }
  if (n < capacity_) {
    std::memmove(base + static_cast<size_t>(index + 1) * entry_size_, base + static_cast<size_t>(index) * entry_size_,
                 static_cast<size_t>(n - index) * entry_size_);
    std::memcpy(base + static_cast<size_t>(index) * entry_size_, entry, entry_size_);
    Store16(p + kCount, static_cast<uint16_t>(n + 1));
    *pos = {leaf, index};
    return kOk;
  }
  // Split.
  const uint16_t left_count = SplitPoint(base, n, index, entry, Load32(p + kNext) == 0);
  uint32_t right = 0;
  uint8_t* r = nullptr;
  RM_TRY(AllocatePage(ctx_, kPageLeaf, &right, &r));
  RM_TRY(ctx_->pager->Write(leaf, &p));  // still this operation's: same frame
  base = p + kEntries;
  r[kKeyNo] = static_cast<uint8_t>(key_);
  const uint32_t old_next = Load32(p + kNext);
  const uint16_t total = static_cast<uint16_t>(n + 1);
  std::vector<uint8_t> all(static_cast<size_t>(total) * entry_size_);
  std::memcpy(all.data(), base, static_cast<size_t>(index) * entry_size_);
  std::memcpy(all.data() + static_cast<size_t>(index) * entry_size_, entry, entry_size_);
  std::memcpy(all.data() + static_cast<size_t>(index + 1) * entry_size_,
              base + static_cast<size_t>(index) * entry_size_, static_cast<size_t>(n - index) * entry_size_);
  std::memcpy(base, all.data(), static_cast<size_t>(left_count) * entry_size_);
  std::memset(base + static_cast<size_t>(left_count) * entry_size_, 0,
              static_cast<size_t>(capacity_ - left_count) * entry_size_);
  std::memcpy(r + kEntries, all.data() + static_cast<size_t>(left_count) * entry_size_,
              static_cast<size_t>(total - left_count) * entry_size_);
  Store16(p + kCount, left_count);
  Store16(r + kCount, static_cast<uint16_t>(total - left_count));
  Store32(r + kPrev, leaf);
  Store32(r + kNext, old_next);
  Store32(p + kNext, right);
  RM_TRY(SetPrev(old_next, right));
  *pos = index < left_count ? TreePos{leaf, index} : TreePos{right, static_cast<uint16_t>(index - left_count)};
  return InsertIntoParent(path, depth - 1, r + kEntries, right, 1);
}

uint16_t BTree::SplitPoint(const uint8_t* base, uint16_t n, uint16_t index, const uint8_t* entry,
                           bool last_leaf) const {
  // Appending at the very end of the tree leaves the old leaf full.
  if (index == n && last_leaf) return n;
  const uint16_t half = static_cast<uint16_t>((n + 1) / 2);
  // Duplicates arrive in order-number order, so a value's entries always
  // grow at the end of its run. When the new entry ends a long run on this
  // leaf, the leaf keeps the run (and the new entry) and the other values'
  // entries after it move on: the run's later entries then fill pages from
  // their start instead of leaving half-empty pages behind.
  const size_t value = ctx_->def->keys[key_].Duplicates() ? key_size_ - 8u : 0;
  if (value == 0 || index == 0) return half;
  auto at = [&](size_t i) { return base + i * entry_size_; };
  if (std::memcmp(at(index - 1), entry, value) != 0 || (index < n && std::memcmp(at(index), entry, value) == 0)) {
    return half;
  }
  uint16_t run_start = index - 1;
  while (run_start > 0 && std::memcmp(at(run_start - 1), entry, value) == 0) --run_start;
  if (index - run_start < n / 4) return half;
  return index == n ? n : static_cast<uint16_t>(index + 1);
}

Status BTree::InsertIntoParent(PathStep* path, int depth, const uint8_t* separator, uint32_t child, uint8_t level) {
  FileHeader* h = ctx_->header;
  if (depth < 0) {
    // The root split: a new root above it.
    uint32_t root = 0;
    uint8_t* p = nullptr;
    const uint32_t old_root = h->roots[key_];
    RM_TRY(AllocatePage(ctx_, kPageInterior, &root, &p));
    p[kKeyNo] = static_cast<uint8_t>(key_);
    p[kLevel] = level;
    Store16(p + kCount, 1);
    Store32(p + kLeftmost, old_root);
    std::memcpy(p + kEntries, separator, key_size_);
    Store32(p + kEntries + key_size_, child);
    h->roots[key_] = root;
    return kOk;
  }
  // The separator must outlive the page it points into while pages move.
  uint8_t sep[kMaxPageSize];
  std::memcpy(sep, separator, key_size_);
  Store32(sep + key_size_, child);
  uint8_t* p = nullptr;
  RM_TRY(ctx_->pager->Write(path[depth].page, &p));
  const uint16_t n = Count(p);
  const uint16_t at = path[depth].child;  // new separator goes right after the child taken
  uint8_t* base = p + kEntries;
  if (n < capacity_) {
    std::memmove(base + static_cast<size_t>(at + 1) * entry_size_, base + static_cast<size_t>(at) * entry_size_,
                 static_cast<size_t>(n - at) * entry_size_);
    std::memcpy(base + static_cast<size_t>(at) * entry_size_, sep, entry_size_);
    Store16(p + kCount, static_cast<uint16_t>(n + 1));
    return kOk;
  }
  // Split the interior node: the middle separator moves up.
  const uint16_t total = static_cast<uint16_t>(n + 1);
  std::vector<uint8_t> all(static_cast<size_t>(total) * entry_size_);
  std::memcpy(all.data(), base, static_cast<size_t>(at) * entry_size_);
  std::memcpy(all.data() + static_cast<size_t>(at) * entry_size_, sep, entry_size_);
  std::memcpy(all.data() + static_cast<size_t>(at + 1) * entry_size_, base + static_cast<size_t>(at) * entry_size_,
              static_cast<size_t>(n - at) * entry_size_);
  const uint16_t mid = static_cast<uint16_t>(total / 2);
  uint32_t right = 0;
  uint8_t* r = nullptr;
  const uint8_t node_level = p[kLevel];
  RM_TRY(AllocatePage(ctx_, kPageInterior, &right, &r));
  RM_TRY(ctx_->pager->Write(path[depth].page, &p));
  base = p + kEntries;
  r[kKeyNo] = static_cast<uint8_t>(key_);
  r[kLevel] = node_level;
  std::memcpy(base, all.data(), static_cast<size_t>(mid) * entry_size_);
  std::memset(base + static_cast<size_t>(mid) * entry_size_, 0, static_cast<size_t>(capacity_ - mid) * entry_size_);
  Store16(p + kCount, mid);
  const uint8_t* up = all.data() + static_cast<size_t>(mid) * entry_size_;
  Store32(r + kLeftmost, Load32(up + key_size_));
  const uint16_t right_count = static_cast<uint16_t>(total - mid - 1);
  std::memcpy(r + kEntries, up + entry_size_, static_cast<size_t>(right_count) * entry_size_);
  Store16(r + kCount, right_count);
  return InsertIntoParent(path, depth - 1, up, right, static_cast<uint8_t>(node_level + 1));
}

Status BTree::Erase(const uint8_t* key) { return Erase(key, nullptr); }

Status BTree::Erase(const uint8_t* key, Neighbours* around) {
  FileHeader* h = ctx_->header;
  if (h->roots[key_] == 0) return RM_STATUS_IO_ERROR;
  PathStep path[kMaxDepth];
  int depth = 0;
  uint32_t leaf = 0;
  uint16_t index = 0;
  RM_TRY(Descend(key, key_size_, true, false, path, &depth, &leaf, &index));
  uint8_t* p = nullptr;
  RM_TRY(ctx_->pager->Write(leaf, &p));
  uint16_t n = Count(p);
  uint8_t* base = p + kEntries;
  if (index >= n || std::memcmp(base + static_cast<size_t>(index) * entry_size_, key, key_size_) != 0) {
    return RM_STATUS_IO_ERROR;
  }
  if (around) {
    around->has_prev = around->has_next = false;
    if (index > 0) {
      std::memcpy(around->prev, base + static_cast<size_t>(index - 1) * entry_size_, key_size_);
      around->has_prev = true;
    } else if (Load32(p + kPrev) != 0) {
      const uint8_t* q = nullptr;
      RM_TRY(ReadNode(Load32(p + kPrev), true, &q));
      if (!IsLeaf(q) || Count(q) == 0) return RM_STATUS_IO_ERROR;
      std::memcpy(around->prev, q + kEntries + static_cast<size_t>(Count(q) - 1) * entry_size_, key_size_);
      around->has_prev = true;
    }
    if (index + 1 < n) {
      std::memcpy(around->next, base + static_cast<size_t>(index + 1) * entry_size_, key_size_);
      around->has_next = true;
    } else if (Load32(p + kNext) != 0) {
      const uint8_t* q = nullptr;
      RM_TRY(ReadNode(Load32(p + kNext), true, &q));
      if (!IsLeaf(q) || Count(q) == 0) return RM_STATUS_IO_ERROR;
      std::memcpy(around->next, q + kEntries, key_size_);
      around->has_next = true;
    }
  }
  std::memmove(base + static_cast<size_t>(index) * entry_size_, base + static_cast<size_t>(index + 1) * entry_size_,
               static_cast<size_t>(n - index - 1) * entry_size_);
  --n;
  std::memset(base + static_cast<size_t>(n) * entry_size_, 0, entry_size_);
  Store16(p + kCount, n);
  const uint32_t prev = Load32(p + kPrev);
  const uint32_t next = Load32(p + kNext);
  if (n == 0) {
    if (depth == 0) {
      h->roots[key_] = 0;
      return FreePage(ctx_, leaf);
    }
    if (prev != 0) {
      uint8_t* q = nullptr;
      RM_TRY(ctx_->pager->Write(prev, &q));
      Store32(q + kNext, next);
    }
    RM_TRY(SetPrev(next, prev));
    RM_TRY(FreePage(ctx_, leaf));
    return RemoveChild(path, depth - 1, path[depth - 1].child);
  }
  if (depth == 0 || n >= capacity_ / 4) return kOk;
  // Underfull: merge with a sibling under the same parent when both fit.
  const uint8_t* parent = nullptr;
  RM_TRY(ReadNode(path[depth - 1].page, false, &parent));
  const uint16_t pc = Count(parent);
  const uint16_t c = path[depth - 1].child;
  auto child_at = [&](uint16_t i) {
    return i == 0 ? Load32(parent + kLeftmost)
                  : Load32(parent + kEntries + static_cast<size_t>(i - 1) * entry_size_ + key_size_);
  };
  uint32_t left_page = 0, right_page = 0;
  uint16_t right_child = 0;
  if (c < pc && child_at(static_cast<uint16_t>(c + 1)) == next) {
    left_page = leaf;
    right_page = next;
    right_child = static_cast<uint16_t>(c + 1);
  } else if (c > 0 && child_at(static_cast<uint16_t>(c - 1)) == prev) {
    left_page = prev;
    right_page = leaf;
    right_child = c;
  } else {
    return kOk;
  }
  uint8_t* l = nullptr;
  uint8_t* r = nullptr;
  RM_TRY(ctx_->pager->Write(left_page, &l));
  RM_TRY(ctx_->pager->Write(right_page, &r));
  if (!IsLeaf(l) || !IsLeaf(r)) return RM_STATUS_IO_ERROR;
  const uint16_t ln = Count(l), rn = Count(r);
  if (ln + rn > capacity_) return kOk;
  std::memcpy(l + kEntries + static_cast<size_t>(ln) * entry_size_, r + kEntries,
              static_cast<size_t>(rn) * entry_size_);
  Store16(l + kCount, static_cast<uint16_t>(ln + rn));
  const uint32_t after = Load32(r + kNext);
  Store32(l + kNext, after);
  RM_TRY(SetPrev(after, left_page));
  RM_TRY(FreePage(ctx_, right_page));
  return RemoveChild(path, depth - 1, right_child);
}

Status BTree::RemoveChild(PathStep* path, int depth, uint16_t child) {
  FileHeader* h = ctx_->header;
  const uint32_t page = path[depth].page;
  uint8_t* p = nullptr;
  RM_TRY(ctx_->pager->Write(page, &p));
  uint16_t n = Count(p);
  uint8_t* base = p + kEntries;
  if (child > n) return RM_STATUS_IO_ERROR;
  if (n == 0) {
    // The node's only child went: the node goes too.
    RM_TRY(FreePage(ctx_, page));
    if (depth == 0) {
      h->roots[key_] = 0;
      return kOk;
    }
    return RemoveChild(path, depth - 1, path[depth - 1].child);
  }
  if (child == 0) {
    Store32(p + kLeftmost, Load32(base + key_size_));
    std::memmove(base, base + entry_size_, static_cast<size_t>(n - 1) * entry_size_);
  } else {
    std::memmove(base + static_cast<size_t>(child - 1) * entry_size_, base + static_cast<size_t>(child) * entry_size_,
                 static_cast<size_t>(n - child) * entry_size_);
  }
  --n;
  std::memset(base + static_cast<size_t>(n) * entry_size_, 0, entry_size_);
  Store16(p + kCount, n);
  if (depth == 0) {
    if (n == 0) {
      h->roots[key_] = Load32(p + kLeftmost);
      return FreePage(ctx_, page);
    }
    return kOk;
  }
  if (n >= capacity_ / 4) return kOk;
  // Underfull interior node: merge with a sibling under the same parent,
  // pulling down the separator between them.
  const uint8_t* gp = nullptr;
  RM_TRY(ReadNode(path[depth - 1].page, false, &gp));
  const uint16_t gn = Count(gp);
  const uint16_t g = path[depth - 1].child;
  auto child_at = [&](uint16_t i) {
    return i == 0 ? Load32(gp + kLeftmost)
                  : Load32(gp + kEntries + static_cast<size_t>(i - 1) * entry_size_ + key_size_);
  };
  uint16_t left_child, right_child;
  if (g < gn) {
    left_child = g;
    right_child = static_cast<uint16_t>(g + 1);
  } else if (g > 0) {
    left_child = static_cast<uint16_t>(g - 1);
    right_child = g;
  } else {
    return kOk;
  }
  const uint32_t left_page = child_at(left_child);
  const uint32_t right_page = child_at(right_child);
  uint8_t between[kMaxPageSize];
  std::memcpy(between, gp + kEntries + static_cast<size_t>(right_child - 1) * entry_size_, key_size_);
  uint8_t* l = nullptr;
  uint8_t* r = nullptr;
  RM_TRY(ctx_->pager->Write(left_page, &l));
  RM_TRY(ctx_->pager->Write(right_page, &r));
  if (PageTypeOf(l) != kPageInterior || PageTypeOf(r) != kPageInterior) return RM_STATUS_IO_ERROR;
  const uint16_t ln = Count(l), rn = Count(r);
  if (ln + 1 + rn > capacity_) return kOk;
  uint8_t* dst = l + kEntries + static_cast<size_t>(ln) * entry_size_;
  std::memcpy(dst, between, key_size_);
  Store32(dst + key_size_, Load32(r + kLeftmost));
  std::memcpy(dst + entry_size_, r + kEntries, static_cast<size_t>(rn) * entry_size_);
  Store16(l + kCount, static_cast<uint16_t>(ln + 1 + rn));
  RM_TRY(FreePage(ctx_, right_page));
  return RemoveChild(path, depth - 1, right_child);
}

}  // namespace moldar::engine
