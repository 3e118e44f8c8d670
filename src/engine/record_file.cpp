#include "engine/record_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/byte_io.h"
#include "engine/page_allocator.h"
#include "engine/page_format.h"

namespace moldar::engine {

namespace {

// The path the side files are found from: the record file's resolved path
// (symbolic links and other spellings of it lead to one place), when it
// still names the file that was opened.
std::string SidePathFor(const std::string& path, const FileIdentity& identity) {
  // Owned at once, so that a failed allocation of the string below cannot
  // leak what realpath allocated.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (resolved == nullptr) return path;
  std::string out(resolved.get());
  struct stat st;
  if (::stat(out.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_dev) != identity.device ||
      static_cast<uint64_t>(st.st_ino) != identity.inode) {
    return path;
  }
  return out;
}

std::string TempPathFor(Env* env, const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  uint64_t r = 0;
  env->Random(&r, sizeof r);
  char tag[24];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(r));
  return dir + "." + name + "." + tag + ".new";
}

// Reads a little-endian signed integer of 1 to 8 bytes.
int64_t LoadSigned(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t{0} << (8 * n);
  return static_cast<int64_t>(v);
}

void StoreSigned(uint8_t* p, size_t n, int64_t value) {
  uint64_t v = static_cast<uint64_t>(value);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::atomic<int> RecordFile::background_commits_{0};

RecordFile::~RecordFile() {
  // Dropped without a close (a fork's child, a test's crash): the helper
  // finishes its writes, the commit stays unfinished as after a crash.
  if (counted_background_) background_commits_.fetch_sub(1, std::memory_order_relaxed);
}

Status RecordFile::Open(Env* env, const std::string& path, bool write, bool exclusive, const EngineSettings& settings,
                        std::unique_ptr<RecordFile>* out) {
  std::unique_ptr<RecordFile> f(new RecordFile);
  f->env_ = env;
  f->path_ = path;
  f->settings_ = settings;
  OpenOptions o;
  o.write = true;
  Status s = env->Open(path, o, &f->file_);
  bool fd_writable = true;
  if (s == RM_STATUS_ACCESS_DENIED && !write) {
    o.write = false;
    fd_writable = false;
    s = env->Open(path, o, &f->file_);
  }
  RM_TRY(s);
  f->exclusive_ = exclusive;
  f->writable_ = write;
  f->fd_writable_ = fd_writable;
  f->side_path_ = SidePathFor(path, f->file_->Identity());
  // One process at a time sets up, and only then counts as present: a
  // process that holds the presence byte has its shared region (or has
  // none) by the time another one looks. A descriptor opened for reading
  // takes the setup byte shared, and waits for the other readers through
  // a lock of its own kind.
  s = f->file_->Lock(kLockSetup, 1, fd_writable ? LockKind::kExclusive : LockKind::kShared, true);
  if (s != kOk) return RM_STATUS_FILE_LOCK_ERROR;
  if (!fd_writable) f->file_->SerializeReaders(true);
  // Every open holds the presence byte shared; an exclusive one holds it alone.
  s = f->file_->Lock(kLockPresence, 1, exclusive ? LockKind::kExclusive : LockKind::kShared, false);
  if (s != kOk) {
    f->file_->Unlock(kLockSetup, 1);
    if (!fd_writable) f->file_->SerializeReaders(false);
    if (s == RM_STATUS_FILE_IN_USE) return exclusive ? RM_STATUS_INCOMPATIBLE_MODE : RM_STATUS_FILE_IN_USE;
    return RM_STATUS_FILE_LOCK_ERROR;
  }
  s = f->Setup();
  f->file_->Unlock(kLockSetup, 1);
  if (!fd_writable) f->file_->SerializeReaders(false);
  RM_TRY(s);
  *out = std::move(f);
  return kOk;
}

Status RecordFile::Load() {
  const uint32_t ps = pager_->PageSize();
  BeginOperation();
  const uint8_t* p0 = nullptr;
  Status s = pager_->Read(0, &p0);
  if (s == kOk) s = DecodeFileHeader(p0, ps, &header_);
  if (s != kOk && header_copy_ != 0) {
    // Page 0 is damaged: its copy, written in the same commits.
    const uint8_t* c = nullptr;
    Status t = pager_->Read(header_copy_, &c);
    if (t == kOk && PageTypeOf(c) == kPageCopy) {
      std::vector<uint8_t> image(c, c + ps);
      image[kPageTypeOffset] = kPageHeader;
      t = DecodeFileHeader(image.data(), ps, &header_);
      if (t == kOk && header_.copy_pages != 0 && header_.CopyOf(0) == header_copy_) {
        s = kOk;
        from_copies_ = true;
      }
    }
  }
  committed_pages_ = header_.page_count;
  if (s == kOk) {
    uint64_t size = 0;
    s = file_->Size(&size);
    // A copy cut short: read-only, it opens with the pages that are there
    // (the missing ones answer 2 like damaged pages, and the steps go past
    // them); nothing may be written into it.
    truncated_ = s == kOk && size < static_cast<uint64_t>(header_.page_count) * ps;
  }
  std::vector<uint8_t> blob;
  for (uint32_t i = 1; s == kOk && i <= header_.definition_pages; ++i) {
    const uint8_t* p = nullptr;
    s = pager_->Read(i, &p);
    if (s == kOk && PageTypeOf(p) != kPageDefinition) s = RM_STATUS_NOT_A_RECORD_FILE;
    if (s != kOk && header_.copy_pages != 0) {
      // A damaged definition page: its copy.
      const Status t = pager_->Read(header_.CopyOf(i), &p);
      if (t == kOk && PageTypeOf(p) == kPageCopy) {
        s = kOk;
        from_copies_ = true;
      }
    }
    if (s == kOk) blob.insert(blob.end(), p + kPageHeaderSize, p + ps);
  }
  // Cut short or read from the copies: read-only, nothing may be written
  // into it.
  if (s == kOk && (truncated_ || from_copies_) && writable_) s = RM_STATUS_IO_ERROR;
  EndOperation();
  RM_TRY(s);
  def_.page_size = header_.page_size;
  def_.record_length = header_.record_length;
  def_.file_flags = header_.file_flags;
  RM_TRY(DecodeDefinition(blob.data(), blob.size(), header_.segment_count, &def_));
  if (def_.keys.size() != header_.key_count || def_.slot_size != header_.slot_size ||
      def_.slots_per_page != header_.slots_per_page || def_.DefinitionPages() != header_.definition_pages) {
    return RM_STATUS_NOT_A_RECORD_FILE;
  }
  ctx_.pager = pager_.get();
  ctx_.header = &header_;
  ctx_.def = &def_;
  store_ = std::make_unique<RecordStore>(&ctx_);
  trees_.clear();
  for (size_t k = 0; k < def_.keys.size(); ++k) {
    trees_.push_back(std::make_unique<BTree>(&ctx_, static_cast<int>(k)));
  }
  return kOk;
}

Status RecordFile::Create(Env* env, const std::string& path, const uint8_t* file_spec, size_t length, bool replace) {
  if (path.empty()) return RM_STATUS_INVALID_FILE_NAME;
  FileDefinition def;
  uint16_t preallocate = 0;
  RM_TRY(ParseFileSpec(file_spec, length, &def, &preallocate));
  const bool exists = env->Exists(path);
  if (exists && !replace) return RM_STATUS_FILE_EXISTS;
  if (exists) {
    // Nobody else may have the file open while it is replaced.
    std::unique_ptr<File> old;
    OpenOptions o;
    if (env->Open(path, o, &old) == kOk) {
      Status l = old->Lock(kLockPresence, 1, LockKind::kExclusive, false);
      if (l != kOk) return RM_STATUS_FILE_IN_USE;
    }
  }
  const uint32_t ps = def.page_size;
  FileHeader h;
  h.page_size = def.page_size;
  h.record_length = def.record_length;
  h.file_flags = def.file_flags;
  h.key_count = static_cast<uint8_t>(def.keys.size());
  h.segment_count = static_cast<uint8_t>(def.segments.size());
  h.definition_pages = def.DefinitionPages();
  h.slot_size = def.slot_size;
  h.slots_per_page = def.slots_per_page;
  h.copy_pages = 1u + h.definition_pages;
  h.page_count = h.FirstStructurePage();
  h.allocated_pages = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{h.page_count} + preallocate, MaxPages(ps)));
  h.next_order = 1;
  while (h.salt == 0) env->Random(&h.salt, sizeof h.salt);

