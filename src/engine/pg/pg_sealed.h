// What an encrypted file (owner modes 2 and 3) keeps on the server: every
// record sealed with XChaCha20-Poly1305 under a subkey of the file's data
// key, and in the key columns order labels instead of key values. A label
// is a byte string that sorts among the file's other labels as its value
// sorts among theirs; it is chosen by the client and says nothing of the
// value beyond that place. The values behind the labels are kept sealed in
// the file's label table (docs/engine.md, "Encrypted files on a server").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/owner_key.h"
#include "engine/status.h"

namespace moldar::engine::pg {

class Sealer {
 public:
  Sealer(const DataKey& key, int64_t file_salt);
  // The sealed form of a record (what = 'r') or of a key value behind a
  // label of key k (what = 'v'): a fresh nonce, then the cipher text and
  // its tag, bound to the file, the kind and the key number.
  std::string Seal(std::string_view plain, char what, int k) const;
  // Status 2 when the sealed bytes were changed or belong elsewhere.
  Status Open(std::string_view sealed, char what, int k, std::string* plain) const;

 private:
  void Context(char what, int k, uint8_t out[16]) const;
  Secret<32> key_;
  int64_t salt_;
};

// A label strictly between lo and hi; either may be null (no bound). Labels
// never end in a zero byte, so there is always room between two of them.
std::string LabelBetween(const std::string* lo, const std::string* hi);

// Label i of n values labelled at once, spread evenly over the space.
std::string SpreadLabel(size_t i, size_t n);

}  // namespace moldar::engine::pg
