/*
 * Checks an open record file against itself and puts contradictions into the report as lines of
 * text. Pages are claimed by the structure that holds them, so a page used twice or by nothing
 * shows up. The passes build on each other: the page scan collects record addresses, list flags
 * and variable fragments, the record pass reads those records and works out their key entries, and
 * the tree pass compares these with the leaves. A file can also be opened by path, checked and
 * closed in one call.
 */
#include "engine/integrity.h"

#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <unordered_map>

#include "engine/byte_io.h"
#include "engine/page_format.h"
#include "engine/page_layout.h"

namespace moldar::engine {

using namespace layout;

std::string IntegrityReport::Summary() const {
  std::ostringstream out;
  out << records << " records, " << pages << " pages";
  for (const std::string& p : problems) out << "\n  " << p;
  return out.str();
}

namespace {

// Good for one Run: addresses_, records_ and expected_entries_ are built up and not cleared, so a
// second run would count records twice. The file and the report must outlive the object.
class Checker {
 public:
  Checker(RecordFile& f, IntegrityReport* r)
      : f_(f), r_(r), h_(f.Header()), d_(f.Def()), ps_(f.GetPager().PageSize()) {}

  void Run() {
    r_->problems.clear();
    r_->pages = h_.page_count;
    owner_.assign(h_.page_count, 0);
    for (uint32_t p = 0; p < h_.FirstStructurePage() && p < h_.page_count; ++p) Claim(p, kHeaderOwner);
    CheckFreeList();
    // Must precede the list and record checks, which use the sets and addresses it fills; the
    // trees in turn need records_ from CheckRecords.
    ScanPages();
    CheckAvailList(h_.data_avail, kPageData, kDataInList, kDataNextInList, "data");
    CheckAvailList(h_.var_avail, kPageVariable, kVarInList, kVarNextInList, "variable");
    CheckRecords();
    for (size_t k = 0; k < d_.keys.size(); ++k) CheckTree(static_cast<int>(k));
    for (uint32_t p = 0; p < h_.page_count; ++p) {
      if (owner_[p] == 0) Problem("page " + std::to_string(p) + " belongs to nothing");
    }
    r_->records = static_cast<uint32_t>(records_.size());
  }

 private:
  // Each key's tree claims with kTreeOwner plus its key number, key 3 with 8, so this value has to
  // stay the highest.
  static constexpr int kHeaderOwner = 1, kFreeOwner = 2, kDataOwner = 3, kVarOwner = 4, kTreeOwner = 5;

  void Problem(const std::string& text) {
    // Problems after the 50th are dropped, which bounds the report for a badly damaged file.
    if (r_->problems.size() < 50) r_->problems.push_back(text);
  }

  // Copies the page out, so the bytes stay usable after EndOperation. False means past the end or
  // unreadable, and the caller decides what to report.
  bool Page(uint32_t p, std::vector<uint8_t>* out) {
    if (p >= h_.page_count) return false;
    f_.BeginOperation();
    const uint8_t* data = nullptr;
    Status s = f_.GetPager().Read(p, &data);
    if (s == kOk) out->assign(data, data + ps_);
    f_.EndOperation();
    return s == kOk;
  }

  void Claim(uint32_t p, int owner) {
    if (p >= owner_.size()) {
      Problem("page " + std::to_string(p) + " is past the end of the file");
      return;
    }
    if (owner_[p] != 0) Problem("page " + std::to_string(p) + " belongs to two structures");
    owner_[p] = owner;
  }

  void CheckFreeList() {
    uint32_t p = h_.free_head;
    uint32_t n = 0;
    std::vector<uint8_t> page;
    // The bound ends a list that loops: with 10 pages the walk stops after 11 steps, more than a
    // sound list could have.
    while (p != 0 && n <= h_.page_count) {
      if (!Page(p, &page)) {
        Problem("free page " + std::to_string(p) + " cannot be read");
        return;
      }
      if (PageTypeOf(page.data()) != kPageFree) Problem("free list holds page " + std::to_string(p));
      Claim(p, kFreeOwner);
      ++n;
      p = Load32(page.data() + kFreeNext);
    }
    if (n != h_.free_count) {
      Problem("free list has " + std::to_string(n) + " pages, header says " + std::to_string(h_.free_count));
    }
  }