  std::vector<uint8_t> pages(static_cast<size_t>(h.page_count) * ps, 0);
  EncodeFileHeader(h, pages.data());
  std::vector<uint8_t> blob(static_cast<size_t>(h.definition_pages) * (ps - kPageHeaderSize), 0);
  EncodeDefinition(def, blob.data());
  for (uint32_t i = 1; i <= h.definition_pages; ++i) {
    uint8_t* p = pages.data() + static_cast<size_t>(i) * ps;
    p[kPageTypeOffset] = kPageDefinition;
    std::memcpy(p + kPageHeaderSize, blob.data() + (i - 1) * (ps - kPageHeaderSize), ps - kPageHeaderSize);
  }
  for (uint32_t i = 0; i <= h.definition_pages; ++i) {
    uint8_t* copy = pages.data() + static_cast<size_t>(h.CopyOf(i)) * ps;
    std::memcpy(copy, pages.data() + static_cast<size_t>(i) * ps, ps);
    copy[kPageTypeOffset] = kPageCopy;
  }
  for (uint32_t i = 0; i < h.page_count; ++i) SealPage(pages.data() + static_cast<size_t>(i) * ps, ps, i);

  const std::string temp = TempPathFor(env, path);
  std::unique_ptr<File> f;
  OpenOptions o;
  o.create = true;
  o.exclusive = true;
  Status s = env->Open(temp, o, &f);
  if (s != kOk) {
    if (s == RM_STATUS_FILE_NOT_FOUND || s == RM_STATUS_ACCESS_DENIED || s == RM_STATUS_FILE_EXISTS) {
      return RM_STATUS_CREATE_ERROR;
    }
    return s;
  }
  s = f->Write(0, pages.data(), pages.size());
  if (s == kOk && h.allocated_pages > h.page_count) {
    s = f->Allocate(static_cast<uint64_t>(h.page_count) * ps,
                    static_cast<uint64_t>(h.allocated_pages - h.page_count) * ps);
  }
  if (s == kOk) s = f->Sync();
  f.reset();
  if (s == kOk) s = env->Remove(JournalPathFor(path));
  if (s == kOk) s = env->Rename(temp, path);
  if (s == kOk) s = env->SyncDirectoryOf(path);
  if (s != kOk) {
    env->Remove(temp);
    return s == RM_STATUS_DISK_FULL ? s : Status{RM_STATUS_CREATE_ERROR};
  }
  return kOk;
}

