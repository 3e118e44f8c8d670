// The writing operations: Insert, Update and Delete, with the currency they
// leave behind.
#include <cstring>
#include <string>

#include "engine/engine.h"

namespace moldar::engine {

Status Engine::Insert(const CallArgs& a, Handle& h) {
  RecordFile& f = *h.file;
  if (h.mode == RM_MODE_READ_ONLY) return RM_STATUS_ACCESS_DENIED;
  if (a.data == nullptr || a.data_length == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  const int k = a.key_number;
  if (k < 0 || k >= static_cast<int>(f.Def().keys.size())) return RM_STATUS_INVALID_KEY_NUMBER;
  RM_TRY(CheckKeyBuffer(a, f, k));
  uint32_t address = 0;
  SlotInfo info;
  RM_TRY(JoinTransaction(h));
  Status s = f.Insert(a.data, *a.data_length, Durable(h), &address, &record_, &info);
  AfterWrite(h, s);
  RM_TRY(s);
  std::memcpy(a.data, record_.data(), record_.size());  // Auto Increment values
  if (f.WantsFlusher()) StartFlusher();
  uint32_t page = 0;
  uint16_t slot = 0;
  f.Store().Locate(address, &page, &slot);
  h.cur.record = address;
  h.cur.stamp = info.stamp;
  h.cur.physical = {PhysicalCurrency::kOn, page, slot};
  // The key value the insert took from the record serves the currency and
  // the key buffer: nothing to take or encode again, no memory needed once
  // the record is in.
  const KeyValue& v = f.InsertedKey(k);
  SetKeyCurrency(h, k, v);
  std::memcpy(a.key, v.value.data(), v.value.size());
  return kOk;
}

Status Engine::Update(const CallArgs& a, Handle& h) {
  RecordFile& f = *h.file;
  if (h.mode == RM_MODE_READ_ONLY) return RM_STATUS_ACCESS_DENIED;
  if (h.cur.record == 0) return RM_STATUS_INVALID_POSITIONING;
  if (a.data == nullptr || a.data_length == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  const int k = a.key_number;
  if (k < 0 || k >= static_cast<int>(f.Def().keys.size())) return RM_STATUS_INVALID_KEY_NUMBER;
  RM_TRY(CheckKeyBuffer(a, f, k));
  SlotInfo info;
  const uint32_t address = h.cur.record;
  RM_TRY(f.CheckNotLockedByOther(address));
  std::string value;  // as for Insert
  value.reserve(kMaxKeyPart);
  ReserveKeyScratch();
  RM_TRY(JoinTransaction(h));
  Status s = f.Update(address, h.cur.stamp, a.data, *a.data_length, Durable(h), &record_, &info);
  AfterWrite(h, s);
  RM_TRY(s);
  // An update lets go of the record's single-record lock; multiple-record
  // locks stay.
  if (h.single_lock == address && !transaction_) ReleaseLock(h, address);
  std::memcpy(a.data, record_.data(), record_.size());
  if (f.WantsFlusher()) StartFlusher();
  h.cur.stamp = info.stamp;
  uint32_t page = 0;
  uint16_t slot = 0;
  f.Store().Locate(address, &page, &slot);
  h.cur.physical = {PhysicalCurrency::kOn, page, slot};
  SetKeyCurrency(h, k, record_, info);
  ExtractKeyValue(f.Def().KeySegments(k), record_, &value);
  std::memcpy(a.key, value.data(), value.size());
  return kOk;
}

Status Engine::Delete(const CallArgs& /*a*/, Handle& h) {
  RecordFile& f = *h.file;
  if (h.mode == RM_MODE_READ_ONLY) return RM_STATUS_ACCESS_DENIED;
  if (h.cur.record == 0) return RM_STATUS_INVALID_POSITIONING;
  const uint32_t address = h.cur.record;
  RM_TRY(f.CheckNotLockedByOther(address));
  RM_TRY(JoinTransaction(h));
  Status s = f.Delete(address, h.cur.stamp, Durable(h));
  AfterWrite(h, s);
  RM_TRY(s);
  if (!transaction_) ReleaseLock(h, address);  // the record is gone
  if (f.WantsFlusher()) StartFlusher();
  // Next and previous continue from where the record was.
  if (h.cur.key.state == KeyCurrency::kOn) h.cur.key.state = KeyCurrency::kBetween;
  h.cur.record = 0;
  h.cur.stamp = 0;
  return kOk;
}

}  // namespace moldar::engine