  void ScanPages() {
    std::vector<uint8_t> page;
    for (uint32_t p = h_.FirstStructurePage(); p < h_.page_count; ++p) {
      if (!Page(p, &page)) {
        Problem("page " + std::to_string(p) + " is damaged");
        // Keeps Run from reporting the page again as belonging to nothing; Node turns the mark
        // into a tree claim if a tree leads here.
        owner_[p] = -1;
        continue;
      }
      const uint8_t* q = page.data();
      switch (PageTypeOf(q)) {
        case kPageData:
          Claim(p, kDataOwner);
          CheckDataPage(p, q);
          break;
        case kPageVariable:
          Claim(p, kVarOwner);
          CheckVarPage(p, q);
          break;
        case kPageLeaf:
        case kPageInterior:
        case kPageFree:
          break;  // claimed by their tree or the free list
        default:
          Problem("page " + std::to_string(p) + " has no known type");
      }
      // Gathers the pages flagged as listed, which CheckAvailList compares with the list itself.
      if (q[kDataInList] && PageTypeOf(q) == kPageData) in_data_list_.insert(p);
      if (q[kVarInList] && PageTypeOf(q) == kPageVariable) in_var_list_.insert(p);
    }
  }

  void CheckDataPage(uint32_t p, const uint8_t* q) {
    const uint16_t high = Load16(q + kDataHighWater);
    const uint16_t used = Load16(q + kDataUsed);
    if (high > d_.slots_per_page) Problem("data page " + std::to_string(p) + " high-water mark too big");
    uint16_t counted = 0;
    for (uint16_t s = 0; s < std::min<uint16_t>(high, d_.slots_per_page); ++s) {
      const uint8_t state = q[kDataSlotsStart + static_cast<size_t>(s) * d_.slot_size];
      if (state == kSlotUsed) {
        ++counted;
        addresses_.push_back(f_.Store().AddressOf(p, s));
      } else if (state != kSlotFree) {
        Problem("data page " + std::to_string(p) + " slot " + std::to_string(s) + " has a bad state");
      }
    }
    if (counted != used) Problem("data page " + std::to_string(p) + " used count is wrong");
    // The free-slot chain covers exactly the free slots below the mark.
    uint16_t s = Load16(q + kDataFirstFree);
    uint16_t chain = 0;
    std::set<uint16_t> seen;
    // A free slot holds the number of the next one right after its state byte. A mark of 10 with 7
    // used slots needs a chain of 3; a repeated slot, a used one or one at or above the mark
    // breaks it.
    while (s != kNoSlot && chain <= high) {
      if (s >= high || q[kDataSlotsStart + static_cast<size_t>(s) * d_.slot_size] != kSlotFree ||
          !seen.insert(s).second) {
        Problem("data page " + std::to_string(p) + " free-slot chain is broken");
        return;
      }
      ++chain;
      s = Load16(q + kDataSlotsStart + static_cast<size_t>(s) * d_.slot_size + 1);
    }
    if (chain != high - counted) Problem("data page " + std::to_string(p) + " loses free slots");
  }

  void CheckVarPage(uint32_t p, const uint8_t* q) {
    const uint16_t n = Load16(q + kVarEntries);
    const size_t dir_end = kVarDirectory + 4u * n;
    if (dir_end > ps_) {
      Problem("variable page " + std::to_string(p) + " directory too big");
      return;
    }
    size_t used = 0;
    std::vector<std::pair<uint16_t, uint16_t>> spans;
    for (uint16_t e = 0; e < n; ++e) {
      const uint16_t off = Load16(q + kVarDirectory + 4 * e);
      const uint16_t len = Load16(q + kVarDirectory + 4 * e + 2);
      if (len == 0) continue;
      if (len < kFragmentHeader || off < dir_end || off + len > ps_) {
        Problem("variable page " + std::to_string(p) + " fragment " + std::to_string(e) + " out of bounds");
        continue;
      }
      used += len;
      spans.push_back({off, len});
      // No users so far; MarkChain counts them. Fragments out of bounds never get here, so a chain
      // into one is reported as missing.
      fragments_[Key(p, e)] = 0;
    }
    std::sort(spans.begin(), spans.end());
    // The spans are sorted by offset, so comparing neighbours is enough to find an overlap: 50
    // bytes at 100 end at 150 and collide with a fragment at 140.
    for (size_t i = 1; i < spans.size(); ++i) {
      if (spans[i - 1].first + spans[i - 1].second > spans[i].first) {
        Problem("variable page " + std::to_string(p) + " fragments overlap");
      }
    }
    // Free bytes are whatever the directory and the fragments leave, wherever the gaps lie: 4096 -
    // 40 - 1000 gives 3056.
    if (Load16(q + kVarFreeBytes) != ps_ - dir_end - used) {
      Problem("variable page " + std::to_string(p) + " free-byte count is wrong");
    }
    if (n > 0 && Load16(q + kVarDirectory + 4 * (n - 1) + 2) == 0) {
      Problem("variable page " + std::to_string(p) + " directory ends in an unused entry");
    }
  }

