// The owner of a record file. The owner name is never kept: the file holds
// a random salt and an Argon2id verifier of the name, and, in the
// encrypting access modes, the file's random data key wrapped (sealed with
// XChaCha20-Poly1305) under a key derived from the name (docs/engine-owners.md).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/file_definition.h"
#include "engine/status.h"

namespace moldar::engine {

inline constexpr size_t kMaxOwnerName = RM_MAX_OWNER_NAME;
inline constexpr uint8_t kNoOwner = 0xFF;

// Owner access modes (the key number of Set Owner).
enum OwnerAccess : uint8_t {
  kOwnerRequired = 0,
  kOwnerReadOnlyWithout = 1,
  kOwnerRequiredEncrypt = 2,
  kOwnerReadOnlyEncrypt = 3,
};

inline bool OwnerEncrypts(uint8_t mode) { return mode == kOwnerRequiredEncrypt || mode == kOwnerReadOnlyEncrypt; }
inline bool OwnerAllowsReading(uint8_t mode) { return mode == kOwnerReadOnlyWithout || mode == kOwnerReadOnlyEncrypt; }

// Key derivation parameters of the verifier (the kdf byte of the owner
// data). 1: Argon2id v1.3, 2 passes over 19 MiB.
inline constexpr uint8_t kOwnerKdfArgon2id19M = 1;

// Overwrites n bytes with zeros in a way the compiler keeps.
void WipeBytes(void* p, size_t n);

// Bytes of secret material, wiped when it goes.
template <size_t N>
class Secret {
 public:
  Secret() { bytes_.fill(0); }
  ~Secret() { WipeBytes(bytes_.data(), N); }
  Secret(const Secret& other) : bytes_(other.bytes_) {}
  Secret& operator=(const Secret& other) {
    bytes_ = other.bytes_;
    return *this;
  }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  static constexpr size_t size() { return N; }

 private:
  std::array<uint8_t, N> bytes_;
};

using DataKey = Secret<32>;

// An owner name as a caller hands it over: 1 to 8 bytes.
class OwnerName {
 public:
  // The first *length bytes of data, up to a zero byte. false when there
  // is no buffer, nothing before the first zero byte, or more than 8 bytes.
  bool Take(const uint8_t* data, const uint16_t* length);
  bool empty() const { return length_ == 0; }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return length_; }

 private:
  Secret<kMaxOwnerName> bytes_;
  size_t length_ = 0;
};

// A new owner for a file with this salt (the file header's): fresh salt,
// verifier, and for the encrypting modes a fresh data key, wrapped.
// Status 2 when the key derivation cannot run (memory).
Status MakeOwner(const OwnerName& name, uint8_t mode, uint64_t file_salt, OwnerData* owner, DataKey* key);

// Is name the owner? kOk when it is (with the data key in *key when the
// file is encrypted), RM_STATUS_INVALID_OWNER when it is not or the data
// key does not open.
Status CheckOwner(const OwnerData& owner, const OwnerName& name, uint64_t file_salt, DataKey* key);

// The data key of a file in mode 3, which grants reading without the
// owner: its key is wrapped under a key derived from the file's own values.
Status ReadingKey(const OwnerData& owner, uint64_t file_salt, DataKey* key);

// The verifier of name for this salt (for tests that look for it in the
// raw file).
Status OwnerVerifier(const OwnerName& name, const std::array<uint8_t, 16>& salt, uint8_t kdf,
                     std::array<uint8_t, 32>* verifier);

// Forgets every owner value (no owner).
void ClearOwnerData(OwnerData* owner);

// libsodium is ready (false when it cannot start).
bool SodiumReady();

}  // namespace moldar::engine
