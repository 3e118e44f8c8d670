// The history store: the texts typed into input lines with a history list,
// kept per history id in one buffer of a fixed number of bytes. Each entry
// costs its text's length plus 2 bytes. Adding a text drops an earlier
// equal entry of the same id, and drops the oldest entries of any id while
// the buffer would overflow. A text that cannot fit even in an empty buffer
// is not stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace moldar::ui {

class HistoryStore {
 public:
  static constexpr size_t kDefaultCapacity = 2048;
  static constexpr size_t kEntryOverhead = 2;

  explicit HistoryStore(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // Empties the store and sets its size in bytes.
  void SetCapacity(size_t bytes);
  size_t Capacity() const { return capacity_; }
  size_t Used() const { return used_; }

  // Empty texts are not stored. Texts are kept as given (up to 255 bytes;
  // longer ones are cut).
  void Add(uint8_t id, std::string_view text);
  // Entries of an id, index 0 the oldest.
  size_t Count(uint8_t id) const;
  std::string Entry(uint8_t id, size_t index) const;
  void Clear();

 private:
  struct Item {
    uint8_t id;
    std::string text;
  };
  size_t capacity_;
  size_t used_ = 0;
  std::deque<Item> items_;  // oldest first
};

// The program-wide store the history lists use.
HistoryStore& GlobalHistory();

}  // namespace moldar::ui