  // Puts both numbers in one map key: page 3, fragment 2 gives 3 * 65536 + 2 = 196610.
  static uint64_t Key(uint32_t page, uint16_t fragment) { return (uint64_t{page} << 16) | fragment; }

  void CheckAvailList(uint32_t head, uint8_t type, size_t in_list, size_t next, const char* what) {
    std::set<uint32_t> listed;
    std::vector<uint8_t> page;
    for (uint32_t p = head; p != 0;) {
      if (!listed.insert(p).second || listed.size() > h_.page_count) {
        Problem(std::string(what) + " free-space list loops");
        return;
      }
      if (!Page(p, &page) || PageTypeOf(page.data()) != type || !page[in_list]) {
        Problem(std::string(what) + " free-space list holds page " + std::to_string(p));
        return;
      }
      p = Load32(page.data() + next);
    }
    // Reached only when the whole list was walked, so listed is complete. A flagged page that the
    // list misses makes the sets differ.
    const std::set<uint32_t>& flagged = type == kPageData ? in_data_list_ : in_var_list_;
    if (flagged != listed) Problem(std::string(what) + " pages marked listed are not all on the list");
  }

  void CheckRecords() {
    if (addresses_.size() != h_.record_count) {
      Problem(std::to_string(addresses_.size()) + " records in data pages, header says " +
              std::to_string(h_.record_count));
    }
    std::vector<uint8_t> rec;
    for (uint32_t a : addresses_) {
      SlotInfo info;
      f_.BeginOperation();
      Status s = f_.Store().Read(a, &rec, &info);
      // Mark the fragments of its chain.
      if (s == kOk && d_.HasVarRef()) MarkChain(a);
      f_.EndOperation();
      if (s != kOk) {
        Problem("record at " + std::to_string(a) + " cannot be read (status " + std::to_string(s) + ")");
        continue;
      }
      RecordKeys& rk = records_[a];
      rk.parts.resize(d_.keys.size());
      rk.seen.assign(d_.keys.size(), 0);
      for (size_t k = 0; k < d_.keys.size(); ++k) {
        const KeyDef& kd = d_.keys[k];
        KeyValue v;
        MakeKeyValue(d_, static_cast<int>(k), rec, kd.order_slot >= 0 ? info.order[kd.order_slot] : info.stamp, &v);
        // An empty string stands for a null key, for which CheckTree expects no entry.
        rk.parts[k] = v.null ? std::string() : v.key;
        if (!v.null) ++expected_entries_[k];
      }
    }
    // Runs after all chains are marked. 0 means a fragment that no readable record uses, 2 or more
    // a shared one.
    for (const auto& [key, refs] : fragments_) {
      if (refs != 1) {
        Problem("fragment " + std::to_string(key >> 16) + "/" + std::to_string(key & 0xFFFF) + " is used by " +
                std::to_string(refs) + " records");
      }
    }
  }

  void MarkChain(uint32_t address) {
    uint32_t page = 0;
    uint16_t slot = 0;
    f_.Store().Locate(address, &page, &slot);
    const uint8_t* p = nullptr;
    if (f_.GetPager().Read(page, &p) != kOk) return;
    const uint8_t* ref = p + kDataSlotsStart + static_cast<size_t>(slot) * d_.slot_size + d_.var_ref_offset;
    uint32_t vp = Load32(ref + kRefPage);
    uint16_t vf = Load16(ref + kRefFragment);
    // Page 0 ends the chain, and the guard ends one that loops.
    for (int guard = 0; vp != 0 && guard < 70000; ++guard) {
      auto it = fragments_.find(Key(vp, vf));
      if (it == fragments_.end()) {
        Problem("record at " + std::to_string(address) + " chains into a missing fragment");
        return;
      }
      ++it->second;
      const uint8_t* q = nullptr;
      if (f_.GetPager().Read(vp, &q) != kOk) return;
      // The fragment is in the map, so CheckVarPage has found its offset in bounds. It starts with
      // the next page (4 bytes) and the next fragment number (2 bytes).
      const uint16_t off = Load16(q + kVarDirectory + 4 * vf);
      vp = Load32(q + off);
      vf = Load16(q + off + 4);
    }
  }

