/*
 * Carries a change of definition, keys or cipher through the record file's own pager, commit and
 * rollback. Begin takes the writer lock and opens a pager operation, both held until the
 * destructor ends them. Edits to the definition stay in memory until Commit encodes them into the
 * definition pages; committed_ keeps the last committed definition, which Abandon puts back.
 */
#include "engine/schema_change.h"

#include <cstring>
#include <vector>

#include "engine/page_format.h"

namespace moldar::engine {

SchemaChange::SchemaChange(RecordFile& f) : f_(f), committed_(f.def_) {}

SchemaChange::~SchemaChange() {
  if (!begun_) return;
  // Pages of a batch that Begin could not commit are kept; other uncommitted pages are rolled back
  // while the writer lock is still held.
  if (!keep_pending_ && f_.pager_->DirtyCount() > 0) Abandon();
  f_.EndOperation();
  f_.ReleaseWriter();
}

Status SchemaChange::Begin() {
  if (f_.broken_) return RM_STATUS_IO_ERROR;
  if (!f_.writable_) return RM_STATUS_ACCESS_DENIED;
  RM_TRY(f_.BeginWrite());
  // The writer lock brought the definition up to date.
  committed_ = f_.def_;
  f_.BeginOperation();
  begun_ = true;
  if (f_.pager_->DirtyCount() > 0) {
    const Status s = f_.Commit();
    // A batch that cannot be committed stays for a later try.
    keep_pending_ = s != kOk;
    return s;
  }
  return kOk;
}

bool SchemaChange::SharedWithOthers() { return !f_.Alone(); }

void SchemaChange::RebuildTrees() {
  f_.trees_.clear();
  for (size_t k = 0; k < f_.def_.keys.size(); ++k) {
    f_.trees_.push_back(std::make_unique<BTree>(&f_.ctx_, static_cast<int>(k)));
  }
}

Status SchemaChange::Rekey() {
  FileDefinition& d = f_.def_;
  const uint16_t slot_size = d.slot_size, per_page = d.slots_per_page;
  const uint16_t fixed = d.fixed_offset, var_ref = d.var_ref_offset, orders = d.order_numbers;
  RM_TRY(DeriveLayout(&d));
  // Existing records sit in slots laid out by these five values, so a key change that alters one
  // is refused before the header or trees change.
  if (d.slot_size != slot_size || d.slots_per_page != per_page || d.fixed_offset != fixed ||
      d.var_ref_offset != var_ref || d.order_numbers != orders) {
    return RM_STATUS_INVALID_KEY_COUNT;  // the records would have to move
  }
  f_.header_.key_count = static_cast<uint8_t>(d.keys.size());
  f_.header_.segment_count = static_cast<uint8_t>(d.segments.size());
  RebuildTrees();
  return kOk;
}

void SchemaChange::NextOperation() {
  f_.EndOperation();
  f_.BeginOperation();
}

Status SchemaChange::WriteDefinition() {
  const uint32_t ps = f_.pager_->PageSize();
  const size_t body = ps - kPageHeaderSize;
  const uint16_t pages = f_.header_.definition_pages;
  std::vector<uint8_t> blob(static_cast<size_t>(pages) * body, 0);
  if (blob.size() < kDefinitionSize) return RM_STATUS_IO_ERROR;
  EncodeDefinition(f_.def_, blob.data());
  for (uint32_t i = 1; i <= pages; ++i) {
    uint8_t* p = nullptr;
    RM_TRY(f_.pager_->Write(i, &p));
    if (PageTypeOf(p) != kPageDefinition) return RM_STATUS_IO_ERROR;
    // Page i takes the blob from (i - 1) * body: page 1 from 0, page 2 from body.
    std::memcpy(p + kPageHeaderSize, blob.data() + (i - 1) * body, body);
    f_.WriteCopy(i, p);
  }
  return kOk;
}

Status SchemaChange::Commit() {
  Status s = WriteDefinition();
  if (s == kOk) s = f_.Commit();
  // Also reached when only some definition pages were written.
  if (s != kOk) {
    Abandon();
    return s;
  }
  committed_ = f_.def_;
  ++f_.change_counter_;
  return kOk;
}

void SchemaChange::Abandon() {
  f_.Rollback();
  f_.def_ = committed_;
  RebuildTrees();
}

void SchemaChange::SetCipher(std::unique_ptr<PageCipher> cipher) {
  // The pager gets a raw pointer, so it is switched before the assignment destroys the old cipher.
  f_.pager_->SetCipher(cipher.get());
  f_.cipher_ = std::move(cipher);
}

void SchemaChange::Install(RecordFile& f, std::unique_ptr<PageCipher> cipher) {
  f.pager_->SetCipher(cipher.get());
  f.cipher_ = std::move(cipher);
}

}  // namespace moldar::engine
