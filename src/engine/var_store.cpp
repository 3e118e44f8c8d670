/*
 * Stores byte strings of varying length as chains of fragments spread over variable pages. In each
 * page a directory of 4-byte entries (offset, length) grows up from the front while fragments are
 * placed downwards from the end; an entry of length 0 is free for reuse. A fragment begins with
 * the page and directory index of the next one, and page 0 ends the chain. Write takes space from
 * the list of pages headed by var_avail, and Free puts pages back on it. Both Read and Free run
 * CheckPage before they rely on a page's directory.
 */
#include "engine/var_store.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/byte_io.h"
#include "engine/page_allocator.h"
#include "engine/page_format.h"
#include "engine/page_layout.h"

namespace moldar::engine {

namespace {

using namespace layout;
constexpr size_t kEntriesCount = kVarEntries, kFreeBytes = kVarFreeBytes, kLowest = kVarLowest, kInList = kVarInList,
                 kNextInList = kVarNextInList, kDirectory = kVarDirectory;
// Offsets and lengths are stored in 16 bits, so a fragment with its header may not be longer than
// this.
constexpr size_t kMaxFragment = 0xFFFF;

inline uint16_t Entries(const uint8_t* p) { return Load16(p + kEntriesCount); }
inline uint16_t DirOffset(const uint8_t* p, uint16_t e) { return Load16(p + kDirectory + 4 * e); }
inline uint16_t DirLength(const uint8_t* p, uint16_t e) { return Load16(p + kDirectory + 4 * e + 2); }

// Largest fragment payload the page can take now (after compaction).
size_t Room(const uint8_t* p) {
  const uint16_t n = Entries(p);
  bool spare_entry = false;
  // A free directory entry saves the 4 bytes that a new one would cost.
  for (uint16_t e = 0; e < n && !spare_entry; ++e) spare_entry = DirLength(p, e) == 0;
  size_t free = Load16(p + kFreeBytes);
  size_t need = kFragmentHeader + (spare_entry ? 0 : 4);
  // Returning here keeps the unsigned subtraction below from wrapping.
  if (free <= need) return 0;
  return std::min(free - need, kMaxFragment - kFragmentHeader);
}

void Compact(uint8_t* p, uint32_t page_size) {
  const uint16_t n = Entries(p);
  // Fragments are copied from a snapshot, since a new place may overlap the old place of one not
  // yet moved. Directory indexes stay as they are because chains refer to them; only offsets
  // change. The free byte count stays too, as it already includes the holes.
  std::vector<uint8_t> copy(p, p + page_size);
  uint32_t lowest = page_size;
  for (uint16_t e = 0; e < n; ++e) {
    uint16_t len = DirLength(p, e);
    if (len == 0) continue;
    lowest -= len;
    std::memcpy(p + lowest, copy.data() + DirOffset(p, e), len);
    Store16(p + kDirectory + 4 * e, static_cast<uint16_t>(lowest));
  }
  const size_t dir_end = kDirectory + 4 * n;
  if (lowest > dir_end) std::memset(p + dir_end, 0, lowest - dir_end);
  Store16(p + kLowest, static_cast<uint16_t>(lowest));
}

// Adds a fragment of `payload` bytes; returns its directory index.
uint16_t AddFragment(uint8_t* p, size_t payload, uint32_t page_size) {
  // The payload must not exceed Room(p), or the fragment will not fit even after Compact.
  uint16_t n = Entries(p);
  uint16_t e = n;
  for (uint16_t i = 0; i < n; ++i) {
    if (DirLength(p, i) == 0) {
      e = i;
      break;
    }
  }
  const size_t need = kFragmentHeader + payload;
  const size_t dir_extra = e == n ? 4 : 0;
  size_t lowest = Load16(p + kLowest);
  // A page size of 65536 would be stored as 0 in 16 bits, so 0 is read as the page's end.
  if (lowest == 0) lowest = page_size;
  // The free bytes may be scattered in holes; when the gap between directory and fragments is too
  // small, compacting joins them.
  if (lowest < kDirectory + 4 * n + dir_extra + need) {
    Compact(p, page_size);
    lowest = Load16(p + kLowest);
    if (lowest == 0) lowest = page_size;
  }
  lowest -= need;
  Store16(p + kLowest, static_cast<uint16_t>(lowest));
  Store16(p + kDirectory + 4 * e, static_cast<uint16_t>(lowest));
  Store16(p + kDirectory + 4 * e + 2, static_cast<uint16_t>(need));
  if (e == n) Store16(p + kEntriesCount, static_cast<uint16_t>(n + 1));
  Store16(p + kFreeBytes, static_cast<uint16_t>(Load16(p + kFreeBytes) - need - dir_extra));
  return e;
}

}  // namespace

Status VarStore::CheckPage(const uint8_t* p) const {
  const uint32_t ps = ctx_->PageSize();
  if (PageTypeOf(p) != kPageVariable) return RM_STATUS_IO_ERROR;
  // Whatever the checksum says, the page is used only when its directory
  // and fragments lie within it, never overlap the directory or lie below
  // the lowest offset, and add up with the free bytes: Compact and
  // AddFragment rely on each of these.
  const uint16_t n = Entries(p);
  const size_t dir_end = kDirectory + 4u * n;
  if (dir_end > ps) return RM_STATUS_IO_ERROR;
  size_t lowest = Load16(p + kLowest);
  // Reads 0 as the page's end, as AddFragment does.
  if (lowest == 0) lowest = ps;
  if (lowest > ps || lowest < dir_end) return RM_STATUS_IO_ERROR;
  size_t used = 0;
  for (uint16_t e = 0; e < n; ++e) {
    const size_t len = DirLength(p, e);
    if (len == 0) continue;
    const size_t off = DirOffset(p, e);
    if (len < kFragmentHeader || off < lowest || off + len > ps) return RM_STATUS_IO_ERROR;
    used += len;
  }
  // Free bytes must be exactly what directory and fragments leave: in a 4096-byte page with
  // dir_end 40 and 1000 bytes used, 3056.
  if (dir_end + used > ps || Load16(p + kFreeBytes) != ps - dir_end - used) return RM_STATUS_IO_ERROR;
  return kOk;
}

Status VarStore::Write(const uint8_t* data, size_t n, uint32_t* first_page, uint16_t* first_fragment) {
  FileHeader* h = ctx_->header;
  const uint32_t ps = ctx_->PageSize();
  struct Piece {
    uint32_t page;
    uint16_t fragment;
    size_t offset;
    size_t length;
  };
  // Works in two passes, since a fragment's link is known only once the next one is placed. Pieces
  // are remembered by page and index, not by pointer, because a later Compact may move them. n
  // must be above 0, as the first piece is what the caller gets back.
  std::vector<Piece> pieces;
  size_t done = 0;
  for (int guard = 0; done < n; ++guard) {
    if (guard > 100000) return RM_STATUS_IO_ERROR;
    uint32_t page = h->var_avail;
    uint8_t* p = nullptr;
    if (page == 0) {
      RM_TRY(AllocatePage(ctx_, kPageVariable, &page, &p));
      Store16(p + kFreeBytes, static_cast<uint16_t>(ps - kDirectory));
      Store16(p + kLowest, static_cast<uint16_t>(ps));
      p[kInList] = 1;
      Store32(p + kNextInList, 0);
      // The list was empty, so the new page becomes its only member.
      h->var_avail = page;
    } else {
      if (page >= h->page_count) return RM_STATUS_IO_ERROR;
      RM_TRY(ctx_->pager->Write(page, &p));
      RM_TRY(CheckPage(p));
    }
    const size_t want = std::min(n - done, kMaxFragment - kFragmentHeader);
    const size_t room = Room(p);
    // The last 20 bytes need room for just 20, but a longer rest needs at least 48, which avoids
    // chains of tiny fragments.
    if (room < std::min<size_t>(want, 48)) {
      // Too full to be worth a fragment: off the list.
      h->var_avail = Load32(p + kNextInList);
      p[kInList] = 0;
      Store32(p + kNextInList, 0);
      continue;
    }
    const size_t take = std::min(want, room);
    uint16_t e = AddFragment(p, take, ps);
    pieces.push_back({page, e, done, take});
    done += take;
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    uint8_t* p = nullptr;
    RM_TRY(ctx_->pager->Write(pieces[i].page, &p));
    uint8_t* f = p + DirOffset(p, pieces[i].fragment);
    const bool last = i + 1 == pieces.size();
    // Links the piece to its successor; the last one gets page 0, which Read and Free take as the
    // end.
    Store32(f, last ? 0 : pieces[i + 1].page);
    Store16(f + 4, last ? 0 : pieces[i + 1].fragment);
    std::memcpy(f + kFragmentHeader, data + pieces[i].offset, pieces[i].length);
  }
  *first_page = pieces.front().page;
  *first_fragment = pieces.front().fragment;
  return kOk;
}

Status VarStore::Read(uint32_t page, uint16_t fragment, size_t n, uint8_t* out) {
  const uint32_t ps = ctx_->PageSize();
  size_t got = 0;
  while (got < n) {
    // A chain that ends before n bytes were read arrives here with page 0 and fails.
    if (page == 0 || page >= ctx_->header->page_count) return RM_STATUS_IO_ERROR;
    const uint8_t* p = nullptr;
    RM_TRY(ctx_->pager->Read(page, &p));
    RM_TRY(CheckPage(p));
    if (fragment >= Entries(p)) return RM_STATUS_IO_ERROR;
    const uint16_t off = DirOffset(p, fragment);
    const uint16_t len = DirLength(p, fragment);
    // A fragment without payload is refused, so each turn adds at least one byte and even a
    // looping chain ends at n.
    if (len <= kFragmentHeader || off < kDirectory + 4u * Entries(p) || off + len > ps) {
      return RM_STATUS_IO_ERROR;
    }
    const size_t take = std::min<size_t>(len - kFragmentHeader, n - got);
    std::memcpy(out + got, p + off + kFragmentHeader, take);
    got += take;
    page = Load32(p + off);
    fragment = Load16(p + off + 4);
  }
  return kOk;
}

Status VarStore::Free(uint32_t page, uint16_t fragment) {
  FileHeader* h = ctx_->header;
  const uint32_t ps = ctx_->PageSize();
  for (int guard = 0; page != 0; ++guard) {
    if (guard > 100000 || page >= h->page_count) return RM_STATUS_IO_ERROR;
    uint8_t* p = nullptr;
    RM_TRY(ctx_->pager->Write(page, &p));
    RM_TRY(CheckPage(p));
    uint16_t n = Entries(p);
    if (fragment >= n) return RM_STATUS_IO_ERROR;
    const uint16_t off = DirOffset(p, fragment);
    const uint16_t len = DirLength(p, fragment);
    if (len < kFragmentHeader || off + len > ps) return RM_STATUS_IO_ERROR;
    // The link must be read before the fragment is cleared.
    const uint32_t next_page = Load32(p + off);
    const uint16_t next_fragment = Load16(p + off + 4);
    std::memset(p + off, 0, len);
    Store16(p + kDirectory + 4 * fragment, 0);
    Store16(p + kDirectory + 4 * fragment + 2, 0);
    uint32_t free = Load16(p + kFreeBytes) + len;
    // Only entries at the end may go, since removing one in the middle would shift indexes that
    // chains use. With lengths 80, 0 and 50, freeing the last leaves one entry and gains 50 + 8
    // bytes.
    while (n > 0 && DirLength(p, static_cast<uint16_t>(n - 1)) == 0) {
      --n;
      free += 4;
    }
    Store16(p + kEntriesCount, n);
    Store16(p + kFreeBytes, static_cast<uint16_t>(free));
    // With no fragment left, the whole space opens again without a Compact.
    if (n == 0) Store16(p + kLowest, static_cast<uint16_t>(ps));
    // A page rejoins the list once a quarter is free, 1024 bytes of 4096. The flag keeps a page
    // already listed from being linked twice, which would corrupt the list.
    if (!p[kInList] && free >= ps / 4) {
      p[kInList] = 1;
      Store32(p + kNextInList, h->var_avail);
      h->var_avail = page;
    }
    page = next_page;
    fragment = next_fragment;
  }
  return kOk;
}

}  // namespace moldar::engine