Status RecordFile::EnsureWritable() {
  if (writable_) return kOk;
  if (truncated_ || from_copies_) return RM_STATUS_IO_ERROR;
  if (!fd_writable_) return RefuseWrite();
  writable_ = true;
  return kOk;
}

Status RecordFile::CheckLength(size_t length) const {
  if (length < def_.record_length) return RM_STATUS_DATA_BUFFER_TOO_SHORT;
  if (!def_.Variable() && length > def_.record_length) return RM_STATUS_INVALID_RECORD_LENGTH;
  return kOk;
}

Status RecordFile::NextAutoIncrement(int k, std::vector<uint8_t>* record) {
  const KeyDef& kd = def_.keys[k];
  const SegmentDef& seg = def_.segments[kd.auto_increment];
  BTree& t = Tree(k);
  TreePos pos;
  bool found = false;
  if (seg.flags & RM_KEY_DESCENDING) {
    RM_TRY(t.First(&pos, &found));
  } else {
    RM_TRY(t.Last(&pos, &found));
  }
  int64_t next = 1;
  if (found) {
    const uint8_t* e = nullptr;
    RM_TRY(t.At(pos, &e));
    std::vector<uint8_t> top;
    RM_TRY(store_->Read(Load32(e + t.KeySize()), &top, nullptr));
    if (top.size() < static_cast<size_t>(seg.position - 1) + seg.length) return RM_STATUS_IO_ERROR;
    const int64_t max = LoadSigned(top.data() + seg.position - 1, seg.length);
    const int64_t limit = seg.length >= 8 ? INT64_MAX : (int64_t{1} << (8 * seg.length - 1)) - 1;
    if (max >= limit) return RM_STATUS_AUTO_INCREMENT_ERROR;
    next = max < 1 ? 1 : max + 1;
  }
  StoreSigned(record->data() + seg.position - 1, seg.length, next);
  return kOk;
}

