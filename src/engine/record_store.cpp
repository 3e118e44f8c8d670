/*
 * Keeps records in equal-sized slots on data pages, under addresses that are byte positions in the
 * file. A slot holds a state flag, a stamp, order numbers and the uncompressed fixed part;
 * variable or compressed bytes go through var_ to other pages, and the slot keeps a reference to
 * them. Encode writes that reference and Read follows it back, both using work_ as scratch space.
 * Insert takes room from the page list that starts at data_avail in the file header, and Erase
 * gives room back to it. The scans ignore that list and walk the pages in file order.
 */
#include "engine/record_store.h"

#include <lz4.h>

#include <cstring>

#include "engine/byte_io.h"
#include "engine/page_allocator.h"
#include "engine/page_format.h"
#include "engine/page_layout.h"

namespace moldar::engine {

namespace {

using namespace layout;
constexpr size_t kHighWater = kDataHighWater, kUsed = kDataUsed, kFirstFree = kDataFirstFree, kInList = kDataInList,
                 kNextInList = kDataNextInList;

}  // namespace

uint32_t RecordStore::FirstDataPage() const { return ctx_->header->FirstStructurePage(); }

// Splits an address into page and slot, and accepts it only if it hits the exact start of a slot.
// With 4096-byte pages, address 12388 is page 3, offset 100; if slots began at 20 and were 40
// bytes long, that would be slot 2, while offset 101 would be refused. The outputs are set only on
// success.
bool RecordStore::Locate(uint32_t address, uint32_t* page, uint16_t* slot) const {
  const uint32_t ps = ctx_->PageSize();
  const uint32_t p = address / ps;
  const uint32_t off = address % ps;
  const FileDefinition& d = *ctx_->def;
  // The offset test must come before the subtraction below, which would otherwise go below zero.
  if (p < FirstDataPage() || p >= ctx_->header->page_count || off < kDataSlotsStart) return false;
  if ((off - kDataSlotsStart) % d.slot_size != 0) return false;
  const uint32_t s = static_cast<uint32_t>((off - kDataSlotsStart) / d.slot_size);  // off < page size
  if (s >= d.slots_per_page) return false;
  *page = p;
  *slot = static_cast<uint16_t>(s);
  return true;
}

// The inverse of Locate. It checks nothing, so page and slot must already be valid.
uint32_t RecordStore::AddressOf(uint32_t page, uint16_t slot) const {
  return page * ctx_->PageSize() + static_cast<uint32_t>(kDataSlotsStart) +
         static_cast<uint32_t>(slot) * ctx_->def->slot_size;
}

uint64_t RecordStore::StampOf(const uint8_t* slot) { return Load64(slot + kSlotStamp); }

Status RecordStore::Slot(uint32_t address, SlotRef* slot) {
  slot->address = address;
  return ReadSlot(address, &slot->data, &slot->page, &slot->index);
}

// Returns a pointer into the pager's page, not a copy. An address whose record was erased fails on
// the slot's flag, but one whose slot has been reused yields the new record. The page and index
// outputs are set before the page itself is checked.
Status RecordStore::ReadSlot(uint32_t address, const uint8_t** slot, uint32_t* page_out, uint16_t* index_out) {
  uint32_t page = 0;
  uint16_t s = 0;
  if (!Locate(address, &page, &s)) return RM_STATUS_INVALID_RECORD_ADDRESS;
  if (page_out) *page_out = page;
  if (index_out) *index_out = s;
  const uint8_t* p = nullptr;
  RM_TRY(ctx_->pager->Read(page, &p));
  if (PageTypeOf(p) != kPageData) return RM_STATUS_INVALID_RECORD_ADDRESS;
  // Insert raises the high-water mark as it first uses each slot, so nothing at or above the mark
  // has held a record.
  if (s >= Load16(p + kHighWater)) return RM_STATUS_INVALID_RECORD_ADDRESS;
  const uint8_t* sl = p + kDataSlotsStart + static_cast<size_t>(s) * ctx_->def->slot_size;
  if (sl[0] != kSlotUsed) return RM_STATUS_INVALID_RECORD_ADDRESS;
  *slot = sl;
  return kOk;
}

// Reads only the slot, so a record's variable part costs no further page reads here.
Status RecordStore::ReadInfo(uint32_t address, SlotInfo* info) {
  const uint8_t* sl = nullptr;
  RM_TRY(ReadSlot(address, &sl));
  info->stamp = Load64(sl + kSlotStamp);
  for (int i = 0; i < ctx_->def->order_numbers; ++i) {
    info->order[i] = Load64(sl + kSlotOrderNumbers + 8 * i);
  }
  return kOk;
}

// Rebuilds the record from the slot, the chain and the count of cut blanks. Lengths that
// contradict each other are reported as an I/O error rather than returned as a record.
Status RecordStore::Read(uint32_t address, std::vector<uint8_t>* record, SlotInfo* info) {
  const uint8_t* sl = nullptr;
  RM_TRY(ReadSlot(address, &sl));
  const FileDefinition& d = *ctx_->def;
  if (info) {
    info->stamp = Load64(sl + kSlotStamp);
    for (int i = 0; i < d.order_numbers; ++i) info->order[i] = Load64(sl + kSlotOrderNumbers + 8 * i);
  }
  if (!d.HasVarRef()) {
    record->assign(sl + d.fixed_offset, sl + d.fixed_offset + d.record_length);
    return kOk;
  }
  const uint8_t* ref = sl + d.var_ref_offset;
  const uint32_t vpage = Load32(ref + kRefPage);
  const uint16_t vfrag = Load16(ref + kRefFragment);
  const uint16_t stored = Load16(ref + kRefStored);
  const uint16_t expanded = Load16(ref + kRefExpanded);
  const uint16_t blanks = Load16(ref + kRefBlanks);
  // Copy what the slot holds before the chain's pages are read.
  uint8_t fixed[kMaxPageSize];
  if (!d.Compressed()) std::memcpy(fixed, sl + d.fixed_offset, d.record_length);
  work_.resize(stored);
  if (stored > 0) {
    // Page 0 in a reference means there is no chain, which fits only a stored length of zero.
    if (vpage == 0) return RM_STATUS_IO_ERROR;
    RM_TRY(var_.Read(vpage, vfrag, stored, work_.data()));
  }
  if (d.Compressed()) {
    if (stored > expanded) return RM_STATUS_IO_ERROR;
    record->resize(static_cast<size_t>(expanded) + blanks);
    // Equal lengths mean the bytes were stored raw, since Encode keeps the compressed form only
    // when it is shorter. For example, stored 120, expanded 200 and blanks 100 decompress to 200
    // bytes and are padded to a 300-byte record.
    if (stored == expanded) {
      if (stored) std::memcpy(record->data(), work_.data(), stored);
    } else {
      int r = LZ4_decompress_safe(reinterpret_cast<const char*>(work_.data()), reinterpret_cast<char*>(record->data()),
                                  stored, expanded);
      if (r != expanded) return RM_STATUS_IO_ERROR;
    }
    std::memset(record->data() + expanded, ' ', blanks);
    // In a compressed file the fixed part is inside the chain too, so the result must be at least
    // that long.
    if (record->size() < d.record_length) return RM_STATUS_IO_ERROR;
  } else {
    if (stored != expanded) return RM_STATUS_IO_ERROR;
    record->resize(static_cast<size_t>(d.record_length) + stored + blanks);
    std::memcpy(record->data(), fixed, d.record_length);
    if (stored) std::memcpy(record->data() + d.record_length, work_.data(), stored);
    std::memset(record->data() + d.record_length + stored, ' ', blanks);
  }
  if (record->size() > 65535) return RM_STATUS_IO_ERROR;
  return kOk;
}

// Fills the slot's fixed part and variable reference (a new chain).
Status RecordStore::Encode(const uint8_t* record, size_t length, uint8_t* sl) {
  const FileDefinition& d = *ctx_->def;
  if (!d.Compressed()) std::memcpy(sl + d.fixed_offset, record, d.record_length);
  if (!d.HasVarRef()) return kOk;
  // The caller must pass a length of at least record_length: the subtraction is unsigned and would
  // wrap.
  size_t var_len = length - d.record_length;
  size_t blanks = 0;
  // Only the variable part is trimmed, never the fixed part. With a fixed part of 100 and a length
  // of 130 whose last 20 bytes are blanks, blanks becomes 20 and 10 variable bytes remain.
  if (d.BlankTruncation()) {
    while (blanks < var_len && record[length - 1 - blanks] == ' ') ++blanks;
  }
  const uint8_t* body = d.Compressed() ? record : record + d.record_length;
  const size_t body_len = d.Compressed() ? length - blanks : var_len - blanks;
  const uint8_t* stored = body;
  size_t stored_len = body_len;
  if (d.Compressed() && body_len > 16) {
    work_.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(body_len))));
    int c = LZ4_compress_default(reinterpret_cast<const char*>(body), reinterpret_cast<char*>(work_.data()),
                                 static_cast<int>(body_len), static_cast<int>(work_.size()));
    // The result must be strictly shorter, because Read takes equal lengths as raw bytes.
    // Otherwise stored still points at the original body.
    if (c > 0 && static_cast<size_t>(c) < body_len) {
      stored = work_.data();
      stored_len = static_cast<size_t>(c);
    }
  }
  // These stay zero when nothing is stored; Read and OpenUsedSlot take page 0 as no chain.
  uint32_t vpage = 0;
  uint16_t vfrag = 0;
  if (stored_len > 0) {
    // The slot's page must stay put: VarStore only touches variable pages
    // and pages it allocates, all pinned for this operation.
    RM_TRY(var_.Write(stored, stored_len, &vpage, &vfrag));
  }
  uint8_t* ref = sl + d.var_ref_offset;
  Store32(ref + kRefPage, vpage);
  Store16(ref + kRefFragment, vfrag);
  Store16(ref + kRefStored, static_cast<uint16_t>(stored_len));
  // The lengths are kept in 16 bits, so a record must not exceed 65535 bytes, the limit Read also
  // enforces.
  Store16(ref + kRefExpanded, static_cast<uint16_t>(body_len));
  Store16(ref + kRefBlanks, static_cast<uint16_t>(blanks));
  return kOk;
}

