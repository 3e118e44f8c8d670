// Open-addressing map from page number to cache frame, for the page cache.
#pragma once

#include <cstdint>
#include <vector>

namespace moldar::engine {

class PageTable {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  PageTable() { Rehash(64); }

  uint32_t Find(uint32_t page) const {
    size_t i = Slot(page);
    for (;;) {
      const Entry& e = entries_[i];
      if (e.frame == kNone) return kNone;
      if (e.page == page) return e.frame;
      i = (i + 1) & mask_;
    }
  }

  void Insert(uint32_t page, uint32_t frame) {
    if ((count_ + 1) * 2 > entries_.size()) Rehash(entries_.size() * 2);
    size_t i = Slot(page);
    while (entries_[i].frame != kNone) {
      if (entries_[i].page == page) {
        entries_[i].frame = frame;
        return;
      }
      i = (i + 1) & mask_;
    }
    entries_[i] = {page, frame};
    ++count_;
  }

  void Erase(uint32_t page) {
    size_t i = Slot(page);
    for (;;) {
      if (entries_[i].frame == kNone) return;
      if (entries_[i].page == page) break;
      i = (i + 1) & mask_;
    }
    // Backward-shift deletion keeps probe chains whole.
    size_t hole = i;
    size_t j = i;
    for (;;) {
      j = (j + 1) & mask_;
      if (entries_[j].frame == kNone) break;
      size_t home = Slot(entries_[j].page);
      bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
      if (movable) {
        entries_[hole] = entries_[j];
        hole = j;
      }
    }
    entries_[hole] = {0, kNone};
    --count_;
  }

  void Clear() {
    for (Entry& e : entries_) e = {0, kNone};
    count_ = 0;
  }

 private:
  struct Entry {
    uint32_t page;
    uint32_t frame;
  };

  size_t Slot(uint32_t page) const {
    return static_cast<size_t>((page * 0x9E3779B1u) >> shift_) & mask_;
  }

  void Rehash(size_t size) {
    std::vector<Entry> old;
    old.swap(entries_);
    entries_.assign(size, Entry{0, kNone});
    mask_ = size - 1;
    shift_ = 0;
    size_t bits = 0;
    while ((size_t{1} << bits) < size) ++bits;
    shift_ = 32 - static_cast<int>(bits);
    count_ = 0;
    for (const Entry& e : old) {
      if (e.frame != kNone) Insert(e.page, e.frame);
    }
  }

  std::vector<Entry> entries_;
  size_t mask_ = 0;
  int shift_ = 0;
  size_t count_ = 0;
};

}  // namespace moldar::engine