Status RecordFile::PrepareKeys(std::vector<uint8_t>* record, std::vector<KeyValue>* values, uint64_t order,
                               const std::vector<KeyValue>* old_values, uint32_t self, bool check_unique) {
  const size_t nkeys = def_.keys.size();
  values->resize(nkeys);
  changed_.assign(nkeys, true);
  for (size_t k = 0; k < nkeys; ++k) {
    const KeyDef& kd = def_.keys[k];
    if (kd.auto_increment >= 0) {
      const SegmentDef& seg = def_.segments[kd.auto_increment];
      const uint8_t* field = record->data() + seg.position - 1;
      if (std::all_of(field, field + seg.length, [](uint8_t b) { return b == 0; })) {
        RM_TRY(NextAutoIncrement(static_cast<int>(k), record));
      }
    }
    KeyValue& v = (*values)[k];
    MakeKeyValue(def_, static_cast<int>(k), *record, order, &v);
    if (old_values) {
      const KeyValue& old = (*old_values)[k];
      const bool changed = old.null != v.null || old.value != v.value;
      // A key whose duplicates follow the stamp (a supplemental index) is
      // entered again by every update.
      const bool restamped = kd.Duplicates() && kd.order_slot < 0 && !v.null;
      changed_[k] = changed || restamped;
      if (!changed) {
        if (!restamped) v = old;
        continue;
      }
      if (!kd.Modifiable()) return RM_STATUS_KEY_NOT_MODIFIABLE;
    }
    if (v.null || kd.Duplicates() || !check_unique) continue;
    BTree& t = Tree(static_cast<int>(k));
    TreePos pos;
    bool found = false;
    RM_TRY(t.Seek(reinterpret_cast<const uint8_t*>(v.key.data()), kd.encoded_length, false, &pos, &found));
    if (!found) continue;
    const uint8_t* e = nullptr;
    RM_TRY(t.At(pos, &e));
    if (std::memcmp(e, v.key.data(), kd.encoded_length) == 0 && Load32(e + t.KeySize()) != self) {
      return RM_STATUS_DUPLICATE_KEY;
    }
  }
  return kOk;
}

namespace {

// Which prefixes of the entry at pos (segments 0..n-1) a neighbour shares.
Status SharedPrefixes(BTree& t, const KeyDef& kd, const TreePos& pos, const uint8_t* key, bool* shared) {
  for (int j = 0; j < kd.segment_count; ++j) shared[j] = false;
  // A unique key's whole value is its own: only its leading segments can
  // be shared, and a unique key of one segment shares nothing, so its
  // neighbours need not be read.
  const int may_share = kd.Duplicates() ? kd.segment_count : kd.segment_count - 1;
  if (may_share <= 0) return kOk;
  for (int side = 0; side < 2; ++side) {
    TreePos n = pos;
    bool found = false;
    RM_TRY(side == 0 ? t.Prev(&n, &found) : t.Next(&n, &found));
    if (!found) continue;
    const uint8_t* e = nullptr;
    RM_TRY(t.At(n, &e));
    for (int j = 0; j < may_share; ++j) {
      if (std::memcmp(e, key, kd.prefix_end[j]) != 0) break;
      shared[j] = true;
    }
  }
  return kOk;
}

}  // namespace

Status RecordFile::AddEntry(int k, const KeyValue& v, uint32_t address) {
  const KeyDef& kd = def_.keys[k];
  BTree& t = Tree(k);
  uint8_t entry[kMaxPageSize];
  std::memcpy(entry, v.key.data(), t.KeySize());
  Store32(entry + t.KeySize(), address);
  TreePos pos;
  RM_TRY(t.Insert(entry, &pos));
  ++header_.entries[k];
  bool shared[kMaxSegments];
  RM_TRY(SharedPrefixes(t, kd, pos, entry, shared));
  for (int j = 0; j < kd.segment_count; ++j) {
    if (!shared[j]) ++header_.distinct[kd.first_segment + j];
  }
  return kOk;
}

