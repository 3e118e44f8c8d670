#include "engine/journal.h"

#include <sys/stat.h>

#include <cstring>

#include "engine/byte_io.h"
#include "engine/page_format.h"

namespace moldar::engine {

namespace {

constexpr char kJournalMagic[8] = {'M', 'L', 'D', 'R', 'J', 'R', 'N', 'L'};
constexpr char kFrameMagic[8] = {'M', 'L', 'D', 'R', 'F', 'R', 'M', 'E'};
constexpr char kEndMagic[8] = {'M', 'L', 'D', 'R', 'E', 'N', 'D', '.'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kFlagComplete = 1;
constexpr uint32_t kFlagUndo = 2;
constexpr uint32_t kFlagTransaction = 4;  // a transaction block follows the header
constexpr uint32_t kRecordRedo = 1;
constexpr uint32_t kRecordUndo = 2;

// Frame header fields.
constexpr size_t kFrEpoch = 8, kFrCommit = 16, kFrSalt = 24, kFrCount = 32, kFrPages = 36, kFrFlags = 40, kFrCheck = 56;

struct FrameInfo {
  uint64_t offset = 0;
  uint64_t records = 0;  // offset of the first page record
  TransactionRef transaction;
  uint64_t commit = 0;
  uint32_t count = 0;
  uint32_t file_pages = 0;
  uint32_t flags = 0;
  uint64_t next = 0;
};

}  // namespace

std::string JournalPathFor(const std::string& file_path) {
  size_t slash = file_path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : file_path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? file_path : file_path.substr(slash + 1);
  return dir + "." + name + ".jnl";
}

Journal::Journal(Env* env, std::string path, uint32_t page_size, uint64_t salt, uint64_t prefill)
    : env_(env), path_(std::move(path)), page_size_(page_size), salt_(salt), prefill_(prefill) {}

Journal::~Journal() = default;

Status Journal::WriteHeader() {
  uint8_t h[kHeaderSize];
  std::memset(h, 0, sizeof h);
  std::memcpy(h, kJournalMagic, 8);
  Store32(h + 8, kVersion);
  Store32(h + 12, page_size_);
  Store64(h + 16, epoch_);
  Store64(h + 24, salt_);
  Store64(h + 504, Hash64(h, 504, 0));
  RM_TRY(file_->Write(0, h, sizeof h));
  return file_->Sync();
}

Status Journal::Start() {
  if (file_) return kOk;
  OpenOptions o;
  o.create = true;
  o.truncate = true;
  o.side_of = &owner_;
  std::unique_ptr<File> f;
  RM_TRY(env_->Open(path_, o, &f));
  file_ = std::move(f);
  env_->Random(&epoch_, sizeof epoch_);
  epoch_ >>= 1;  // leaves room to count up
  end_ = kHeaderSize;
  Status s = kOk;
  if (prefill_ > 0) {
    std::vector<uint8_t> zeros(64 * 1024, 0);
    std::vector<struct iovec> iov;
    for (uint64_t done = 0; done < prefill_; done += zeros.size()) iov.push_back({zeros.data(), zeros.size()});
    s = file_->WriteV(kHeaderSize, iov.data(), static_cast<int>(iov.size()));
    if (s == RM_STATUS_DISK_FULL) {
      // The zeros only make later syncs cheaper: with little space left,
      // the journal goes without them and a small commit still fits.
      prefill_ = 0;
      s = file_->Truncate(kHeaderSize);
    }
  }
  filled_ = kHeaderSize + prefill_;
  if (s == kOk) s = WriteHeader();
  if (s == kOk) s = env_->SyncDirectoryOf(path_);
  if (s != kOk) {
    file_.reset();
    env_->Remove(path_);
  }
  return s;
}

Status Journal::Commit(uint64_t commit_number, uint32_t file_pages, const std::vector<PageImage>& pages,
                       const TransactionRef* transaction) {
  if (!file_) RM_TRY(Start());
  if (header_pending_) {
    RM_TRY(WriteHeader());
    header_pending_ = false;
  }
  const size_t n = pages.size();
  const size_t block = transaction ? kTransactionBlockSize : 0;
  if (transaction && transaction->super_path.size() > kTransactionBlockSize - 24) {
    return RM_STATUS_INVALID_FILE_NAME;
  }
  scratch_.assign(kFrameHeaderSize + block + n * kRecordHeaderSize + kTrailerSize, 0);
  uint8_t* fh = scratch_.data();
  std::memcpy(fh, kFrameMagic, 8);
  Store64(fh + kFrEpoch, epoch_);
  Store64(fh + kFrCommit, commit_number);
  Store64(fh + kFrSalt, salt_);
  Store32(fh + kFrCount, static_cast<uint32_t>(n));
  Store32(fh + kFrPages, file_pages);
  Store32(fh + kFrFlags, kFlagComplete | (transaction ? kFlagTransaction : 0));
  Store64(fh + kFrCheck, Hash64(fh, kFrCheck, 0));
  if (transaction) {
    // Transaction block: id, length of the super-journal's path, the path.
    uint8_t* tb = fh + kFrameHeaderSize;
    Store64(tb, transaction->id);
    Store16(tb + 8, static_cast<uint16_t>(transaction->super_path.size()));
    std::memcpy(tb + 10, transaction->super_path.data(), transaction->super_path.size());
    Store64(tb + kTransactionBlockSize - 8, Hash64(tb, kTransactionBlockSize - 8, commit_number));
  }
  uint8_t* records = fh + kFrameHeaderSize + block;
  for (size_t i = 0; i < n; ++i) {
    uint8_t* r = records + i * kRecordHeaderSize;
    Store32(r, pages[i].page);
    Store32(r + 4, kRecordRedo);
    std::memcpy(r + 8, pages[i].data + kPageChecksum, 8);
  }
  uint8_t* trailer = records + n * kRecordHeaderSize;
  // The trailer covers the frame header's checksum, the transaction block
  // and every record header.
  Store64(trailer, Hash64(fh + kFrCheck, 8 + block + n * kRecordHeaderSize, commit_number));
  std::memcpy(trailer + 8, kEndMagic, 8);

  std::vector<struct iovec> iov;
  iov.reserve(2 + 2 * n);
  iov.push_back({fh, kFrameHeaderSize + block});
  for (size_t i = 0; i < n; ++i) {
    iov.push_back({records + i * kRecordHeaderSize, kRecordHeaderSize});
    iov.push_back({const_cast<uint8_t*>(pages[i].data), page_size_});
  }
  iov.push_back({trailer, kTrailerSize});
  Status s = WriteFrame(iov);
  const uint64_t frame_end = end_ + kFrameHeaderSize + block + n * (kRecordHeaderSize + page_size_) + kTrailerSize;
  if (s == kOk && prefill_ > 0 && frame_end > filled_) {
    // Past the zeroed part: zero the next stretch now, so that this sync
    // pays for the file's new length once and the next ones need none.
    std::vector<uint8_t> zeros(64 * 1024, 0);
    std::vector<struct iovec> more;
    for (uint64_t done = 0; done < prefill_; done += zeros.size()) more.push_back({zeros.data(), zeros.size()});
    s = file_->WriteV(frame_end, more.data(), static_cast<int>(more.size()));
    filled_ = frame_end + prefill_;
    if (s == RM_STATUS_DISK_FULL) {
      // Past the frame, which is whole: only the head start is lost.
      prefill_ = 0;
      filled_ = frame_end;
      s = file_->Truncate(frame_end);
    }
  }
  if (s == kOk) s = file_->Sync();
  if (s != kOk) {
    // Whatever reached the journal must never be applied.
    uint8_t zeros[kFrameHeaderSize] = {};
    if (file_->Write(end_, zeros, sizeof zeros) != kOk || file_->Sync() != kOk) {
      return RM_STATUS_UNRECOVERABLE;
    }
    return s;
  }
  last_frame_ = end_;
  last_images_ = end_ + kFrameHeaderSize + block + kRecordHeaderSize;
  end_ += kFrameHeaderSize + block + n * (kRecordHeaderSize + page_size_) + kTrailerSize;
  return kOk;
}

Status Journal::WriteFrame(const std::vector<struct iovec>& iov) {
  // A big frame goes out in slices, each handed to the disk as soon as it
  // is written, so that the sync finds most of it on its way already.
  uint64_t offset = end_;
  size_t first = 0;
  while (first < iov.size()) {
    size_t last = first;
    uint64_t bytes = 0;
    while (last < iov.size() && (bytes < File::kWritebackStep || last == first)) bytes += iov[last++].iov_len;
    RM_TRY(file_->WriteV(offset, iov.data() + first, static_cast<int>(last - first)));
    if (last < iov.size() || offset > end_) file_->StartWriteback(offset, bytes);
    offset += bytes;
    first = last;
  }
  return kOk;
}

Status Journal::DiscardLastFrame() {
  if (!file_ || last_frame_ == 0) return kOk;
  uint8_t zeros[kFrameHeaderSize] = {};
  RM_TRY(file_->Write(last_frame_, zeros, sizeof zeros));
  RM_TRY(file_->Sync());
  end_ = last_frame_;
  last_frame_ = 0;
  return kOk;
}

Status Journal::Adopt(bool started, uint64_t epoch, uint64_t end) {
  if (!started) {
    file_.reset();  // gone, or never made: the next commit starts one
    return kOk;
  }
  if (!file_) {
    OpenOptions o;
    o.side_of = &owner_;
    std::unique_ptr<File> f;
    RM_TRY(env_->Open(path_, o, &f));
    file_ = std::move(f);
    if (file_->Size(&filled_) != kOk) filled_ = 0;
  }
  epoch_ = epoch;
  end_ = end < kHeaderSize ? kHeaderSize : end;
  header_pending_ = false;
  // No stat here for a journal already open: asking for its length makes
  // the kernel give its next write a fine-grained time stamp, and the sync
  // of that write must then write the inode too. A length that others have
  // changed since only costs a stretch of zeros written again.
  if (filled_ < end_) filled_ = end_;
  last_frame_ = 0;
  return kOk;
}

Status Journal::Restart() {
  if (!file_) return kOk;
  // The record file is synced: no frame is needed any more. Frames start
  // again only once the new header is on disk.
  ++epoch_;
  end_ = kHeaderSize;
  header_pending_ = true;
  RM_TRY(WriteHeader());
  header_pending_ = false;
  // A journal that grew far past its limit gives the space back.
  uint64_t size = 0;
  if (file_->Size(&size) == kOk && size > (256u << 20) && file_->Truncate(kHeaderSize + prefill_) == kOk) {
    filled_ = kHeaderSize + prefill_;
  }
  return kOk;
}

Status Journal::Remove() {
  if (!file_) return kOk;
  // The name goes first, while the descriptor still holds the blocks: they
  // are freed when it is closed. A big journal's take the file system tens
  // of milliseconds to free, so that close may happen later, elsewhere; a
  // small one's space is back before this returns.
  const Status s = env_->Remove(path_);
  if (s == kOk && filled_ >= kCloseLaterBytes) {
    env_->CloseRemoved(std::move(file_));
  } else {
    file_.reset();
  }
  return s;
}

namespace {

// Reads and checks the frame at offset; false when it is not whole.
bool ReadFrame(File* j, uint64_t offset, uint64_t epoch, uint64_t salt, uint32_t page_size, uint64_t journal_size,
               FrameInfo* info, std::vector<uint8_t>* records) {
  uint8_t fh[Journal::kFrameHeaderSize];
  size_t got = 0;
  if (offset + sizeof fh > journal_size) return false;
  if (j->Read(offset, fh, sizeof fh, &got) != kOk || got != sizeof fh) return false;
  if (std::memcmp(fh, kFrameMagic, 8) != 0) return false;
  if (Load64(fh + kFrCheck) != Hash64(fh, kFrCheck, 0)) return false;
  if (Load64(fh + kFrEpoch) != epoch || Load64(fh + kFrSalt) != salt) return false;
  info->offset = offset;
  info->commit = Load64(fh + kFrCommit);
  info->count = Load32(fh + kFrCount);
  info->file_pages = Load32(fh + kFrPages);
  info->flags = Load32(fh + kFrFlags);
  const uint64_t block = (info->flags & kFlagTransaction) ? Journal::kTransactionBlockSize : 0;
  info->records = offset + Journal::kFrameHeaderSize + block;
  std::vector<uint8_t> tb(block);
  if (block) {
    if (offset + Journal::kFrameHeaderSize + block > journal_size) return false;
    if (j->Read(offset + Journal::kFrameHeaderSize, tb.data(), block, &got) != kOk || got != block) return false;
    if (Load64(tb.data() + block - 8) != Hash64(tb.data(), block - 8, info->commit)) return false;
    const uint16_t len = Load16(tb.data() + 8);
    if (len > block - 24) return false;
    info->transaction.id = Load64(tb.data());
    info->transaction.super_path.assign(reinterpret_cast<const char*>(tb.data() + 10), len);
  }
  const uint64_t record_size = Journal::kRecordHeaderSize + page_size;
  const uint64_t total = Journal::kFrameHeaderSize + block + info->count * record_size + Journal::kTrailerSize;
  if (offset + total > journal_size || info->count > (1u << 26)) return false;
  info->next = offset + total;
  // Check every record and the trailer.
  records->assign(static_cast<size_t>(info->count) * Journal::kRecordHeaderSize, 0);
  std::vector<uint8_t> page(record_size);
  for (uint32_t i = 0; i < info->count; ++i) {
    uint64_t at = info->records + i * record_size;
    if (j->Read(at, page.data(), page.size(), &got) != kOk || got != page.size()) return false;
    const uint8_t* image = page.data() + Journal::kRecordHeaderSize;
    uint32_t number = Load32(page.data());
    uint32_t kind = Load32(page.data() + 4);
    if (kind != kRecordRedo && kind != kRecordUndo) return false;
    if (Load64(page.data() + 8) != Load64(image + kPageChecksum)) return false;
    if (!PageIntact(image, page_size, number)) return false;
    std::memcpy(records->data() + i * Journal::kRecordHeaderSize, page.data(), Journal::kRecordHeaderSize);
  }
  uint8_t trailer[Journal::kTrailerSize];
  uint64_t tat = info->records + info->count * record_size;
  if (j->Read(tat, trailer, sizeof trailer, &got) != kOk || got != sizeof trailer) return false;
  if (std::memcmp(trailer + 8, kEndMagic, 8) != 0) return false;
  std::vector<uint8_t> covered(8 + block + records->size());
  std::memcpy(covered.data(), fh + kFrCheck, 8);
  if (block) std::memcpy(covered.data() + 8, tb.data(), block);
  if (!records->empty()) std::memcpy(covered.data() + 8 + block, records->data(), records->size());
  return Load64(trailer) == Hash64(covered.data(), covered.size(), info->commit);
}

Status ApplyFrame(File* j, File* db, const FrameInfo& info, uint32_t page_size, bool undo) {
  const uint64_t record_size = Journal::kRecordHeaderSize + page_size;
  std::vector<uint8_t> page(record_size);
  for (uint32_t i = 0; i < info.count; ++i) {
    uint64_t at = info.records + i * record_size;
    size_t got = 0;
    RM_TRY(j->Read(at, page.data(), page.size(), &got));
    if (got != page.size()) return RM_STATUS_IO_ERROR;
    uint32_t number = Load32(page.data());
    uint32_t kind = Load32(page.data() + 4);
    if ((kind == kRecordUndo) != undo) continue;
    RM_TRY(db->Write(static_cast<uint64_t>(number) * page_size, page.data() + Journal::kRecordHeaderSize, page_size));
  }
  return kOk;
}

// Walks the whole frames of one epoch from the journal's start, in commit
// order: each is read and checked, follows the one before by one commit,
// and (a transaction over several files) is listed by its super-journal.
// fn(info, records) answers false to stop before that frame. Returns where
// the last frame fn took ends.
template <typename Fn>
uint64_t WalkFrames(Env* env, File* j, uint64_t epoch, uint64_t salt, uint32_t page_size, const FileOwner& owner,
                    uint64_t journal_size, Fn fn) {
  std::vector<uint8_t> records;
  uint64_t offset = Journal::kHeaderSize;
  uint64_t last = 0;
  bool first = true;
  for (;;) {
    FrameInfo info;
    if (!ReadFrame(j, offset, epoch, salt, page_size, journal_size, &info, &records)) break;
    if (!first && info.commit != last + 1) break;
    if ((info.flags & kFlagTransaction) && !SuperJournalLists(env, info.transaction, salt, owner)) break;
    if (!fn(info, records)) break;
    first = false;
    last = info.commit;
    offset = info.next;
  }
  return offset;
}

}  // namespace

Status Journal::ReplayInto(File* db) {
  if (!file_) return kOk;
  uint64_t size = 0;
  RM_TRY(file_->Size(&size));
  Status s = kOk;
  uint64_t length = 0;
  bool any = false;
  end_ = WalkFrames(env_, file_.get(), epoch_, salt_, page_size_, owner_, size,
                    [&](const FrameInfo& info, const std::vector<uint8_t>&) {
                      s = ApplyFrame(file_.get(), db, info, page_size_, false);
                      if (s != kOk) return false;
                      any = true;
                      length = static_cast<uint64_t>(info.file_pages) * page_size_;
                      return true;
                    });
  RM_TRY(s);
  // The file's length is the last frame's: cutting it to an earlier frame's
  // would lose pages a later commit wrote straight into the file.
  if (any) RM_TRY(db->Truncate(length));
  return kOk;
}

Status Journal::CommittedImages(std::map<uint32_t, uint64_t>* images) {
  images->clear();
  if (!file_) return kOk;
  uint64_t size = 0;
  RM_TRY(file_->Size(&size));
  const uint64_t record_size = kRecordHeaderSize + page_size_;
  WalkFrames(env_, file_.get(), epoch_, salt_, page_size_, owner_, size,
             [&](const FrameInfo& info, const std::vector<uint8_t>& records) {
               for (uint32_t i = 0; i < info.count; ++i) {
                 const uint8_t* r = records.data() + i * kRecordHeaderSize;
                 if (Load32(r + 4) != kRecordRedo) continue;
                 (*images)[Load32(r)] = info.records + i * record_size + kRecordHeaderSize;
               }
               return true;
             });
  return kOk;
}

Status Journal::Recover(Env* env, const std::string& path, File* db, uint64_t file_salt, bool* applied,
                        uint64_t file_commit, bool leave_journal) {
  *applied = false;
  // A symbolic link at the journal's name was never made by the engine:
  // the link goes, whatever it points to stays untouched.
  struct stat link;
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return leave_journal ? kOk : env->Remove(path);
  if (!env->Exists(path)) return kOk;
  std::unique_ptr<File> j;
  OpenOptions o;
  o.write = false;
  const FileOwner owner = db->Owner();
  o.side_of = &owner;
  Status s = env->Open(path, o, &j);
  if (s == RM_STATUS_FILE_NOT_FOUND) return kOk;
  RM_TRY(s);
  uint64_t size = 0;
  RM_TRY(j->Size(&size));
  uint8_t h[kHeaderSize];
  size_t got = 0;
  bool header_ok = size >= kHeaderSize && j->Read(0, h, sizeof h, &got) == kOk && got == sizeof h &&
                   std::memcmp(h, kJournalMagic, 8) == 0 && Load64(h + 504) == Hash64(h, 504, 0) &&
                   Load32(h + 8) == kVersion && ValidPageSize(Load32(h + 12));
  if (header_ok && file_salt != 0 && Load64(h + 24) != file_salt) header_ok = false;
  if (!header_ok) {
    j.reset();
    return leave_journal ? kOk : env->Remove(path);
  }
  const uint32_t page_size = Load32(h + 12);
  const uint64_t epoch = Load64(h + 16);
  const uint64_t salt = Load64(h + 24);

  std::vector<FrameInfo> frames;
  FrameInfo undo_frame;
  bool has_undo = false;
  WalkFrames(env, j.get(), epoch, salt, page_size, owner, size,
             [&](const FrameInfo& info, const std::vector<uint8_t>&) {
               if (!(info.flags & kFlagComplete)) {
                 if (info.flags & kFlagUndo) {
                   undo_frame = info;
                   has_undo = true;
                 }
                 return false;
               }
               frames.push_back(info);
               return true;
             });
  // The file's pages of commit n reach it only after frame n is in the
  // journal that commit used: a file further on than every frame here
  // was written through another journal since.
  if (!frames.empty() && frames.back().commit < file_commit) {
    frames.clear();
    has_undo = false;
  }
  for (const FrameInfo& f : frames) {
    RM_TRY(ApplyFrame(j.get(), db, f, page_size, false));
    *applied = true;
  }
  if (!frames.empty()) RM_TRY(db->Truncate(static_cast<uint64_t>(frames.back().file_pages) * page_size));
  if (has_undo) {
    RM_TRY(ApplyFrame(j.get(), db, undo_frame, page_size, true));
    *applied = true;
  }
  if (leave_journal) return kOk;
  if (*applied) RM_TRY(db->Sync());
  j.reset();
  RM_TRY(env->Remove(path));
  return kOk;
}

}  // namespace moldar::engine
