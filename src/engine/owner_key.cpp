/*
 * Turns an owner name into keys and checks a given name against the stored values. One slow hash
 * of name and salt gives a master secret, from which come the stored verifier and, in mode 2, the
 * key that seals the file's data key. CheckOwner repeats what MakeOwner did, using the stored salt
 * and kdf byte. Mode 3 makes its sealing key from stored values instead, so ReadingKey needs no
 * name.
 */
#include "engine/owner_key.h"

#include <sodium.h>

#include <cstring>

namespace moldar::engine {

namespace {

// Argon2id cost of kOwnerKdfArgon2id19M: 2 passes over 19 MiB, about 20 ms
// on a current core (docs/engine-owners.md).
constexpr unsigned long long kOpsLimit = 2;
// 19 shifted left by 20 is 19922944 bytes. Changing this or the pass count changes every master
// secret, so existing verifiers would no longer match under the same kdf number.
constexpr size_t kMemLimit = size_t{19} << 20;

constexpr char kOwnerContext[crypto_kdf_CONTEXTBYTES] = {'M', 'L', 'D', 'R', 'o', 'w', 'n', 'r'};
// Separate ids give unrelated subkeys, so the verifier stored in the file does not reveal the
// wrapping key.
constexpr uint64_t kVerifierId = 1;
constexpr uint64_t kWrapId = 2;

constexpr char kWrapTag[8] = {'M', 'L', 'D', 'R', 'K', 'E', 'Y', '1'};
constexpr char kReadingTag[8] = {'M', 'L', 'D', 'R', 'R', 'E', 'A', 'D'};

static_assert(crypto_pwhash_SALTBYTES == 16);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == 24);
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32);
static_assert(32 + crypto_aead_xchacha20poly1305_ietf_ABYTES == 48);
static_assert(crypto_kdf_KEYBYTES == 32);

// The master secret of a name: Argon2id of the name with the salt.
Status Master(const OwnerName& name, const std::array<uint8_t, 16>& salt, uint8_t kdf, Secret<32>* master) {
  if (!SodiumReady()) return RM_STATUS_IO_ERROR;
  if (kdf != kOwnerKdfArgon2id19M) return RM_STATUS_INVALID_OWNER;
  if (crypto_pwhash(master->data(), master->size(), reinterpret_cast<const char*>(name.data()), name.size(),
                    salt.data(), kOpsLimit, kMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return RM_STATUS_IO_ERROR;  // out of memory
  }
  return kOk;
}

void Derive(const Secret<32>& master, uint64_t id, uint8_t* out) {
  crypto_kdf_derive_from_key(out, 32, id, kOwnerContext, master.data());
}

// What the wrapped key is bound to: a sealed key opens only for the mode,
// parameters, salt and file it was sealed for.
void WrapContext(const OwnerData& owner, uint64_t file_salt, uint8_t out[34]) {
  // Bytes 0 to 7 hold the tag, 8 the mode, 9 the kdf, 10 to 25 the salt, 26 to 33 the file salt.
  // Sealing and opening share this layout, so changing it makes existing wrapped keys fail to
  // open.
  std::memcpy(out, kWrapTag, 8);
  out[8] = owner.mode;
  out[9] = owner.kdf;
  std::memcpy(out + 10, owner.salt.data(), 16);
  std::memcpy(out + 26, &file_salt, 8);
}

// The wrapping key of mode 3: anyone with the file can make it, as the
// mode lets anyone read.
void ReadingWrapKey(const OwnerData& owner, uint64_t file_salt, Secret<32>* out) {
  uint8_t message[8 + 16 + 8];
  std::memcpy(message, kReadingTag, 8);
  std::memcpy(message + 8, owner.salt.data(), 16);
  std::memcpy(message + 24, &file_salt, 8);
  // The verifier is the hash key here, so MakeOwner has to derive it before it calls this.
  crypto_generichash(out->data(), out->size(), message, sizeof message, owner.verifier.data(), owner.verifier.size());
}

Status Unwrap(const OwnerData& owner, uint64_t file_salt, const Secret<32>& wrap_key, DataKey* key) {
  uint8_t context[34];
  WrapContext(owner, file_salt, context);
  unsigned long long n = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(key->data(), &n, nullptr, owner.wrapped_key.data(),
                                                 owner.wrapped_key.size(), context, sizeof context,
                                                 owner.key_nonce.data(), wrap_key.data()) != 0 ||
      n != key->size()) {
    // After a failure the caller finds a zeroed key, not a partial one.
    WipeBytes(key->data(), key->size());
    return RM_STATUS_INVALID_OWNER;
  }
  return kOk;
}

}  // namespace