Status RecordFile::RemoveEntry(int k, const KeyValue& v) {
  const KeyDef& kd = def_.keys[k];
  BTree& t = Tree(k);
  const auto* key = reinterpret_cast<const uint8_t*>(v.key.data());
  BTree::Neighbours around;
  RM_TRY(t.Erase(key, &around));
  if (header_.entries[k] > 0) --header_.entries[k];
  for (int j = 0; j < kd.segment_count; ++j) {
    const bool shared = (around.has_prev && std::memcmp(around.prev, key, kd.prefix_end[j]) == 0) ||
                        (around.has_next && std::memcmp(around.next, key, kd.prefix_end[j]) == 0);
    uint32_t& d = header_.distinct[kd.first_segment + j];
    if (!shared && d > 0) --d;
  }
  return kOk;
}

Status RecordFile::Insert(const uint8_t* data, size_t length, bool durable, uint32_t* address,
                          std::vector<uint8_t>* stored, SlotInfo* info) {
  if (broken_) return RM_STATUS_IO_ERROR;
  if (!writable_) return RM_STATUS_ACCESS_DENIED;
  RM_TRY(CheckLength(length));
  RM_TRY(BeginWrite());
  RM_TRY(CommitPendingBatch(durable));
  BeginOperation();
  // An allocation failure in the body is a failed write like any other:
  // what it changed is forgotten.
  Status s = CatchAllocationFailure([&]() -> Status {
    stored->assign(data, data + length);
    const uint64_t order = header_.next_order;
    // Unique keys are not looked up first: a taken value shows when its
    // entry goes in, and what went in before is taken out again.
    RM_TRY(PrepareKeys(stored, &values_, order, nullptr, 0, false));
    mutating_ = true;
    ++header_.next_order;
    info->stamp = order;
    for (int i = 0; i < def_.order_numbers; ++i) info->order[i] = order;
    RM_TRY(store_->Insert(stored->data(), stored->size(), *info, address));
    for (size_t k = 0; k < def_.keys.size(); ++k) {
      if (values_[k].null) continue;
      Status e = AddEntry(static_cast<int>(k), values_[k], *address);
      if (e == RM_STATUS_DUPLICATE_KEY) {
        for (size_t j = 0; j < k; ++j) {
          if (!values_[j].null) RM_TRY(RemoveEntry(static_cast<int>(j), values_[j]));
        }
        RM_TRY(store_->Erase(*address));
        mutating_ = false;  // the file holds what it held: nothing to forget
        return e;
      }
      RM_TRY(e);
    }
    ++header_.record_count;
    return kOk;
  });
  s = EndWrite(s, durable);
  EndOperation();
  ReleaseWriter();
  return s;
}

// The record a change is about to replace or remove, still the one the
// caller read (same stamp), with its key values in old_values_.
Status RecordFile::ReadForChange(uint32_t address, uint64_t stamp, std::vector<uint8_t>* old, SlotInfo* info) {
  Status r = store_->Read(address, old, info);
  if (r == RM_STATUS_INVALID_RECORD_ADDRESS) return RM_STATUS_RECORD_CHANGED;
  RM_TRY(r);
  if (info->stamp != stamp) return RM_STATUS_RECORD_CHANGED;
  const size_t nkeys = def_.keys.size();
  old_values_.resize(nkeys);
  for (size_t k = 0; k < nkeys; ++k) {
    const KeyDef& kd = def_.keys[k];
    MakeKeyValue(def_, static_cast<int>(k), *old, kd.order_slot >= 0 ? info->order[kd.order_slot] : info->stamp,
                 &old_values_[k]);
  }
  return kOk;
}