static void WriteInfo(uint8_t* sl, const SlotInfo& info, int order_numbers) {
  sl[0] = kSlotUsed;
  Store64(sl + kSlotStamp, info.stamp);
  for (int i = 0; i < order_numbers; ++i) Store64(sl + kSlotOrderNumbers + 8 * i, info.order[i]);
}

// Uses the first page on the available list, or allocates one when the list is empty. Within the
// page, freed slots are reused before the high-water mark is raised.
Status RecordStore::Insert(const uint8_t* record, size_t length, const SlotInfo& info, uint32_t* address) {
  FileHeader* h = ctx_->header;
  const FileDefinition& d = *ctx_->def;
  // Another round happens only after a full page was taken off the list; the guard bounds the work
  // on a damaged one.
  for (int guard = 0;; ++guard) {
    if (guard > 1000000) return RM_STATUS_IO_ERROR;
    uint32_t page = h->data_avail;
    uint8_t* p = nullptr;
    if (page == 0) {
      RM_TRY(AllocatePage(ctx_, kPageData, &page, &p));
      // Slot 0 is a real slot, so an empty free list needs its own marker.
      Store16(p + kFirstFree, kNoSlot);
      p[kInList] = 1;
      h->data_avail = page;
    } else {
      if (page < FirstDataPage() || page >= h->page_count) return RM_STATUS_IO_ERROR;
      RM_TRY(ctx_->pager->Write(page, &p));
      if (PageTypeOf(p) != kPageData) return RM_STATUS_IO_ERROR;
    }
    uint16_t slot;
    const uint16_t free_slot = Load16(p + kFirstFree);
    const uint16_t high = Load16(p + kHighWater);
    if (free_slot != kNoSlot) {
      if (free_slot >= high) return RM_STATUS_IO_ERROR;
      slot = free_slot;
      const uint8_t* sl = p + kDataSlotsStart + static_cast<size_t>(slot) * d.slot_size;
      // A slot on the free list that is not marked free means damage; using it could overwrite a
      // live record.
      if (sl[0] != kSlotFree) return RM_STATUS_IO_ERROR;
      // A free slot keeps the index of the next free one right after its flag byte, so this pops
      // the head of the list.
      Store16(p + kFirstFree, Load16(sl + 1));
    } else if (high < d.slots_per_page) {
      slot = high;
      Store16(p + kHighWater, static_cast<uint16_t>(high + 1));
    } else {
      // Full page on the list: take it off.
      h->data_avail = Load32(p + kNextInList);
      p[kInList] = 0;
      Store32(p + kNextInList, 0);
      continue;
    }
    const uint16_t used = static_cast<uint16_t>(Load16(p + kUsed) + 1);
    Store16(p + kUsed, used);
    // A page leaves the list as soon as its last slot is taken: with 10 slots per page, when used
    // goes from 9 to 10. Erase relies on kInList to know whether to link it again.
    if (used >= d.slots_per_page) {
      h->data_avail = Load32(p + kNextInList);
      p[kInList] = 0;
      Store32(p + kNextInList, 0);
    }
    uint8_t* sl = p + kDataSlotsStart + static_cast<size_t>(slot) * d.slot_size;
    // Clears the old free-list link and whatever else the slot held.
    std::memset(sl, 0, d.slot_size);
    WriteInfo(sl, info, d.order_numbers);
    RM_TRY(Encode(record, length, sl));
    *address = AddressOf(page, slot);
    return kOk;
  }
}

