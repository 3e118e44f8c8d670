// A condition on one field of a record: its value equals a value, its text
// contains a text, or its value lies in a range.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "record/record_layout.h"

namespace moldar::record {

struct FieldCondition {
  enum class Kind { kEquals, kContains, kRange };
  Kind kind = Kind::kEquals;
  LayoutField field;
  std::string value;  // equals, contains, and the range's low end ("" for none)
  std::string to;     // the range's high end ("" for none)
};

// Checks and prepares a condition; false with *error when a value is no
// value of the field's type.
class FieldMatcher {
 public:
  bool Prepare(const FieldCondition& condition, std::string* error);
  // Whether a record (its bytes from the first) meets the condition.
  bool Matches(std::span<const uint8_t> record) const;

 private:
  FieldCondition condition_;
  std::string equal_bytes_;  // kEquals: the field's bytes for the value
  bool numeric_ = false;     // kRange: compared as numbers
  std::optional<double> low_, high_;
};

}  // namespace moldar::record