Status RecordFile::Update(uint32_t address, uint64_t stamp, const uint8_t* data, size_t length, bool durable,
                          std::vector<uint8_t>* stored, SlotInfo* info) {
  if (broken_) return RM_STATUS_IO_ERROR;
  if (!writable_) return RM_STATUS_ACCESS_DENIED;
  RM_TRY(CheckLength(length));
  RM_TRY(BeginWrite());
  RM_TRY(CommitPendingBatch(durable));
  BeginOperation();
  // An allocation failure in the body is a failed write like any other:
  // what it changed is forgotten.
  Status s = CatchAllocationFailure([&]() -> Status {
    std::vector<uint8_t> old;
    SlotInfo old_info;
    RM_TRY(ReadForChange(address, stamp, &old, &old_info));
    const size_t nkeys = def_.keys.size();
    stored->assign(data, data + length);
    const uint64_t order = header_.next_order;
    RM_TRY(PrepareKeys(stored, &values_, order, &old_values_, address));
    mutating_ = true;
    ++header_.next_order;
    info->stamp = order;
    for (size_t k = 0; k < nkeys; ++k) {
      const KeyDef& kd = def_.keys[k];
      if (kd.order_slot >= 0) info->order[kd.order_slot] = changed_[k] ? order : old_info.order[kd.order_slot];
    }
    RM_TRY(store_->Rewrite(address, stored->data(), stored->size(), *info));
    for (size_t k = 0; k < nkeys; ++k) {
      if (!changed_[k]) continue;
      if (!old_values_[k].null) RM_TRY(RemoveEntry(static_cast<int>(k), old_values_[k]));
      if (!values_[k].null) RM_TRY(AddEntry(static_cast<int>(k), values_[k], address));
    }
    return kOk;
  });
  s = EndWrite(s, durable);
  EndOperation();
  ReleaseWriter();
  return s;
}

Status RecordFile::Delete(uint32_t address, uint64_t stamp, bool durable) {
  if (broken_) return RM_STATUS_IO_ERROR;
  if (!writable_) return RM_STATUS_ACCESS_DENIED;
  RM_TRY(BeginWrite());
  RM_TRY(CommitPendingBatch(durable));
  BeginOperation();
  // An allocation failure in the body is a failed write like any other:
  // what it changed is forgotten.
  Status s = CatchAllocationFailure([&]() -> Status {
    std::vector<uint8_t> old;
    SlotInfo info;
    RM_TRY(ReadForChange(address, stamp, &old, &info));
    const size_t nkeys = def_.keys.size();
    mutating_ = true;
    for (size_t k = 0; k < nkeys; ++k) {
      if (!old_values_[k].null) RM_TRY(RemoveEntry(static_cast<int>(k), old_values_[k]));
    }
    RM_TRY(store_->Erase(address));
    if (header_.record_count > 0) --header_.record_count;
    return kOk;
  });
  s = EndWrite(s, durable);
  EndOperation();
  ReleaseWriter();
  return s;
}

// A durable change of a file whose cache holds an accelerated batch of
// another handle commits that batch first: the change's own failure rolls
// back only what it changed, never the batch (a full disk must not throw
// away what the accelerated handle was told was done).
Status RecordFile::CommitPendingBatch(bool durable) {
  if (!durable || in_transaction_ || pager_->DirtyCount() == 0) return kOk;
  BeginOperation();
  const Status s = Commit();
  EndOperation();
  if (s != kOk) ReleaseWriter();
  return s;
}

Status RecordFile::EndWrite(Status s, bool durable) {
  rolled_back_ = false;
  if (s != kOk) {
    if (mutating_) {
      Rollback();
      rolled_back_ = true;
    } else if (durable && !in_transaction_ && pager_->DirtyCount() > 0 && Commit() != kOk) {
      // A refused insert leaves pages it changed and changed back; in the
      // normal mode nothing may wait in the cache.
      Rollback();
    }
    mutating_ = false;
    return s;
  }
  mutating_ = false;
  ++change_counter_;
  last_write_micros_ = env_->NowMicros();
  if (in_transaction_) return kOk;  // committed when the transaction ends
  if (durable) {
    s = Commit();
    if (s != kOk) Rollback();  // the operation did not happen
    return s;
  }
  // The accelerated mode commits a batch when the cache needs room for the
  // next operation's pages (the margin covers the most one operation
  // touches); a batch that cannot be committed stays in the cache and is
  // tried again later.
  const size_t capacity = pager_->Capacity();
  const size_t margin = std::clamp<size_t>(capacity / 8, 16, 1024);
  const size_t limit = std::max<size_t>(16, capacity - margin);
  if (pager_->DirtyCount() >= limit) Commit();
  return kOk;
}

Status RecordFile::Commit() {
  if (pager_->DirtyCount() == 0) return kOk;
  RM_TRY(Prepare(nullptr));
  FinishPrepared();
  return kOk;
}