void WipeBytes(void* p, size_t n) { sodium_memzero(p, n); }

bool SodiumReady() {
  // sodium_init runs once, on the first call, and gives 1 when the library was already started,
  // hence the test for 0 or more.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool OwnerName::Take(const uint8_t* data, const uint16_t* length) {
  // The previous name goes first, so a failed Take leaves the object empty.
  WipeBytes(bytes_.data(), bytes_.size());
  length_ = 0;
  if (data == nullptr || length == nullptr) return false;
  size_t n = 0;
  while (n < *length && data[n] != 0) {
    // With a limit of 8, eight bytes followed by a zero or the end of the buffer pass, and a ninth
    // nonzero byte is refused instead of cut off.
    if (n == kMaxOwnerName) {
      WipeBytes(bytes_.data(), bytes_.size());
      return false;
    }
    bytes_.data()[n] = data[n];
    ++n;
  }
  length_ = n;
  return n > 0;
}

Status OwnerVerifier(const OwnerName& name, const std::array<uint8_t, 16>& salt, uint8_t kdf,
                     std::array<uint8_t, 32>* verifier) {
  Secret<32> master;
  RM_TRY(Master(name, salt, kdf, &master));
  Derive(master, kVerifierId, verifier->data());
  return kOk;
}

Status MakeOwner(const OwnerName& name, uint8_t mode, uint64_t file_salt, OwnerData* owner, DataKey* key) {
  if (!SodiumReady()) return RM_STATUS_IO_ERROR;
  // Filled in locally, so *owner stays as it was when the derivation fails.
  OwnerData o;
  o.mode = mode;
  o.kdf = kOwnerKdfArgon2id19M;
  randombytes_buf(o.salt.data(), o.salt.size());
  Secret<32> master;
  RM_TRY(Master(name, o.salt, o.kdf, &master));
  Derive(master, kVerifierId, o.verifier.data());
  if (OwnerEncrypts(mode)) {
    Secret<32> wrap_key;
    if (mode == kOwnerReadOnlyEncrypt) {
      ReadingWrapKey(o, file_salt, &wrap_key);
    } else {
      Derive(master, kWrapId, wrap_key.data());
    }
    crypto_aead_xchacha20poly1305_ietf_keygen(key->data());
    randombytes_buf(o.key_nonce.data(), o.key_nonce.size());
    uint8_t context[34];
    WrapContext(o, file_salt, context);
    unsigned long long n = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(o.wrapped_key.data(), &n, key->data(), key->size(), context,
                                               sizeof context, nullptr, o.key_nonce.data(), wrap_key.data());
  }
  *owner = o;
  return kOk;
}

Status CheckOwner(const OwnerData& owner, const OwnerName& name, uint64_t file_salt, DataKey* key) {
  // This also refuses kNoOwner, which is 255.
  if (owner.mode > kOwnerReadOnlyEncrypt || name.empty()) return RM_STATUS_INVALID_OWNER;
  Secret<32> master;
  RM_TRY(Master(name, owner.salt, owner.kdf, &master));
  uint8_t verifier[32];
  Derive(master, kVerifierId, verifier);
  // The comparison takes the same time wherever the bytes differ.
  const bool same = sodium_memcmp(verifier, owner.verifier.data(), sizeof verifier) == 0;
  WipeBytes(verifier, sizeof verifier);
  if (!same) return RM_STATUS_INVALID_OWNER;
  if (!OwnerEncrypts(owner.mode)) return kOk;
  Secret<32> wrap_key;
  if (owner.mode == kOwnerReadOnlyEncrypt) {
    ReadingWrapKey(owner, file_salt, &wrap_key);
  } else {
    Derive(master, kWrapId, wrap_key.data());
  }
  return Unwrap(owner, file_salt, wrap_key, key);
}

Status ReadingKey(const OwnerData& owner, uint64_t file_salt, DataKey* key) {
  // Master checks SodiumReady for the named paths; this path skips Master and has to ask itself.
  if (owner.mode != kOwnerReadOnlyEncrypt || !SodiumReady()) return RM_STATUS_INVALID_OWNER;
  Secret<32> wrap_key;
  ReadingWrapKey(owner, file_salt, &wrap_key);
  return Unwrap(owner, file_salt, wrap_key, key);
}

void ClearOwnerData(OwnerData* owner) {
  // Zeros alone would not mean "no owner", since mode 0 is kOwnerRequired; the assignment after
  // the wipe restores the defaults.
  WipeBytes(owner, sizeof *owner);
  *owner = OwnerData{};
}

}  // namespace moldar::engine