// The common first half of Rewrite and Erase: makes the checks of ReadSlot on a page opened for
// writing, frees the old chain and zeroes the slot. The caller must then fill the slot or mark it
// free.
Status RecordStore::OpenUsedSlot(uint32_t address, uint32_t* page, uint16_t* slot, uint8_t** data, uint8_t** sl) {
  const FileDefinition& d = *ctx_->def;
  if (!Locate(address, page, slot)) return RM_STATUS_INVALID_RECORD_ADDRESS;
  RM_TRY(ctx_->pager->Write(*page, data));
  if (PageTypeOf(*data) != kPageData || *slot >= Load16(*data + kHighWater)) {
    return RM_STATUS_INVALID_RECORD_ADDRESS;
  }
  *sl = *data + kDataSlotsStart + static_cast<size_t>(*slot) * d.slot_size;
  if ((*sl)[0] != kSlotUsed) return RM_STATUS_INVALID_RECORD_ADDRESS;
  // The record's variable part goes with its old contents.
  if (d.HasVarRef()) {
    const uint8_t* ref = *sl + d.var_ref_offset;
    if (Load32(ref + kRefPage) != 0) {
      RM_TRY(var_.Free(Load32(ref + kRefPage), Load16(ref + kRefFragment)));
    }
  }
  std::memset(*sl, 0, d.slot_size);
  return kOk;
}