  // What is expected of a record, per key: parts holds the entry bytes, empty when null, and seen
  // counts the leaf entries that matched them.
  struct RecordKeys {
    std::vector<std::string> parts;
    std::vector<int> seen;
  };

  // Walks one key's tree, then compares what Node gathered with the leaf links, the header's
  // counts and the records. The gathering fields are shared by all keys, so they are reset first.
  void CheckTree(int k) {
    const KeyDef& kd = d_.keys[k];
    const uint32_t root = h_.roots[k];
    leaves_.clear();
    entries_ = 0;
    previous_.clear();
    distinct_.assign(kd.segment_count, 0);
    if (root != 0) {
      int leaf_level = -1;
      Node(k, root, nullptr, nullptr, 0, &leaf_level);
    }
    // Leaf chain in key order.
    std::vector<uint8_t> page;
    for (size_t i = 0; i < leaves_.size(); ++i) {
      if (!Page(leaves_[i], &page)) continue;
      const uint32_t prev = Load32(page.data() + kTreePrev);
      const uint32_t next = Load32(page.data() + kTreeNext);
      // leaves_ is in tree order, left to right. For leaves 5, 9, 7, page 9 must link back to 5
      // and on to 7, and the outer links are 0.
      if (prev != (i == 0 ? 0 : leaves_[i - 1]) || next != (i + 1 == leaves_.size() ? 0 : leaves_[i + 1])) {
        Problem("key " + std::to_string(k) + " leaf chain is broken at page " + std::to_string(leaves_[i]));
      }
    }
    if (entries_ != h_.entries[k]) {
      Problem("key " + std::to_string(k) + " has " + std::to_string(entries_) + " entries, header says " +
              std::to_string(h_.entries[k]));
    }
    if (entries_ != expected_entries_[k]) {
      Problem("key " + std::to_string(k) + " has " + std::to_string(entries_) + " entries for " +
              std::to_string(expected_entries_[k]) + " records with a key value");
    }
    // The totals can agree when one record has no entry and another has two, so each record is
    // checked by itself.
    for (auto& [address, rk] : records_) {
      if (!rk.parts[k].empty() && rk.seen[k] != 1) {
        Problem("record at " + std::to_string(address) + " has " + std::to_string(rk.seen[k]) + " entries on key " +
                std::to_string(k));
      }
    }
    for (int j = 0; j < kd.segment_count; ++j) {
      if (distinct_[j] != h_.distinct[kd.first_segment + j]) {
        Problem("segment " + std::to_string(kd.first_segment + j) + " has " + std::to_string(distinct_[j]) +
                " distinct values, header says " + std::to_string(h_.distinct[kd.first_segment + j]));
      }
    }
  }

