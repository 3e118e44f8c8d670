#include "engine/owner_access.h"

#include <algorithm>
#include <memory>

#include "engine/page_format.h"
#include "engine/schema_change.h"
#include "engine/wide_page_cipher.h"

namespace moldar::engine {

namespace {

// Rewrites, from the definition's conversion page on, every page holding
// record data that is not yet as the conversion wants it (read straight
// from the file, a page tells by its encrypted flag), one batch per
// commit. The last commit ends the conversion (and, decrypting, takes the
// owner away).
Status Convert(SchemaChange& c, bool decrypting) {
  FileDefinition& d = c.Def();
  const uint32_t first = c.Header().FirstStructurePage();
  uint32_t page = std::max(d.owner.conversion_page, first);
  c.GetPager().DropAll();  // nothing is changed yet; every flag below comes from the file
  for (;;) {
    const uint32_t count = c.Header().page_count;
    uint32_t changed = 0;
    while (page < count && changed < kConversionBatch) {
      const uint8_t* p = nullptr;
      // A damaged page stays as it is: nothing can be read from it.
      if (c.GetPager().Read(page, &p) == kOk && WidePageCipher::Enciphered(PageTypeOf(p)) &&
          ((p[kPageFlags] & kPageFlagEncrypted) != 0) == decrypting) {
        uint8_t* w = nullptr;
        RM_TRY(c.GetPager().Write(page, &w));
        ++changed;
      }
      ++page;
      if (page % 64 == 0) c.NextOperation();
    }
    const bool done = page >= count;
    if (done) {
      d.owner.conversion = kConversionNone;
      d.owner.conversion_page = 0;
      if (decrypting) ClearOwnerData(&d.owner);
    } else {
      d.owner.conversion_page = page;
    }
    RM_TRY(c.Commit());
    if (done) return kOk;
    c.NextOperation();
  }
}

}  // namespace

Status AdmitOwner(RecordFile& f, const uint8_t* data, const uint16_t* length, OwnerAdmission* out) {
  *out = OwnerAdmission{};
  // The owner as the file has it now (another process may have changed it).
  OwnerData o;
  for (int attempt = 0;; ++attempt) {
    RM_TRY(f.BeginRead());
    o = f.Def().owner;
    if (f.EndRead()) break;
    if (attempt > 1000) return RM_STATUS_FILE_IN_USE;
  }
  if (o.mode == kNoOwner) return kOk;
  const bool given = data != nullptr && length != nullptr && *length > 0 && data[0] != 0;
  DataKey key;
  if (given) {
    OwnerName name;
    if (!name.Take(data, length)) return RM_STATUS_INVALID_OWNER;
    RM_TRY(CheckOwner(o, name, f.Salt(), &key));
    out->owner = true;
  } else {
    if (!OwnerAllowsReading(o.mode)) return RM_STATUS_INVALID_OWNER;
    out->read_only = true;
    if (OwnerEncrypts(o.mode)) RM_TRY(ReadingKey(o, f.Salt(), &key));
  }
  if (OwnerEncrypts(o.mode) && SchemaChange::CipherOf(f) == nullptr) {
    auto cipher = std::make_unique<WidePageCipher>(key);
    cipher->SetEncryptWrites(o.conversion != kConversionDecrypting);
    SchemaChange::Install(f, std::move(cipher));
  }
  // An unfinished conversion is finished now; when it cannot be, the file
  // still reads and writes (pages of both kinds), and the next open tries
  // again.
  if (o.conversion != kConversionNone && f.Writable() && !f.InTransaction()) FinishConversion(f);
  return kOk;
}

Status SetFileOwner(RecordFile& f, const OwnerName& name, uint8_t mode) {
  SchemaChange c(f);
  RM_TRY(c.Begin());
  FileDefinition& d = c.Def();
  if (d.owner.mode != kNoOwner) return RM_STATUS_OWNER_ALREADY_SET;
  const bool encrypt = OwnerEncrypts(mode);
  // Another process that has the file open could not read it encrypted.
  if (encrypt && c.SharedWithOthers()) return RM_STATUS_FILE_IN_USE;
  DataKey key;
  RM_TRY(MakeOwner(name, mode, f.Salt(), &d.owner, &key));
  if (!encrypt) return c.Commit();
  c.SetCipher(std::make_unique<WidePageCipher>(key));
  d.owner.conversion = kConversionEncrypting;
  d.owner.conversion_page = 0;
  const Status s = Convert(c, false);
  if (s != kOk && c.Def().owner.mode == kNoOwner) c.SetCipher(nullptr);  // not even the first commit
  return s;
}

Status ClearFileOwner(RecordFile& f) {
  SchemaChange c(f);
  RM_TRY(c.Begin());
  FileDefinition& d = c.Def();
  if (d.owner.mode == kNoOwner) return kOk;
  if (!OwnerEncrypts(d.owner.mode)) {
    ClearOwnerData(&d.owner);
    return c.Commit();
  }
  // Another process that has the file open would go on encrypting what it writes.
  if (c.SharedWithOthers()) return RM_STATUS_FILE_IN_USE;
  auto* cipher = static_cast<WidePageCipher*>(c.Cipher());
  if (cipher == nullptr) return RM_STATUS_INVALID_OWNER;
  const bool encrypting = cipher->EncryptWrites();
  cipher->SetEncryptWrites(false);
  d.owner.conversion = kConversionDecrypting;
  d.owner.conversion_page = 0;
  const Status s = Convert(c, true);
  if (s == kOk) {
    c.SetCipher(nullptr);
  } else if (c.Def().owner.conversion != kConversionDecrypting) {
    cipher->SetEncryptWrites(encrypting);  // not even the first commit
  }
  return s;
}

Status FinishConversion(RecordFile& f) {
  SchemaChange c(f);
  // Not while another process has the file: it may be writing (an open
  // would wait for it), and it goes on reading either kind of page.
  if (c.SharedWithOthers()) return RM_STATUS_FILE_IN_USE;
  RM_TRY(c.Begin());
  const uint8_t conversion = c.Def().owner.conversion;
  if (conversion == kConversionNone) return kOk;
  if (c.Cipher() == nullptr) return RM_STATUS_INVALID_OWNER;
  const bool decrypting = conversion == kConversionDecrypting;
  RM_TRY(Convert(c, decrypting));
  if (decrypting) c.SetCipher(nullptr);
  return kOk;
}

}  // namespace moldar::engine
