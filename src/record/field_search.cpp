/*
 * Tests records against one condition on a field. Prepare does the work that need not be repeated
 * per record: it encodes the wanted value to bytes for equality, or parses the ends of a numeric
 * range. Matches then cuts the field out of a record and compares it with that stored state, so it
 * relies on an earlier Prepare that returned true.
 */
#include "record/field_search.h"

#include <cstdlib>
#include <vector>

#include "record/field_codec.h"
#include "record/file_layout.h"

namespace moldar::record {
namespace {

// Types whose ranges compare by number. The others compare as text, where "10" sorts before "9".
bool NumericType(uint8_t type) {
  switch (type) {
    case RM_TYPE_INTEGER:
    case RM_TYPE_FLOAT:
    case RM_TYPE_DECIMAL:
    case RM_TYPE_MONEY:
    case RM_TYPE_NUMERIC:
    case RM_TYPE_BFLOAT:
    case RM_TYPE_UNSIGNED_BINARY:
    case RM_TYPE_AUTO_INCREMENT:
      return true;
    default:
      return false;
  }
}

// The whole text has to parse: "12x" stops at the x and gives nullopt, as does an empty text.
std::optional<double> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (*end != '\0') return std::nullopt;
  return d;
}

}  // namespace

bool FieldMatcher::Prepare(const FieldCondition& condition, std::string* error) {
  condition_ = condition;
  const LayoutField& f = condition.field;
  if (condition.kind == FieldCondition::Kind::kEquals) {
    std::vector<uint8_t> bytes(f.length);
    std::string rest;
    // An empty value asks for null where the field can be null; elsewhere it is encoded as empty
    // text of the type.
    const bool ok = condition.value.empty() && f.has_null ? EncodeField(f, FieldValue::Null(), bytes, &rest, error)
                                                          : EncodeFieldText(f, condition.value, bytes, &rest, error);
    if (!ok) return false;
    equal_bytes_.assign(bytes.begin(), bytes.end());
    // For a rest field the codec puts the bytes in `rest`, not in the buffer.
    if (f.rest) equal_bytes_ = rest;
  } else if (condition.kind == FieldCondition::Kind::kRange) {
    numeric_ = NumericType(f.type);
    if (numeric_) {
      low_ = Number(condition.value);
      high_ = Number(condition.to);
      // An empty end leaves that side open; only an end that is given but does not parse is
      // refused.
      if ((!condition.value.empty() && !low_) || (!condition.to.empty() && !high_)) {
        *error = "the ends of the range are numbers";
        return false;
      }
    }
  }
  return true;
}

bool FieldMatcher::Matches(std::span<const uint8_t> record) const {
  const LayoutField& f = condition_.field;
  // Positions count from 1, so position 5 starts at offset 4. Position 0 wraps to the largest
  // size_t and fails the next check.
  const size_t begin = static_cast<size_t>(f.position) - 1;
  if (begin > record.size()) return false;
  const size_t size = f.rest ? record.size() - begin : f.length;
  // A record too short to hold the whole field does not match, whatever the condition.
  if (begin + size > record.size()) return false;
  const std::span<const uint8_t> bytes = record.subspan(begin, size);
  switch (condition_.kind) {
    case FieldCondition::Kind::kEquals:
      // Lengths must agree too, which matters for a rest field. The cast is needed where char is
      // signed: byte 80 would otherwise compare as 128 against -128.
      return std::equal(bytes.begin(), bytes.end(), equal_bytes_.begin(), equal_bytes_.end(),
                        [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
    case FieldCondition::Kind::kContains:
      return DecodeField(f, bytes).ToText().find(condition_.value) != std::string::npos;
    case FieldCondition::Kind::kRange: {
      const FieldValue v = DecodeField(f, bytes);
      // Null lies in no range, not even one open at both ends.
      if (v.kind == FieldValue::Kind::kNull) return false;
      const std::string text = v.ToText();
      if (numeric_) {
        const std::optional<double> d = Number(text);
        if (!d) return false;  // bytes that are no number of the type
        return (!low_ || *d >= *low_) && (!high_ || *d <= *high_);
      }
      // Both ends are included, by byte order: "b" to "d" takes "d" but not "da".
      return (condition_.value.empty() || text >= condition_.value) && (condition_.to.empty() || text <= condition_.to);
    }
  }
  return false;
}

}  // namespace moldar::record
