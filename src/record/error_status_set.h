// The set of statuses 0 to 127 that count as errors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace moldar::record {

class ErrorStatusSet {
 public:
  ErrorStatusSet() = default;
  ErrorStatusSet(std::initializer_list<int> codes);

  // Every code from `first` to `last` inclusive (codes outside 0..127 are
  // left out).
  static ErrorStatusSet Range(int first, int last);

  // A status counts when its low byte is a code in the set; statuses whose
  // low byte is 128 or more never do.
  bool Contains(int16_t status) const;

  void Add(int code);
  void Remove(int code);
  ErrorStatusSet& operator|=(const ErrorStatusSet& other);  // union
  ErrorStatusSet& operator-=(const ErrorStatusSet& other);  // difference
  bool operator==(const ErrorStatusSet&) const = default;
  bool Empty() const;

 private:
  std::array<uint8_t, 16> bits_{};
};

}  // namespace moldar::record
