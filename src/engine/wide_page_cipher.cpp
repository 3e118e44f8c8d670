#include "engine/wide_page_cipher.h"

#include <sodium.h>

#include <cstring>

#include "engine/byte_io.h"
#include "engine/page_format.h"

namespace moldar::engine {

namespace {

constexpr char kPageContext[crypto_kdf_CONTEXTBYTES] = {'M', 'L', 'D', 'R', 'p', 'a', 'g', 'e'};
constexpr size_t kLeft = 32;  // the Feistel network's left half: one stream key

static_assert(crypto_stream_xchacha20_KEYBYTES == kLeft);
static_assert(crypto_stream_xchacha20_NONCEBYTES == 24);
static_assert(kMinPageSize - kPageHeaderSize > 2 * kLeft);

}  // namespace

WidePageCipher::WidePageCipher(const DataKey& data_key) {
  crypto_kdf_derive_from_key(k1_.data(), k1_.size(), 1, kPageContext, data_key.data());
  crypto_kdf_derive_from_key(k2_.data(), k2_.size(), 2, kPageContext, data_key.data());
  crypto_kdf_derive_from_key(k3_.data(), k3_.size(), 3, kPageContext, data_key.data());
}

WidePageCipher::~WidePageCipher() = default;

bool WidePageCipher::Enciphered(uint8_t page_type) {
  return page_type == kPageData || page_type == kPageVariable || page_type == kPageLeaf || page_type == kPageInterior;
}

// Page number (4), write number (8), page type (1), round (1), zeros.
void WidePageCipher::Tweak(uint32_t page_number, const uint8_t* header, uint8_t round, uint8_t out[24]) const {
  std::memset(out, 0, 24);
  Store32(out, page_number);
  std::memcpy(out + 4, header + kPageWriteNumber, 8);
  out[12] = header[kPageTypeOffset];
  out[13] = round;
}

void WidePageCipher::StreamXor(const uint8_t* left, const Secret<32>& round_key, const uint8_t nonce[24], uint8_t* body,
                               size_t n) const {
  Secret<32> key;
  for (size_t i = 0; i < kLeft; ++i) key.data()[i] = left[i] ^ round_key.data()[i];
  crypto_stream_xchacha20_xor(body, body, n, nonce, key.data());
}

void WidePageCipher::HashXor(const uint8_t tweak[24], const uint8_t* right, size_t n, uint8_t* left) const {
  uint8_t mask[kLeft];
  crypto_generichash_state h;
  crypto_generichash_init(&h, k2_.data(), k2_.size(), kLeft);
  crypto_generichash_update(&h, tweak, 24);
  crypto_generichash_update(&h, right, n);
  crypto_generichash_final(&h, mask, kLeft);
  for (size_t i = 0; i < kLeft; ++i) left[i] ^= mask[i];
  WipeBytes(&h, sizeof h);
  WipeBytes(mask, sizeof mask);
}

// body = L || R:  R ^= S(L ^ K1);  L ^= H_K2(tweak, R);  R ^= S(L ^ K3).
void WidePageCipher::Encrypt(uint32_t page_number, const uint8_t* plain, uint8_t* out, size_t page_size) {
  std::memcpy(out, plain, page_size);
  if (!encrypt_writes_ || !Enciphered(PageTypeOf(plain))) return;  // sealed as it is
  Rounds(page_number, out, page_size, /*backwards=*/false);
  out[kPageFlags] |= kPageFlagEncrypted;
  SealPage(out, page_size, page_number);
}

// The rounds backwards. The page keeps its encrypted flag in the cache (it
// tells the page came from the file enciphered); a commit clears it.
void WidePageCipher::Decrypt(uint32_t page_number, uint8_t* page, size_t page_size) {
  Rounds(page_number, page, page_size, /*backwards=*/true);
}

// The three rounds over the body in place, 1-2-3 forwards or 3-2-1
// backwards; the outer two are the same stream round with their own key.
void WidePageCipher::Rounds(uint32_t page_number, uint8_t* page, size_t page_size, bool backwards) const {
  uint8_t* left = page + kPageHeaderSize;
  uint8_t* right = left + kLeft;
  const size_t right_size = page_size - kPageHeaderSize - kLeft;
  uint8_t nonce[24];
  auto stream_round = [&](uint8_t round, const Secret<32>& round_key) {
    Tweak(page_number, page, round, nonce);
    StreamXor(left, round_key, nonce, right, right_size);
  };
  if (backwards) {
    stream_round(3, k3_);
  } else {
    stream_round(1, k1_);
  }
  Tweak(page_number, page, 2, nonce);
  HashXor(nonce, right, right_size, left);
  if (backwards) {
    stream_round(1, k1_);
  } else {
    stream_round(3, k3_);
  }
}

}  // namespace moldar::engine