Status RecordFile::Prepare(const TransactionRef* transaction) {
  if (pager_->DirtyCount() == 0) return kOk;
  // The last commit ends before this one begins, unless its pages were
  // left for later (no helper is at work then): those may wait on.
  if (pager_->DeferredCount() == 0) CompleteBackground();
  const uint64_t number = header_.commit_number + 1;
  header_.commit_number = number;
  uint8_t* p0 = nullptr;
  uint8_t* copy0 = nullptr;  // page 0's second copy, written with it
  // Up to the frame's sync an allocation failure is a failed commit: the
  // frame never counts. What FinishPrepared needs is had now.
  Status s = CatchAllocationFailure([&] {
    RM_TRY(pager_->Write(0, &p0));
    if (header_.copy_pages != 0) copy0 = pager_->Fresh(header_.CopyOf(0));
    changed_pages_.reserve(pager_->DirtyCount());
    return kOk;
  });
  // From the checkpoint and the frame on until the pages are in the file,
  // readers of other processes wait, and a process that finds this
  // unfinished repairs it.
  if (shared_) shared_->BeginChange();
  if (s == kOk && journal_->FrameBytes() > settings_.journal_limit) {
    // The commit that took the journal past its limit handed its pages to
    // the disk; the checkpoint waits for them only now, before the next
    // frame, so that the disk wrote them while the caller went on.
    if (CatchAllocationFailure([&] { return pager_->Checkpoint(); }) == kOk) {
      PublishJournal();  // on failure the journal keeps everything
    }
  }
  if (s == kOk) {
    EncodeFileHeader(header_, p0);
    if (copy0) FillCopy(copy0, p0);
    s = CatchAllocationFailure(
        [&] { return pager_->JournalChanges(number, header_.allocated_pages, transaction, committed_pages_); });
  }
  if (s != kOk) {
    if (shared_) shared_->EndChange();
    header_.commit_number = number - 1;  // frames must stay numbered one by one
    if (s == RM_STATUS_UNRECOVERABLE) {
      broken_ = true;
      s = RM_STATUS_IO_ERROR;
    }
  }
  return s;
}

void RecordFile::FinishPrepared() {
  committed_pages_ = header_.page_count;
  if (shared_) {
    pager_->ChangedPages(&changed_pages_);  // room reserved by Prepare
    shared_->LogPages(changed_pages_.data(), changed_pages_.size());
    seen_log_ = shared_->LogHead();
    seen_change_ = shared_->Change();
  }
  // The commit stands from here on, whatever the pages' way into the file
  // meets: an allocation failure on it is a failed write of the pages.
  bool handed_on = false;
  bool written = true;
  const Status s = CatchAllocationFailure([&] {
    // A helper thread writes them, or they are left for later; both are
    // announced now: a process taking over from us, should we die before
    // they are in the file, must find this frame to write it again.
    handed_on = pager_->WriteJournaledInBackground(settings_.background_write_bytes) ||
                (MayDefer() && pager_->DeferJournaled(settings_.deferred_pages));
    if (!handed_on) pager_->WriteJournaled(&written);
    return kOk;
  });
  if (s == kOk && handed_on) {
    PublishJournal();
    CountBackground();
    return;
  }
  if (s != kOk || !written) {
    // Committed, but the file did not take the pages: write them again
    // from the journal.
    const Status r = CatchAllocationFailure([&] { return pager_->Replay(); });
    ++change_counter_;
    if (r != kOk && OweToTheFile(r)) return;
    if (r != kOk) broken_ = true;
  }
  EndCommit();
  CountBackground();
}

void RecordFile::FillCopy(uint8_t* copy, const uint8_t* page) const {
  std::memcpy(copy, page, pager_->PageSize());
  copy[kPageTypeOffset] = kPageCopy;
}

void RecordFile::WriteCopy(uint32_t page, const uint8_t* image) {
  if (header_.copy_pages != 0) FillCopy(pager_->Fresh(header_.CopyOf(page)), image);
}

bool RecordFile::OweToTheFile(Status failure) {
  // A full disk: the journal holds every committed page, and they are read
  // from there until the file takes them. The commit stays unfinished
  // (writer lock held, sequence odd); writes answer 18 until it ends.
  if (failure != RM_STATUS_DISK_FULL) return false;
  if (CatchAllocationFailure([&] { return pager_->DeferEveryJournaled(); }) != kOk) return false;
  owed_ = true;
  CountBackground();
  return true;
}

