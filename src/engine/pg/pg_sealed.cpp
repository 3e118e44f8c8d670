/*
 * Seals byte strings with XChaCha20-Poly1305 and makes the order labels that stand in for key
 * values. Seal and Open share a subkey derived once in the constructor and a 16-byte context that
 * both rebuild through Context. That context is authenticated but not stored, so opening needs the
 * same salt, kind and key number as sealing did. The label functions keep no state and return byte
 * strings meant to be compared as unsigned bytes.
 */
#include "engine/pg/pg_sealed.h"

#include <sodium.h>

#include <cstring>

namespace moldar::engine::pg {

namespace {

// Context and id both feed the derivation: with either changed the subkey differs, and what was
// sealed before no longer opens.
constexpr char kServerContext[crypto_kdf_CONTEXTBYTES] = {'M', 'L', 'D', 'R', 's', 'r', 'v', 'r'};
constexpr uint64_t kRecordKeyId = 1;
constexpr size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Labels are made of an 8-byte big-endian number and a closing 0x80; a
// label between two close ones grows a byte at a time past them.
constexpr uint64_t kAppendStep = uint64_t{1} << 32;

std::string NumberLabel(uint64_t v) {
  std::string out(9, '\0');
  for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = static_cast<char>(v >> (56 - 8 * i));
  out[8] = static_cast<char>(0x80);
  return out;
}

uint64_t LeadingNumber(const std::string& label) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | (i < label.size() ? static_cast<uint8_t>(label[i]) : 0u);
  return v;
}

}  // namespace

Sealer::Sealer(const DataKey& key, int64_t file_salt) : salt_(file_salt) {
  crypto_kdf_derive_from_key(key_.data(), key_.size(), kRecordKeyId, kServerContext, key.data());
}

void Sealer::Context(char what, int k, uint8_t out[16]) const {
  std::memset(out, 0, 16);
  out[0] = static_cast<uint8_t>(what);
  out[1] = static_cast<uint8_t>(k);
  std::memcpy(out + 8, &salt_, 8);
}

std::string Sealer::Seal(std::string_view plain, char what, int k) const {
  // Nonce, cipher text and tag share one string: 10 plain bytes give 24 + 10 + 16 = 50.
  std::string out(kNonce + plain.size() + kTag, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  randombytes_buf(p, kNonce);
  uint8_t context[16];
  Context(what, k, context);
  unsigned long long n = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(p + kNonce, &n, reinterpret_cast<const uint8_t*>(plain.data()),
                                             plain.size(), context, sizeof context, nullptr, p, key_.data());
  return out;
}

Status Sealer::Open(std::string_view sealed, char what, int k, std::string* plain) const {
  if (sealed.size() < kNonce + kTag) return RM_STATUS_IO_ERROR;
  const auto* p = reinterpret_cast<const uint8_t*>(sealed.data());
  plain->assign(sealed.size() - kNonce - kTag, '\0');
  uint8_t context[16];
  Context(what, k, context);
  unsigned long long n = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<uint8_t*>(plain->data()), &n, nullptr, p + kNonce,
                                                 sealed.size() - kNonce, context, sizeof context, p,
                                                 key_.data()) != 0) {
    plain->clear();
    return RM_STATUS_IO_ERROR;
  }
  return kOk;
}

std::string LabelBetween(const std::string* lo, const std::string* hi) {
  // The common cases stay nine bytes long: a first label, one above the
  // highest, one below the lowest.
  if (lo == nullptr && hi == nullptr) return NumberLabel(uint64_t{1} << 63);
  if (hi == nullptr && LeadingNumber(*lo) < UINT64_MAX - kAppendStep) {
    return NumberLabel(LeadingNumber(*lo) + kAppendStep);
  }
  if (lo == nullptr && LeadingNumber(*hi) > kAppendStep) return NumberLabel(LeadingNumber(*hi) - kAppendStep);
  // Digit by digit: lo's digits past its end count as 0, hi's as 256 once
  // the label has fallen below hi.
  const std::string empty;
  const std::string& low = lo ? *lo : empty;
  bool bounded = hi != nullptr;
  std::string out;
  // Between the labels of 2^63 and 2^63 + 2^32, the digits 80 00 00 are copied; then 0 meets 1,
  // which leaves no room, so 0 is kept and the bound falls away. The next digit is (0 + 256) / 2 =
  // 128, giving 80 00 00 00 80. lo must sort below hi: equal labels would never end the loop.
  for (size_t i = 0;; ++i) {
    const int a = i < low.size() ? static_cast<uint8_t>(low[i]) : 0;
    const int b = !bounded ? 256 : i < hi->size() ? static_cast<uint8_t>((*hi)[i]) : 0;
    if (a == b) {
      out.push_back(static_cast<char>(a));
      continue;
    }
    if (b - a > 1) {
      out.push_back(static_cast<char>((a + b) / 2));
      return out;
    }
    out.push_back(static_cast<char>(a));  // from here on below hi
    bounded = false;
  }
}

std::string SpreadLabel(size_t i, size_t n) {
  // For n = 3 the labels fall near 1/4, 1/2 and 3/4 of the number space; i below n keeps the
  // product from wrapping.
  const uint64_t step = UINT64_MAX / (static_cast<uint64_t>(n) + 1);
  return NumberLabel(step * (static_cast<uint64_t>(i) + 1));
}

}  // namespace moldar::engine::pg
