/*
 * Builds the bytes a key is indexed and searched by: MakeKeyValue extracts the value, tests it for
 * null and only then encodes it, while EncodeProbe encodes a caller's value the same way but adds
 * no order number.
 */
#include "engine/key_entry.h"

#include "engine/byte_io.h"

namespace moldar::engine {

void MakeKeyValue(const FileDefinition& def, int k, std::span<const uint8_t> record, uint64_t order, KeyValue* out) {
  const auto segments = def.KeySegments(k);
  ExtractKeyValue(segments, record, &out->value);
  const auto* v = reinterpret_cast<const uint8_t*>(out->value.data());
  out->null = IsNullKey(segments, {v, out->value.size()});
  out->key.clear();
  if (out->null) return;
  EncodeKey(segments, def.Collation(), {v, out->value.size()}, &out->key);
  if (def.keys[k].Duplicates()) {
    uint8_t be[8];
    // Most significant byte first, so that memcmp sorts equal values by ascending order number.
    StoreBE64(be, order);
    out->key.append(reinterpret_cast<const char*>(be), 8);
  }
}

void EncodeProbe(const FileDefinition& def, int k, std::span<const uint8_t> value, std::string* out) {
  out->clear();
  EncodeKey(def.KeySegments(k), def.Collation(), value, out);
}

}  // namespace moldar::engine