bool RecordFile::MayDefer() {
  if (settings_.deferred_pages == 0) return false;
  if (!shared_) return true;
  // Another process waits for the file: it gets it at the end of this call.
  if (shared_->Wanted()) return false;
  // A process that came since the pages were first left out waits for the
  // sequence, and soon says so (wanted).
  if (pager_->DeferredCount() > 0) return true;
  return Alone();
}

void RecordFile::CountBackground() {
  const bool pending = BackgroundPending();
  if (pending == counted_background_) return;
  counted_background_ = pending;
  background_commits_.fetch_add(pending ? 1 : -1, std::memory_order_relaxed);
}

void RecordFile::EndCommit() {
  PublishJournal();
  if (shared_) shared_->EndChange();
}

void RecordFile::CompleteBackground() {
  if (!BackgroundPending()) return;
  Status s = pager_->FinishBackground();
  if (s == kOk) s = CatchAllocationFailure([&] { return pager_->WriteDeferred(); });
  if (s != kOk) {
    // As above; the cache may hold the next batch's changes by now, and
    // keeps them.
    const Status r = CatchAllocationFailure([&] { return pager_->ReplayKeepingCache(); });
    ++change_counter_;
    if (r != kOk && OweToTheFile(r)) return;
    if (r != kOk) broken_ = true;
  }
  owed_ = false;
  EndCommit();
  CountBackground();
}

void RecordFile::AbandonPrepared() {
  if (journal_->DiscardLastFrame() != kOk) broken_ = true;
  if (shared_) shared_->EndChange();
  Rollback();
}

void RecordFile::Rollback() {
  pager_->DropChanges();
  ++change_counter_;
  const uint8_t* p0 = nullptr;
  if (CatchAllocationFailure([&] { return pager_->Read(0, &p0); }) != kOk ||
      DecodeFileHeader(p0, pager_->PageSize(), &header_) != kOk) {
    broken_ = true;
  }
  committed_pages_ = header_.page_count;
}

Status RecordFile::Flush() {
  if (broken_ || pager_->DirtyCount() == 0) return broken_ ? Status{RM_STATUS_IO_ERROR} : kOk;
  BeginOperation();
  Status s = Commit();
  EndOperation();
  return s;
}

Status RecordFile::Close() {
  Status s = kOk;
  if (!broken_ && writable_) s = Flush();
  CompleteBackground();  // the last commit's pages, this batch's included
  ReleaseWriter();
  // Pages the disk has no room for yet: they are committed, and stay in
  // the journal, which the next open applies.
  if (s == kOk && !broken_ && !owed_) s = CloseAlone();
  return s;  // the locks go with the descriptor
}

size_t RecordFile::StatSize() const {
  return 16 + 16 * def_.segments.size() + (def_.has_collation ? kCollationSpecSize : 0);
}

void RecordFile::FillStat(uint8_t* out) const {
  std::memset(out, 0, StatSize());
  Store16(out + 0, def_.record_length);
  Store16(out + 2, def_.page_size);
  Store16(out + 4, static_cast<uint16_t>(def_.keys.size()));
  Store32(out + 6, header_.record_count);
  Store16(out + 10, def_.file_flags);
  uint64_t unused = uint64_t{header_.free_count} + (header_.allocated_pages - header_.page_count);
  Store16(out + 14, static_cast<uint16_t>(std::min<uint64_t>(unused, 0xFFFF)));
  for (size_t i = 0; i < def_.segments.size(); ++i) {
    uint8_t* p = out + 16 + 16 * i;
    const SegmentDef& s = def_.segments[i];
    Store16(p + 0, s.position);
    Store16(p + 2, s.length);
    Store16(p + 4, s.flags);
    Store32(p + 6, header_.distinct[i]);
    p[10] = s.type;
    p[11] = s.null_value;
  }
  if (def_.has_collation) {
    std::memcpy(out + 16 + 16 * def_.segments.size(), def_.collation_spec.data(), kCollationSpecSize);
  }
}

}  // namespace moldar::engine