// The record keeps its address, whatever its new length. The new bytes must not lie in the old
// slot, which is zeroed before Encode copies from them, nor in work_, which Encode may overwrite.
Status RecordStore::Rewrite(uint32_t address, const uint8_t* record, size_t length, const SlotInfo& info) {
  uint32_t page = 0;
  uint16_t slot = 0;
  uint8_t* p = nullptr;
  uint8_t* sl = nullptr;
  RM_TRY(OpenUsedSlot(address, &page, &slot, &p, &sl));
  WriteInfo(sl, info, ctx_->def->order_numbers);
  return Encode(record, length, sl);
}

Status RecordStore::Erase(uint32_t address) {
  FileHeader* h = ctx_->header;
  uint32_t page = 0;
  uint16_t slot = 0;
  uint8_t* p = nullptr;
  uint8_t* sl = nullptr;
  RM_TRY(OpenUsedSlot(address, &page, &slot, &p, &sl));
  sl[0] = kSlotFree;
  Store16(sl + 1, Load16(p + kFirstFree));
  // The freed slot becomes the head of the page's free list. If the head was 5 and slot 3 is
  // erased, slot 3 stores 5 and the head becomes 3, so Insert reuses 3 first, then 5. The
  // high-water mark does not go down.
  Store16(p + kFirstFree, slot);
  Store16(p + kUsed, static_cast<uint16_t>(Load16(p + kUsed) - 1));
  // Only a page that had left the list is linked in again; linking one already there would
  // overwrite its next pointer and could close the list into a loop.
  if (!p[kInList]) {
    p[kInList] = 1;
    Store32(p + kNextInList, h->data_avail);
    h->data_avail = page;
  }
  return kOk;
}

