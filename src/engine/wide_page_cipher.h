// The page cipher of encrypted record files: every page body holding
// record data (data, variable and B+tree pages) is enciphered as one wide
// block, keyed by the file's data key and tweaked by the page number, the
// write number and the page type from the clear page header. Pages stay
// their size; the header page, the definition pages and free pages stay in
// the clear.
//
// The construction is LION (a three-round Feistel network of a stream
// cipher and a keyed hash; Anderson and Biham, 1996) over libsodium's
// XChaCha20 and BLAKE2b. It is a tweakable pseudorandom permutation of the
// whole body, so it needs no nonce that must never repeat: the write
// number of a page can come back after a commit that failed before its
// commit point, and that reveals at most that two images of that page at
// that write number were equal (docs/engine-owners.md).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/owner_key.h"
#include "engine/page_cipher.h"

namespace moldar::engine {

class WidePageCipher : public PageCipher {
 public:
  explicit WidePageCipher(const DataKey& data_key);
  ~WidePageCipher() override;

  // While false, pages are written in the clear (and still read either
  // way): a file being decrypted.
  void SetEncryptWrites(bool on) { encrypt_writes_ = on; }
  bool EncryptWrites() const { return encrypt_writes_; }

  // Does a page of this type carry record data?
  static bool Enciphered(uint8_t page_type);

  void Encrypt(uint32_t page_number, const uint8_t* plain, uint8_t* out, size_t page_size) override;
  void Decrypt(uint32_t page_number, uint8_t* page, size_t page_size) override;

 private:
  void Rounds(uint32_t page_number, uint8_t* page, size_t page_size, bool backwards) const;
  void Tweak(uint32_t page_number, const uint8_t* header, uint8_t round, uint8_t out[24]) const;
  // body ^= stream keyed by (left ^ round key)
  void StreamXor(const uint8_t* left, const Secret<32>& round_key, const uint8_t nonce[24], uint8_t* body,
                 size_t n) const;
  // left ^= BLAKE2b keyed by K2 of (tweak, right)
  void HashXor(const uint8_t tweak[24], const uint8_t* right, size_t n, uint8_t* left) const;

  Secret<32> k1_, k2_, k3_;
  bool encrypt_writes_ = true;
};

}  // namespace moldar::engine
