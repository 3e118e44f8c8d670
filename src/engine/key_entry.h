// A record's entry in one key's B+tree: the key value taken from the
// record, whether it is null, and the key part of its entry.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/file_definition.h"

namespace moldar::engine {

struct KeyValue {
  std::string value;  // the key's bytes as the key buffer carries them
  bool null = false;  // left out of the index
  std::string key;    // key part of the entry (valid when not null)
};

// Takes key k's value from a record and encodes it; order is the record's
// order number for the key (keys allowing duplicates only).
void MakeKeyValue(const FileDefinition& def, int k, std::span<const uint8_t> record, uint64_t order, KeyValue* out);

// The encoding of a key value as a key buffer carries it (for searches):
// the first encoded_length bytes of a key part.
void EncodeProbe(const FileDefinition& def, int k, std::span<const uint8_t> value, std::string* out);

}  // namespace moldar::engine
