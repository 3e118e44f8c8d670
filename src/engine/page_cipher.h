// Encryption of page bodies for files whose owner asked for it. The pager
// encrypts a page after sealing its plain image and decrypts it after
// reading; the page header (the first 24 bytes) stays in the clear.
#pragma once

#include <cstddef>
#include <cstdint>

namespace moldar::engine {

class PageCipher {
 public:
  virtual ~PageCipher() = default;
  // out = encrypted copy of the plain page (same size); sets the encrypted
  // flag and seals out.
  virtual void Encrypt(uint32_t page_number, const uint8_t* plain, uint8_t* out, size_t page_size) = 0;
  // Decrypts in place a page read from the file (already checked intact).
  virtual void Decrypt(uint32_t page_number, uint8_t* page, size_t page_size) = 0;
};

}  // namespace moldar::engine
