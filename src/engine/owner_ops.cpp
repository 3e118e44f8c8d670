// The operations that change what a file is: Set Owner and Clear Owner,
// Create and Drop Supplemental Index (docs/engine-owners.md).
#include "engine/engine.h"
#include "engine/owner_access.h"
#include "engine/supplemental_index.h"

namespace moldar::engine {

namespace {

// These changes are committed at once and cannot be part of a transaction
// (an abort could not take them back).
Status CheckChangeable(const Handle& h, bool transaction) {
  if (h.mode == RM_MODE_READ_ONLY || !h.file->Writable()) return RM_STATUS_ACCESS_DENIED;
  if (transaction) return RM_STATUS_OPERATION_NOT_ALLOWED;
  return kOk;
}

}  // namespace

Status Engine::SetOwner(const CallArgs& a, Handle& h) {
  RM_TRY(CheckChangeable(h, transaction_));
  RecordFile& f = *h.file;
  if (f.Def().owner.mode != kNoOwner) return RM_STATUS_OWNER_ALREADY_SET;
  if (a.key_number < kOwnerRequired || a.key_number > kOwnerReadOnlyEncrypt) {
    return RM_STATUS_INVALID_OPERATION;
  }
  OwnerName name;
  if (!name.Take(a.data, a.data_length)) return RM_STATUS_INVALID_OWNER;
  const Status s = SetFileOwner(f, name, static_cast<uint8_t>(a.key_number));
  // It knows the owner now, also when the encryption that follows stopped
  // half-way (it goes on at the next open for writing).
  if (s != RM_STATUS_OWNER_ALREADY_SET && f.Def().owner.mode != kNoOwner) h.owner = true;
  return s;
}

Status Engine::ClearOwner(const CallArgs& /*a*/, Handle& h) {
  RM_TRY(CheckChangeable(h, transaction_));
  RecordFile& f = *h.file;
  if (f.Def().owner.mode == kNoOwner) return kOk;
  if (!h.owner) return RM_STATUS_INVALID_OWNER;
  return ClearFileOwner(f);
}

Status Engine::CreateSupplementalIndex(const CallArgs& a, Handle& h) {
  RM_TRY(CheckChangeable(h, transaction_));
  if (a.data == nullptr || a.data_length == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  return AddSupplementalIndex(*h.file, a.data, *a.data_length);
}

Status Engine::DropSupplementalIndex(const CallArgs& a, Handle& h) {
  RM_TRY(CheckChangeable(h, transaction_));
  const int k = a.key_number;
  RM_TRY(moldar::engine::DropSupplementalIndex(*h.file, k));
  // Positions on the dropped key are gone; the keys after it moved down.
  for (Handle& o : handles_) {
    if (!o.open || o.file != h.file) continue;
    KeyCurrency& kc = o.cur.key;
    if (kc.key == k) {
      kc.state = KeyCurrency::kNone;
      kc.key = -1;
    } else if (kc.key > k) {
      --kc.key;
      kc.hint_counter = 0;
    }
  }
  return kOk;
}

}  // namespace moldar::engine
