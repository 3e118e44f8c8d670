// The position a handle holds in its file: where it stands on a key path,
// where in physical order, and which record is current.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/btree.h"

namespace moldar::engine {

inline constexpr size_t kMaxKeyPart = 320;

struct KeyCurrency {
  enum State : uint8_t {
    kNone,     // no position on a key path
    kOn,       // on the entry `entry`
    kBetween,  // where the entry `entry` was (it has been deleted)
  };
  State state = kNone;
  int key = -1;
  uint8_t entry[kMaxKeyPart];  // key part of the entry
  TreePos hint;                // where the entry was when hint_counter was current
  uint64_t hint_counter = 0;
};

struct PhysicalCurrency {
  enum State : uint8_t {
    kNone,
    kOn,       // at (page, slot): a record, or where a deleted one was
    kBadPage,  // at a damaged page
  };
  State state = kNone;
  uint32_t page = 0;
  int32_t slot = 0;
};

struct Currency {
  KeyCurrency key;
  PhysicalCurrency physical;
  uint32_t record = 0;  // current record for Update, Delete and Get Position (0: none)
  uint64_t stamp = 0;   // its stamp when it was read

  // A copy of o that carries only the first entry_bytes of the key entry
  // (the key's key part; the rest of the buffer is never read).
  void CopyFrom(const Currency& o, size_t entry_bytes) {
    key.state = o.key.state;
    key.key = o.key.key;
    key.hint = o.key.hint;
    key.hint_counter = o.key.hint_counter;
    std::memcpy(key.entry, o.key.entry, entry_bytes < kMaxKeyPart ? entry_bytes : kMaxKeyPart);
    physical = o.physical;
    record = o.record;
    stamp = o.stamp;
  }

  void Clear() {
    key.state = KeyCurrency::kNone;
    key.key = -1;
    physical.state = PhysicalCurrency::kNone;
    record = 0;
    stamp = 0;
  }
};

}  // namespace moldar::engine