  // Checks a node and the subtree below it; entries lie in [low, high).
  void Node(int k, uint32_t p, const std::string* low, const std::string* high, int depth, int* leaf_level) {
    const KeyDef& kd = d_.keys[k];
    // The depth limit ends the descent when child links form a loop.
    if (depth > 24 || p == 0 || p >= h_.page_count) {
      Problem("key " + std::to_string(k) + " tree points outside the file");
      return;
    }
    std::vector<uint8_t> page;
    if (!Page(p, &page)) {
      Problem("key " + std::to_string(k) + " tree page " + std::to_string(p) + " is damaged");
      if (p < owner_.size() && owner_[p] == -1) owner_[p] = kTreeOwner;
      return;
    }
    Claim(p, kTreeOwner + k);
    const uint8_t* q = page.data();
    const uint16_t n = Load16(q + kTreeCount);
    const uint16_t cap = static_cast<uint16_t>((ps_ - kTreeEntries) / kd.entry_size);
    // A count above cap would make key_at read past the page.
    if (q[kTreeKey] != k || n > cap) {
      Problem("key " + std::to_string(k) + " tree page " + std::to_string(p) + " has a bad header");
      return;
    }
    auto key_at = [&](uint16_t i) {
      return std::string(reinterpret_cast<const char*>(q + kTreeEntries + static_cast<size_t>(i) * kd.entry_size),
                         kd.key_size);
    };
    for (uint16_t i = 0; i < n; ++i) {
      std::string key = key_at(i);
      // Entries rise strictly, so equal neighbours are an error. low itself is allowed, high is
      // not, and a null bound means no limit.
      if ((i > 0 && key_at(i - 1) >= key) || (low && key < *low) || (high && key >= *high)) {
        Problem("key " + std::to_string(k) + " page " + std::to_string(p) + " is out of order");
      }
    }
    if (PageTypeOf(q) == kPageLeaf) {
      if (*leaf_level < 0) *leaf_level = depth;
      if (*leaf_level != depth) Problem("key " + std::to_string(k) + " leaves at different depths");
      if (n == 0) Problem("key " + std::to_string(k) + " empty leaf " + std::to_string(p));
      leaves_.push_back(p);
      for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = q + kTreeEntries + static_cast<size_t>(i) * kd.entry_size;
        std::string key(reinterpret_cast<const char*>(e), kd.key_size);
        const uint32_t address = Load32(e + kd.key_size);
        ++entries_;
        auto it = records_.find(address);
        if (it == records_.end()) {
          Problem("key " + std::to_string(k) + " entry names no record (" + std::to_string(address) + ")");
        } else if (it->second.parts[k] != key) {
          Problem("key " + std::to_string(k) + " entry does not match its record at " + std::to_string(address));
        } else {
          ++it->second.seen[k];
        }
        // Entries come in key order, so a new distinct value begins where the first prefix_end[j]
        // bytes change. Entries (A,1), (A,2), (B,2) give 2 for the first segment and 3 for the
        // second. previous_ carries over from leaf to leaf, so a value that spans two is counted
        // once.
        for (int j = 0; j < kd.segment_count; ++j) {
          if (previous_.empty() || std::memcmp(previous_.data(), key.data(), kd.prefix_end[j]) != 0) {
            ++distinct_[j];
          }
        }
        previous_ = key;
      }
      return;
    }
    if (PageTypeOf(q) != kPageInterior) {
      Problem("key " + std::to_string(k) + " tree holds page " + std::to_string(p) + " of another kind");
      return;
    }
    std::vector<std::string> seps;
    std::vector<uint32_t> children;
    children.push_back(Load32(q + kTreeLeftmost));
    for (uint16_t i = 0; i < n; ++i) {
      seps.push_back(key_at(i));
      children.push_back(Load32(q + kTreeEntries + static_cast<size_t>(i) * kd.entry_size + kd.key_size));
    }
    // n separators divide n + 1 children. With separators 20 and 40 the children cover keys below
    // 20, from 20 to below 40, and from 40 up; the outermost two inherit low and high from this
    // node.
    for (size_t c = 0; c < children.size(); ++c) {
      const std::string* lo = c == 0 ? low : &seps[c - 1];
      const std::string* hi = c == seps.size() ? high : &seps[c];
      Node(k, children[c], lo, hi, depth + 1, leaf_level);
    }
  }

  RecordFile& f_;
  IntegrityReport* r_;
  const FileHeader& h_;
  const FileDefinition& d_;
  const uint32_t ps_;
  // By page number: 0 unclaimed, -1 damaged, otherwise the claiming structure.
  std::vector<int> owner_;
  std::set<uint32_t> in_data_list_, in_var_list_;
  std::vector<uint32_t> addresses_;
  std::unordered_map<uint64_t, int> fragments_;
  std::unordered_map<uint32_t, RecordKeys> records_;
  uint32_t expected_entries_[kMaxKeys] = {};
  std::vector<uint32_t> leaves_;
  uint32_t entries_ = 0;
  std::string previous_;
  std::vector<uint32_t> distinct_;
};

}  // namespace

void CheckIntegrity(RecordFile& file, IntegrityReport* report) {
  Checker c(file, report);
  c.Run();
}

// The status tells only whether the file could be opened and closed; damage shows in
// report->problems, even with kOk. If opening fails the report is left untouched.
Status CheckFileIntegrity(Env* env, const std::string& path, IntegrityReport* report) {
  std::unique_ptr<RecordFile> f;
  EngineSettings settings;
  settings.cache_bytes = 4u << 20;
  RM_TRY(RecordFile::Open(env, path, false, false, settings, &f));
  CheckIntegrity(*f, report);
  return f->Close();
}

}  // namespace moldar::engine
