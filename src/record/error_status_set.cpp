/*
 * Keeps one bit per code in 16 bytes, so union and difference work byte by byte. Adding or
 * removing a code outside 0 to 127 does nothing.
 */
#include "record/error_status_set.h"

namespace moldar::record {

ErrorStatusSet::ErrorStatusSet(std::initializer_list<int> codes) {
  for (int c : codes) Add(c);
}

ErrorStatusSet ErrorStatusSet::Range(int first, int last) {
  ErrorStatusSet set;
  for (int c = first; c <= last; ++c) set.Add(c);
  return set;
}

bool ErrorStatusSet::Contains(int16_t status) const {
  // Only the low byte decides: 340 is 0x154 and counts as 84, found in byte 10, bit 4. The
  // unsigned cast makes -1 come out as 255, which is in no set.
  const unsigned code = static_cast<uint16_t>(status) & 0xFFu;
  return code < 128 && (bits_[code >> 3] & (1u << (code & 7))) != 0;
}

void ErrorStatusSet::Add(int code) {
  if (code >= 0 && code < 128) bits_[code >> 3] |= static_cast<uint8_t>(1u << (code & 7));
}

void ErrorStatusSet::Remove(int code) {
  if (code >= 0 && code < 128) bits_[code >> 3] &= static_cast<uint8_t>(~(1u << (code & 7)));
}

ErrorStatusSet& ErrorStatusSet::operator|=(const ErrorStatusSet& other) {
  for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] |= other.bits_[i];
  return *this;
}

ErrorStatusSet& ErrorStatusSet::operator-=(const ErrorStatusSet& other) {
  for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] &= static_cast<uint8_t>(~other.bits_[i]);
  return *this;
}

bool ErrorStatusSet::Empty() const {
  for (uint8_t b : bits_)
    if (b) return false;
  return true;
}

}  // namespace moldar::record
