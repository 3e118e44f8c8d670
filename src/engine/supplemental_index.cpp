/*
 * Adds a key to a file that has records, or drops one added that way, by editing the definition,
 * the header and the key trees inside one SchemaChange. Adding parses the specs, appends the
 * segments, lets Rekey bring the key list up to date and then enters the records one by one.
 * Dropping frees the key's tree, renumbers the later trees and closes the gaps in the header
 * arrays before Rekey. Work on pages that fails leads to Abandon; only Commit at the end makes the
 * change take effect.
 */
#include "engine/supplemental_index.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "engine/byte_io.h"
#include "engine/file_definition.h"
#include "engine/page_allocator.h"
#include "engine/page_format.h"
#include "engine/page_layout.h"
#include "engine/schema_change.h"

namespace moldar::engine {

Status ParseKeySpec(const uint8_t* file_spec, size_t length, std::vector<SegmentDef>* out, size_t* used) {
  out->clear();
  size_t offset = 0;
  for (;;) {
    // Checked before each decode, so a chain of segments that never ends stops at the limit.
    if (out->size() >= static_cast<size_t>(kMaxSegments)) return RM_STATUS_INVALID_KEY_COUNT;
    if (offset + kSegmentSpecSize > length) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
    SegmentDef s;
    RM_TRY(DecodeSegmentSpec(file_spec + offset, &s));
    s.flags |= RM_KEY_SUPPLEMENTAL;
    out->push_back(s);
    offset += kSegmentSpecSize;
    // The segmented flag says that another segment of the same key follows. If only the first of
    // two specs carries it, both are read and *used covers two specs.
    if (!(s.flags & RM_KEY_SEGMENTED)) break;
  }
  *used = offset;
  return kOk;
}

namespace {

// Every page of key k's tree (interior pages first, then leaves), checked
// as it is walked: a damaged tree gives 2.
Status TreePages(SchemaChange& c, int k, std::vector<uint32_t>* pages) {
  pages->clear();
  const uint32_t root = c.Header().roots[k];
  if (root == 0) return kOk;
  const uint32_t count = c.Header().page_count;
  const size_t key_size = c.Def().keys[k].key_size;
  // A page met twice, by a loop or by two parents, is damage; refusing it also guarantees that the
  // walk ends.
  std::set<uint32_t> seen;
  std::vector<uint32_t> level{root};
  while (!level.empty()) {
    std::vector<uint32_t> next;
    for (uint32_t page : level) {
      if (page == 0 || page >= count || !seen.insert(page).second) return RM_STATUS_IO_ERROR;
      const uint8_t* p = nullptr;
      RM_TRY(c.GetPager().Read(page, &p));
      if (p[layout::kTreeKey] != k) return RM_STATUS_IO_ERROR;
      pages->push_back(page);
      if (PageTypeOf(p) == kPageLeaf) continue;
      if (PageTypeOf(p) != kPageInterior) return RM_STATUS_IO_ERROR;
      const uint16_t n = Load16(p + layout::kTreeCount);
      // The entry count comes from the page, so it is checked against the page size before any
      // child number is read through it.
      if (layout::kTreeEntries + n * (key_size + 4) > c.GetPager().PageSize()) return RM_STATUS_IO_ERROR;
      // An interior page with n entries has n + 1 children: the leftmost one and one behind each
      // key.
      next.push_back(Load32(p + layout::kTreeLeftmost));
      for (uint16_t i = 0; i < n; ++i) {
        next.push_back(Load32(p + layout::kTreeEntries + i * (key_size + 4) + key_size));
      }
    }
    c.NextOperation();
    level = std::move(next);
  }
  return kOk;
}

// Enters every record into the new key k. 5 when a unique key meets a
// value twice.
Status BuildEntries(SchemaChange& c, int k) {
  const FileDefinition& d = c.Def();
  const KeyDef& kd = d.keys[k];
  BTree& tree = c.Tree(k);
  RecordStore& store = c.Store();
  std::vector<uint8_t> record;
  KeyValue v;
  uint32_t page = 0;
  int32_t slot = -1;
  // Each scan resumes from the page and slot of the record found last; slot -1 on page 0 starts
  // before the first.
  for (uint64_t n = 0;; ++n) {
    SlotRef found;
    uint32_t bad_page = 0;
    Status s = store.ScanForward(page, slot, &found, &bad_page);
    if (s == RM_STATUS_END_OF_FILE) return kOk;
    RM_TRY(s);
    const uint32_t address = found.address;
    page = found.page;
    slot = found.index;
    SlotInfo info;
    RM_TRY(store.Read(address, &record, &info));
    MakeKeyValue(d, k, record, info.stamp, &v);
    // A record whose key value is null gets no entry and so cannot clash in a unique key.
    if (!v.null) {
      if (!kd.Duplicates()) {
        TreePos pos;
        bool taken = false;
        const auto* key = reinterpret_cast<const uint8_t*>(v.key.data());
        RM_TRY(tree.Seek(key, kd.encoded_length, false, &pos, &taken));
        if (taken) {
          const uint8_t* e = nullptr;
          RM_TRY(tree.At(pos, &e));
          // Seek may land on a neighbouring entry, so only equal key bytes count as a duplicate.
          if (std::memcmp(e, key, kd.encoded_length) == 0) return RM_STATUS_DUPLICATE_KEY;
        }
      }
      RM_TRY(c.AddEntry(k, v, address));
    }
    if (n % 64 == 63) c.NextOperation();
  }
}

template <typename T, size_t N>
void EraseAt(std::array<T, N>& a, size_t at, size_t n) {
  // Closes the gap and clears the tail: {5, 7, 9, 0} with at 1 and n 1 becomes {5, 9, 0, 0}.
  std::copy(a.begin() + at + n, a.end(), a.begin() + at);
  std::fill(a.end() - n, a.end(), T{});
}

}  // namespace

Status AddSupplementalIndex(RecordFile& f, const uint8_t* file_spec, size_t length) {
  if (file_spec == nullptr) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  std::vector<SegmentDef> segments;
  size_t used = 0;
  // Parsed before the change begins, so a malformed spec fails without touching the file.
  RM_TRY(ParseKeySpec(file_spec, length, &segments, &used));
  SchemaChange c(f);
  RM_TRY(c.Begin());
  FileDefinition& d = c.Def();
  if (d.keys.size() >= static_cast<size_t>(kMaxKeys) ||
      d.segments.size() + segments.size() > static_cast<size_t>(kMaxSegments)) {
    return RM_STATUS_INVALID_KEY_COUNT;
  }
  const bool alternate =
      std::any_of(segments.begin(), segments.end(), [](const SegmentDef& s) { return s.flags & RM_KEY_ALT_COLLATING; });
  // A file that already has a collating sequence keeps it, and bytes after the segment specs are
  // not looked at.
  if (alternate && !d.has_collation) {
    // The file takes the sequence that comes with the key.
    if (used + kCollationSpecSize > length || file_spec[used] != kCollationSignature) {
      return RM_STATUS_INVALID_COLLATING_SEQUENCE;
    }
    std::memcpy(d.collation_spec.data(), file_spec + used, kCollationSpecSize);
    d.has_collation = true;
  }
  const size_t first_segment = d.segments.size();
  d.segments.insert(d.segments.end(), segments.begin(), segments.end());
  ++d.added_keys;
  Status s = c.Rekey();
  if (s != kOk) {
    c.Abandon();
    return s;
  }
  // Taken after Rekey, when the new key is the last in the list.
  const int k = static_cast<int>(d.keys.size()) - 1;
  FileHeader& h = c.Header();
  // Root 0 means a tree without pages. Entry counts are kept per key but distinct counts per
  // segment, so every new segment's count is reset too.
  h.roots[k] = 0;
  h.entries[k] = 0;
  for (size_t i = first_segment; i < d.segments.size(); ++i) h.distinct[i] = 0;
  s = BuildEntries(c, k);
  if (s != kOk) {
    c.Abandon();
    return s;
  }
  return c.Commit();
}

Status DropSupplementalIndex(RecordFile& f, int k) {
  if (k < 0 || k >= static_cast<int>(f.Def().keys.size())) return RM_STATUS_INVALID_KEY_NUMBER;
  SchemaChange c(f);
  RM_TRY(c.Begin());
  FileDefinition& d = c.Def();
  const int keys = static_cast<int>(d.keys.size());
  // Tested again, now against the definition this change works on.
  if (k >= keys) return RM_STATUS_INVALID_KEY_NUMBER;
  // Added keys are the last ones: with 5 keys of which 2 were added, 0 to 2 are refused and 3 and
  // 4 may go.
  if (k < keys - d.added_keys) return RM_STATUS_OPERATION_NOT_ALLOWED;
  // Handles of other processes stand on key numbers that are about to move.
  if (k + 1 < keys && c.SharedWithOthers()) return RM_STATUS_FILE_IN_USE;
  std::vector<uint32_t> pages;
  // The page list is complete before the first page is freed, because the walk finds children by
  // reading their parents.
  Status s = TreePages(c, k, &pages);
  for (size_t i = 0; s == kOk && i < pages.size(); ++i) s = FreePage(c.Context(), pages[i]);
  // The trees after it take the key number one lower.
  for (int later = k + 1; s == kOk && later < keys; ++later) {
    // The walk expects the old key number on every page, so it must finish before the pages are
    // relabelled.
    s = TreePages(c, later, &pages);
    for (size_t i = 0; s == kOk && i < pages.size(); ++i) {
      uint8_t* p = nullptr;
      s = c.GetPager().Write(pages[i], &p);
      if (s == kOk) p[layout::kTreeKey] = static_cast<uint8_t>(later - 1);
    }
  }
  if (s != kOk) {
    c.Abandon();
    return s;
  }
  // The segment range is needed in the old numbering, so the arrays are cut before Rekey. With
  // keys of 1, 2 and 1 segments, dropping key 1 removes one root but distinct counts 1 and 2.
  const KeyDef kd = d.keys[k];
  FileHeader& h = c.Header();
  EraseAt(h.roots, k, 1);
  EraseAt(h.entries, k, 1);
  EraseAt(h.distinct, kd.first_segment, kd.segment_count);
  d.segments.erase(d.segments.begin() + kd.first_segment, d.segments.begin() + kd.first_segment + kd.segment_count);
  --d.added_keys;
  s = c.Rekey();
  if (s != kOk) {
    c.Abandon();
    return s;
  }
  return c.Commit();
}

}  // namespace moldar::engine
