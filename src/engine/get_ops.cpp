// The reading operations: gets along a key path, Get Direct, Get Position
// and the steps through physical order.
#include <cstring>
#include <string>

#include "engine/byte_io.h"
#include "engine/engine.h"

namespace moldar::engine {

// Requires that key is a valid index, since Def().keys is read with it; GetDirect therefore skips
// the call for -1.
Status Engine::CheckKeyBuffer(const CallArgs& a, const RecordFile& f, int key) {
  if (a.key == nullptr || a.key_length < f.Def().keys[key].value_length) {
    return RM_STATUS_KEY_BUFFER_TOO_SHORT;
  }
  return kOk;
}

// Rebuilds the key entry from the record's own bytes. The order number, or the stamp for a key
// without an order slot, goes into the value too. It is built in key_scratch_, whose former
// content is lost.
void Engine::SetKeyCurrency(Handle& h, int key, const std::vector<uint8_t>& record, const SlotInfo& info) {
  KeyCurrency& kc = h.cur.key;
  kc.key = key;
  kc.state = KeyCurrency::kNone;
  if (key < 0) return;
  const FileDefinition& def = h.file->Def();
  const KeyDef& kd = def.keys[key];
  KeyValue& v = key_scratch_;
  MakeKeyValue(def, key, record, kd.order_slot >= 0 ? info.order[kd.order_slot] : info.stamp, &v);
  SetKeyCurrency(h, key, v);
}

void Engine::SetKeyCurrency(Handle& h, int key, const KeyValue& v) {
  KeyCurrency& kc = h.cur.key;
  kc.key = key;
  kc.state = KeyCurrency::kNone;
  if (key < 0 || v.null) return;  // null: not on this key path, next and previous answer 8
  std::memcpy(kc.entry, v.key.data(), h.file->Def().keys[key].key_size);
  kc.state = KeyCurrency::kOn;
  kc.hint_counter = 0;  // found again when next used
}

// Copies the record at address to the caller. On success (or 22 for a
// short buffer, with as much as fits) the record becomes current.
Status Engine::DeliverRecord(const CallArgs& a, Handle& h, uint32_t address, int key) {
  SlotRef slot;
  RM_TRY(h.file->Store().Slot(address, &slot));
  return DeliverRecord(a, h, slot, key);
}

// The caller must have checked a.data, a.data_length and, for key >= 0, the key buffer, as nothing
// is tested here. A key of -1 leaves the key buffer alone.
Status Engine::DeliverRecord(const CallArgs& a, Handle& h, const SlotRef& found, int key) {
  RecordFile& f = *h.file;
  RecordStore& store = f.Store();
  const FileDefinition& def = f.Def();
  const uint8_t* slot = found.data;
  const uint32_t address = found.address;
  const uint8_t* record = nullptr;
  size_t size = 0;
  if (!def.HasVarRef()) {
    // Fixed-length records are copied straight from their slot.
    record = store.FixedPart(slot);
    size = def.record_length;
  } else {
    RM_TRY(store.Read(address, &record_, nullptr));
    record = record_.data();
    size = record_.size();
  }
  h.cur.record = address;
  h.cur.stamp = RecordStore::StampOf(slot);
  h.cur.physical = {PhysicalCurrency::kOn, found.page, found.index};
  Status s = kOk;
  size_t n = size;
  // For a record of 100 bytes and a buffer of 60, 60 bytes are copied, *a.data_length stays 60 and
  // the status reports the short buffer.
  if (n > *a.data_length) {
    n = *a.data_length;
    // A compressed record expands into the caller's buffer: too short a
    // buffer is a compression buffer too short.
    s = def.Compressed() ? Status{RM_STATUS_COMPRESSION_BUFFER_TOO_SHORT} : Status{RM_STATUS_DATA_BUFFER_TOO_SHORT};
  }
  if (n) std::memcpy(a.data, record, n);
  *a.data_length = static_cast<uint16_t>(n);
  if (key >= 0) {
    // The key's value, segment by segment, into the key buffer.
    uint8_t* out = a.key;
    // Positions count from 1. Segments at position 5, length 4 and position 1, length 2 give
    // record bytes 4 to 7, then 0 to 1. They come from the full record, so a short data buffer
    // does not cut the key.
    for (const SegmentDef& seg : def.KeySegments(key)) {
      std::memcpy(out, record + seg.position - 1, seg.length);
      out += seg.length;
    }
  }
  return s;
}

// A leaf entry is key_size bytes followed by the record's 4-byte address. The key currency is set
// before the record is read, so an unreadable record does not hold Get Next on the same spot.
Status Engine::Deliver(const CallArgs& a, Handle& h, int key, const TreePos& pos, const uint8_t* entry) {
  RecordFile& f = *h.file;
  const uint16_t key_size = f.Tree(key).KeySize();
  const uint32_t address = Load32(entry + key_size);
  KeyCurrency& kc = h.cur.key;
  kc.state = KeyCurrency::kOn;
  kc.key = key;
  std::memcpy(kc.entry, entry, key_size);
  kc.hint = pos;
  kc.hint_counter = f.ChangeCounter();
  Status s = DeliverRecord(a, h, address, key);
  if (s != kOk && s != RM_STATUS_DATA_BUFFER_TOO_SHORT && s != RM_STATUS_COMPRESSION_BUFFER_TOO_SHORT) {
    // The key path moved on; the record it names cannot be read.
    h.cur.record = 0;
    uint32_t page = 0;
    uint16_t slot = 0;
    if (f.Store().Locate(address, &page, &slot)) h.cur.physical = {PhysicalCurrency::kOn, page, slot};
    if (s == RM_STATUS_INVALID_RECORD_ADDRESS) s = RM_STATUS_IO_ERROR;  // index names no record
  }
  return s;
}

// Where the key currency stands: *on when still on its entry, otherwise
// *pos is the first entry after where it was (*found false: none).
Status Engine::ResolveKey(Handle& h, TreePos* pos, bool* on, bool* found) {
  RecordFile& f = *h.file;
  KeyCurrency& kc = h.cur.key;
  // While the change counter is unchanged the remembered tree position still holds, so no search
  // is needed. A kBetween currency never takes this way.
  if (kc.state == KeyCurrency::kOn && kc.hint_counter == f.ChangeCounter()) {
    *pos = kc.hint;
    *on = true;
    *found = true;
    return kOk;
  }
  BTree& t = f.Tree(kc.key);
  *on = false;
  RM_TRY(t.Seek(kc.entry, t.KeySize(), false, pos, found));
  if (*found && kc.state == KeyCurrency::kOn) {
    const uint8_t* e = nullptr;
    RM_TRY(t.At(*pos, &e));
    *on = std::memcmp(e, kc.entry, t.KeySize()) == 0;
    if (*on) {
      kc.hint = *pos;
      kc.hint_counter = f.ChangeCounter();
    }
  }
  return kOk;
}

// Finds one leaf entry according to op inside Reading and hands it to Deliver, which moves the
// currency. A search that ends without an entry answers end of file and leaves the position where
// it was.
Status Engine::GetByKey(const CallArgs& a, Handle& h, int op) {
  RecordFile& f = *h.file;
  const int k = a.key_number;
  if (k < 0 || k >= static_cast<int>(f.Def().keys.size())) return RM_STATUS_INVALID_KEY_NUMBER;
  // Needed even for Get First, because the found key value is written to this buffer.
  RM_TRY(CheckKeyBuffer(a, f, k));
  if (a.data == nullptr || a.data_length == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  if (f.Broken()) return RM_STATUS_IO_ERROR;
  RM_TRY(CheckLockBias(h));
  // Must come before the read moves the currency, as LockAfterRead is given before_lock_.
  if (lock_bias_ != 0) SaveCurrency(h, &before_lock_);
  Status read = Reading(h, [&]() REQUIRES(mu_) -> Status {
    const KeyDef& kd = f.Def().keys[k];
    BTree& t = f.Tree(k);
    TreePos pos;
    bool found = false;
    std::string probe;
    if (op == RM_OP_GET_EQUAL || (op >= RM_OP_GET_GREATER && op <= RM_OP_GET_LESS_OR_EQUAL)) {
      EncodeProbe(f.Def(), k, {a.key, kd.value_length}, &probe);
    }
    const auto* pr = reinterpret_cast<const uint8_t*>(probe.data());
    switch (op) {
      case RM_OP_GET_EQUAL: {
        RM_TRY(t.Seek(pr, kd.encoded_length, false, &pos, &found));
        const uint8_t* e = nullptr;
        if (found) RM_TRY(t.At(pos, &e));
        // Seek stops at the first entry not below the probe, which may be a larger value. Only
        // encoded_length bytes are compared, so the rest of the entry plays no part.
        if (!found || std::memcmp(e, pr, kd.encoded_length) != 0) return RM_STATUS_KEY_NOT_FOUND;
        break;
      }
      case RM_OP_GET_GREATER:
      case RM_OP_GET_GREATER_OR_EQUAL:
        RM_TRY(t.Seek(pr, kd.encoded_length, op == RM_OP_GET_GREATER, &pos, &found));
        break;
      case RM_OP_GET_LESS:
      case RM_OP_GET_LESS_OR_EQUAL:
        // Seeks one entry too far and steps back. With keys 10, 20, 20, 30 and a probe of 20,
        // less-than lands on the first 20 and returns 10; less-or-equal lands on 30 and returns
        // the second 20. When nothing lies beyond the probe, the last entry is the answer.
        RM_TRY(t.Seek(pr, kd.encoded_length, op == RM_OP_GET_LESS_OR_EQUAL, &pos, &found));
        if (found) {
          RM_TRY(t.Prev(&pos, &found));
        } else {
          RM_TRY(t.Last(&pos, &found));
        }
        break;
      case RM_OP_GET_FIRST:
        RM_TRY(t.First(&pos, &found));
        break;
      case RM_OP_GET_LAST:
        RM_TRY(t.Last(&pos, &found));
        break;
      case RM_OP_GET_NEXT:
      case RM_OP_GET_PREVIOUS: {
        const KeyCurrency& kc = h.cur.key;
        if (kc.state == KeyCurrency::kNone) return RM_STATUS_INVALID_POSITIONING;
        if (kc.key != k) return RM_STATUS_DIFFERENT_KEY_NUMBER;
        bool on = false;
        RM_TRY(ResolveKey(h, &pos, &on, &found));
        if (op == RM_OP_GET_NEXT) {
          // If the current entry has gone, pos is already on its successor, and moving again would
          // skip a record. With 20 deleted from 10, 20, 30, next gives 30 and previous steps back
          // from 30 to 10.
          const Status s = on ? t.Next(&pos, &found) : Status{kOk};
          if (s == RM_STATUS_IO_ERROR) {
            // The next leaf is damaged (or the link to it is): this call
            // says so, and the next one goes on with the first readable
            // leaf after it, as the steps go past a damaged page.
            TreePos past;
            bool more = false;
            KeyCurrency& moved = h.cur.key;
            if (t.NextPastDamage(moved.entry, &past, &more) == kOk) {
              const uint8_t* e = nullptr;
              if (more && t.At(past, &e) == kOk) {
                std::memcpy(moved.entry, e, t.KeySize());
              } else {
                std::memset(moved.entry, 0xFF, t.KeySize());  // past the end: the next call answers 9
              }
              // kBetween makes ResolveKey report *on as false, so the next Get Next delivers the
              // saved entry itself instead of the one after it.
              moved.state = KeyCurrency::kBetween;
              moved.hint_counter = 0;
            }
          }
          RM_TRY(s);
        } else if (found) {
          RM_TRY(t.Prev(&pos, &found));
        } else {
          RM_TRY(t.Last(&pos, &found));
        }
        break;
      }
      default:
        return RM_STATUS_INVALID_OPERATION;
    }
    if (!found) return RM_STATUS_END_OF_FILE;
    const uint8_t* e = nullptr;
    RM_TRY(t.At(pos, &e));
    return Deliver(a, h, k, pos, e);
  });
  return LockAfterRead(a, h, before_lock_, read, k);
}

Status Engine::GetDirect(const CallArgs& a, Handle& h) {
  RecordFile& f = *h.file;
  if (a.data == nullptr || a.data_length == nullptr || *a.data_length < 4) {
    return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  }
  const int k = a.key_number;
  if (k < -1 || k >= static_cast<int>(f.Def().keys.size())) return RM_STATUS_INVALID_KEY_NUMBER;
  if (k >= 0) RM_TRY(CheckKeyBuffer(a, f, k));
  if (f.Broken()) return RM_STATUS_IO_ERROR;
  // The wanted address arrives in the first 4 bytes of the data buffer, which the record then
  // overwrites, so it is taken out before the read.
  const uint32_t address = Load32(a.data);
  if (address == 0) return RM_STATUS_INVALID_RECORD_ADDRESS;
  RM_TRY(CheckLockBias(h));
  if (lock_bias_ != 0) SaveCurrency(h, &before_lock_);
  Status read = Reading(h, [&]() REQUIRES(mu_) -> Status {
    Status s = DeliverRecord(a, h, address, k);
    if (s == kOk || s == RM_STATUS_DATA_BUFFER_TOO_SHORT || s == RM_STATUS_COMPRESSION_BUFFER_TOO_SHORT) {
      SlotInfo info;
      // Read again to get the order numbers and stamp in info, which the delivery does not return.
      // With k of -1 this clears the key currency.
      if (f.Store().Read(address, &record_, &info) == kOk) SetKeyCurrency(h, k, record_, info);
    }
    return s;
  });
  return LockAfterRead(a, h, before_lock_, read, k);
}

// Answers from the currency alone and reads no page. The address it stores is the one Get Direct
// takes.
Status Engine::GetPosition(const CallArgs& a, Handle& h) {
  if (h.cur.record == 0) return RM_STATUS_INVALID_POSITIONING;
  if (a.data == nullptr || a.data_length == nullptr || *a.data_length < 4) {
    return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  }
  Store32(a.data, h.cur.record);
  *a.data_length = 4;
  return kOk;
}

Status Engine::Step(const CallArgs& a, Handle& h, int op) {
  RecordFile& f = *h.file;
  if (a.data == nullptr || a.data_length == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  if (f.Broken()) return RM_STATUS_IO_ERROR;
  if ((op == RM_OP_STEP_NEXT || op == RM_OP_STEP_PREVIOUS) && h.cur.physical.state == PhysicalCurrency::kNone) {
    return RM_STATUS_INVALID_POSITIONING;
  }
  RM_TRY(CheckLockBias(h));
  if (lock_bias_ != 0) SaveCurrency(h, &before_lock_);
  Status read = Reading(h, [&]() REQUIRES(mu_) -> Status {
    const PhysicalCurrency pc = h.cur.physical;
    RecordStore& store = f.Store();
    SlotRef found;
    uint32_t bad_page = 0;
    Status s;
    // The scans leave out the slot they are given: -1 lets slot 0 be found, and the huge slot
    // number lets a page's last slot be found.
    switch (op) {
      case RM_OP_STEP_FIRST:
        s = store.ScanForward(0, -1, &found, &bad_page);
        break;
      case RM_OP_STEP_LAST:
        s = store.ScanBackward(UINT32_MAX, 0x7FFFFFFF, &found, &bad_page);
        break;
      case RM_OP_STEP_NEXT:
        // A damaged page is left as a whole: from bad page 7, next starts at page 8 and previous
        // at the end of page 6.
        s = pc.state == PhysicalCurrency::kBadPage ? store.ScanForward(pc.page + 1, -1, &found, &bad_page)
                                                   : store.ScanForward(pc.page, pc.slot, &found, &bad_page);
        break;
      default:  // previous
        if (pc.state == PhysicalCurrency::kBadPage) {
          s = pc.page <= store.FirstDataPage() ? Status{RM_STATUS_END_OF_FILE}
                                               : store.ScanBackward(pc.page - 1, 0x7FFFFFFF, &found, &bad_page);
        } else {
          s = store.ScanBackward(pc.page, pc.slot, &found, &bad_page);
        }
        break;
    }
    if (s == RM_STATUS_IO_ERROR) {
      // A damaged page: stand on it, so the next step goes past it.
      h.cur.physical = {PhysicalCurrency::kBadPage, bad_page, 0};
      h.cur.record = 0;
      h.cur.key.state = KeyCurrency::kNone;
    } else if (s == kOk) {
      s = DeliverRecord(a, h, found, -1);
      // Stepping ends the key position, so Get Next afterwards answers invalid positioning until
      // another get sets one.
      h.cur.key.state = KeyCurrency::kNone;
      h.cur.key.key = -1;
      if (s != kOk && s != RM_STATUS_DATA_BUFFER_TOO_SHORT && s != RM_STATUS_COMPRESSION_BUFFER_TOO_SHORT) {
        // DeliverRecord returned before setting the position, so it is set here and the next step
        // passes the unreadable record.
        h.cur.physical = {PhysicalCurrency::kOn, found.page, found.index};
        h.cur.record = 0;
        if (s == RM_STATUS_INVALID_RECORD_ADDRESS) s = RM_STATUS_IO_ERROR;
      }
    }
    return s;
  });
  return LockAfterRead(a, h, before_lock_, read, -1);
}

}  // namespace moldar::engine
