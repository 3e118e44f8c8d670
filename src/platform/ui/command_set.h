// A set of commands 0..255, the ones that can be disabled. Membership of a
// command 256 or higher is always true: those commands cannot be disabled.
#pragma once

#include <bitset>
#include <cstdint>

namespace moldar::ui {

class CommandSet {
 public:
  static constexpr int kDisablable = 256;

  CommandSet() = default;  // empty
  static CommandSet All() {
    CommandSet s;
    s.bits_.set();
    return s;
  }

  // True for a command in the set; always true from 256 up.
  bool Has(uint16_t command) const { return command >= kDisablable || bits_.test(command); }
  void Add(uint16_t command) {
    if (command < kDisablable) bits_.set(command);
  }
  void Remove(uint16_t command) {
    if (command < kDisablable) bits_.reset(command);
  }
  // Inclusive range; the part at or above 256 is ignored.
  void AddRange(uint16_t first, uint16_t last);
  void RemoveRange(uint16_t first, uint16_t last);
  void Add(const CommandSet& other) { bits_ |= other.bits_; }
  void Remove(const CommandSet& other) { bits_ &= ~other.bits_; }
  bool Empty() const { return bits_.none(); }
  void Clear() { bits_.reset(); }

  CommandSet& operator+=(uint16_t command) {
    Add(command);
    return *this;
  }
  CommandSet& operator-=(uint16_t command) {
    Remove(command);
    return *this;
  }
  CommandSet& operator+=(const CommandSet& s) {
    Add(s);
    return *this;
  }
  CommandSet& operator-=(const CommandSet& s) {
    Remove(s);
    return *this;
  }
  friend CommandSet operator&(CommandSet a, const CommandSet& b) {
    a.bits_ &= b.bits_;
    return a;
  }
  friend CommandSet operator|(CommandSet a, const CommandSet& b) {
    a.bits_ |= b.bits_;
    return a;
  }
  friend bool operator==(const CommandSet&, const CommandSet&) = default;

 private:
  std::bitset<kDisablable> bits_;
};

inline void CommandSet::AddRange(uint16_t first, uint16_t last) {
  for (unsigned c = first; c <= last && c < kDisablable; ++c) bits_.set(c);
}
inline void CommandSet::RemoveRange(uint16_t first, uint16_t last) {
  for (unsigned c = first; c <= last && c < kDisablable; ++c) bits_.reset(c);
}

}  // namespace moldar::ui
