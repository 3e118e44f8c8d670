// Records in the slots of data pages, with their variable parts in chains
// of variable pages; record addresses; physical order (docs/engine.md, 1.4).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/file_context.h"
#include "engine/var_store.h"

namespace moldar::engine {

struct SlotInfo {
  uint64_t stamp = 0;
  std::array<uint64_t, 24> order{};  // per key allowing duplicates, in key order
};

// A used slot found by a scan or a lookup: where it is and its bytes
// (valid until the operation ends).
struct SlotRef {
  uint32_t address = 0;
  uint32_t page = 0;
  uint16_t index = 0;
  const uint8_t* data = nullptr;
};

class RecordStore {
 public:
  explicit RecordStore(FileContext* ctx) : ctx_(ctx), var_(ctx) {}

  // The page and slot of an address; false when no slot can start there.
  bool Locate(uint32_t address, uint32_t* page, uint16_t* slot) const;
  uint32_t AddressOf(uint32_t page, uint16_t slot) const;
  // First page that may hold data.
  uint32_t FirstDataPage() const;

  // The record at address. RM_STATUS_INVALID_RECORD_ADDRESS when no record
  // starts there, RM_STATUS_IO_ERROR when what holds it is damaged.
  Status Read(uint32_t address, std::vector<uint8_t>* record, SlotInfo* info);
  Status ReadInfo(uint32_t address, SlotInfo* info);
  // The used slot at address.
  Status Slot(uint32_t address, SlotRef* slot);
  // Fixed part of a slot, for files without a variable reference.
  const uint8_t* FixedPart(const uint8_t* slot) const { return slot + ctx_->def->fixed_offset; }
  static uint64_t StampOf(const uint8_t* slot);

  Status Insert(const uint8_t* record, size_t length, const SlotInfo& info, uint32_t* address);
  Status Rewrite(uint32_t address, const uint8_t* record, size_t length, const SlotInfo& info);
  Status Erase(uint32_t address);

  // Physical order. Scans for the first record after (page, slot) (slot -1:
  // from the page's start) or the last one before it (slot 0xFFFF... : from
  // its end). RM_STATUS_END_OF_FILE when there is none; RM_STATUS_IO_ERROR
  // with *bad_page set when a damaged page is met.
  Status ScanForward(uint32_t page, int32_t slot, SlotRef* found, uint32_t* bad_page);
  Status ScanBackward(uint32_t page, int32_t slot, SlotRef* found, uint32_t* bad_page);

 private:
  // The used slot of a record, on its page made writable, with its variable
  // part freed and its bytes cleared; the caller fills or frees it.
  Status OpenUsedSlot(uint32_t address, uint32_t* page, uint16_t* slot, uint8_t** data, uint8_t** sl);
  Status Encode(const uint8_t* record, size_t length, uint8_t* slot);
  Status ReadSlot(uint32_t address, const uint8_t** slot, uint32_t* page = nullptr, uint16_t* index = nullptr);

  FileContext* ctx_;
  VarStore var_;
  std::vector<uint8_t> work_;
};

}  // namespace moldar::engine
