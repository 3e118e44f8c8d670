// What an owner asks of a record file: the check at open, Set Owner and
// Clear Owner, and for the encrypting access modes the conversion of every
// page that holds record data, made in batches of journaled commits and
// resumed at the next open for writing when a crash or a failure cut it
// short (docs/engine-owners.md).
#pragma once

#include <cstdint>

#include "engine/owner_key.h"
#include "engine/record_file.h"

namespace moldar::engine {

enum OwnerConversion : uint8_t {
  kConversionNone = 0,
  kConversionEncrypting = 1,
  kConversionDecrypting = 2,
};

// Pages converted per commit.
inline constexpr uint32_t kConversionBatch = 256;

struct OwnerAdmission {
  bool owner = false;      // the right owner was given
  bool read_only = false;  // admitted without the owner: reading only
};

// At open: the owner name the caller gave (the first *length bytes of
// data; none when the length is 0) against the file's owner. 51 without
// the right owner, except that the modes that allow reading admit a caller
// who gave none, read-only. Installs the page cipher of an encrypted file
// and finishes a conversion left unfinished (when the file is writable).
Status AdmitOwner(RecordFile& f, const uint8_t* data, const uint16_t* length, OwnerAdmission* out);

// Gives the file an owner (50 when it has one). In the encrypting modes
// every page holding record data is then encrypted.
Status SetFileOwner(RecordFile& f, const OwnerName& name, uint8_t mode);

// Takes the owner away (the caller checked the handle was opened with the
// owner), decrypting the file first when it is encrypted.
Status ClearFileOwner(RecordFile& f);

// Finishes an interrupted encryption or decryption (85 while another
// process has the file open).
Status FinishConversion(RecordFile& f);

}  // namespace moldar::engine