// Finds the first used slot after the given position, which is itself excluded; slot -1 starts at
// the beginning of the page. When a page cannot be read, bad_page names it.
Status RecordStore::ScanForward(uint32_t page, int32_t slot, SlotRef* found, uint32_t* bad_page) {
  const FileDefinition& d = *ctx_->def;
  const uint32_t count = ctx_->header->page_count;
  if (page < FirstDataPage()) {
    page = FirstDataPage();
    slot = -1;
  }
  for (; page < count; ++page, slot = -1) {
    if (ctx_->pager->KnownNotData(page)) continue;
    const uint8_t* p = nullptr;
    if (ctx_->pager->Read(page, &p) != kOk) {
      *bad_page = page;
      return RM_STATUS_IO_ERROR;
    }
    if (PageTypeOf(p) != kPageData || Load16(p + kUsed) == 0) continue;
    // The cap keeps a damaged high-water mark from leading the loop past the page's last slot.
    const uint16_t high = std::min<uint16_t>(Load16(p + kHighWater), d.slots_per_page);
    for (int32_t s = slot + 1; s < high; ++s) {
      const uint8_t* sl = p + kDataSlotsStart + static_cast<size_t>(s) * d.slot_size;
      if (sl[0] == kSlotUsed) {
        *found = {AddressOf(page, static_cast<uint16_t>(s)), page, static_cast<uint16_t>(s), sl};
        return kOk;
      }
    }
  }
  return RM_STATUS_END_OF_FILE;
}

// The mirror of ScanForward: finds the last used slot before the given position. A page at or past
// the end of the file starts the search from the last page.
Status RecordStore::ScanBackward(uint32_t page, int32_t slot, SlotRef* found, uint32_t* bad_page) {
  const FileDefinition& d = *ctx_->def;
  const uint32_t count = ctx_->header->page_count;
  if (page >= count) {
    if (count == 0) return RM_STATUS_END_OF_FILE;
    page = count - 1;
    slot = 0x7FFFFFFF;
  }
  for (; page >= FirstDataPage(); --page, slot = 0x7FFFFFFF) {
    if (ctx_->pager->KnownNotData(page)) {
      // The page number is unsigned, so stepping down from 0 would wrap to the largest value; the
      // loop has to stop here instead.
      if (page == 0) break;
      continue;
    }
    const uint8_t* p = nullptr;
    if (ctx_->pager->Read(page, &p) != kOk) {
      *bad_page = page;
      return RM_STATUS_IO_ERROR;
    }
    if (PageTypeOf(p) != kPageData || Load16(p + kUsed) == 0) continue;
    const int32_t high = std::min<uint16_t>(Load16(p + kHighWater), d.slots_per_page);
    // The huge slot value stands for the end of the page: with a high-water mark of 12 the search
    // starts at slot 11, while a given slot 5 starts it at 4.
    for (int32_t s = std::min(slot, high) - 1; s >= 0; --s) {
      const uint8_t* sl = p + kDataSlotsStart + static_cast<size_t>(s) * d.slot_size;
      if (sl[0] == kSlotUsed) {
        *found = {AddressOf(page, static_cast<uint16_t>(s)), page, static_cast<uint16_t>(s), sl};
        return kOk;
      }
    }
    if (page == 0) break;
  }
  return RM_STATUS_END_OF_FILE;
}

}  // namespace moldar::engine
