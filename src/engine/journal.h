// The journal of a record file: frames of new page images, each synced
// before any of its pages is written into the file, and the recovery that
// applies them after a crash (docs/engine.md, section 3).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/env.h"
#include "engine/super_journal.h"

namespace moldar::engine {

// The journal's name for a record file: ".NAME.jnl" beside it.
std::string JournalPathFor(const std::string& file_path);

class Journal {
 public:
  struct PageImage {
    uint32_t page;
    const uint8_t* data;  // page_size bytes, sealed, as written to the file
  };

  // prefill: bytes of zeros written when the journal is created, so that
  // later frames overwrite allocated blocks and a sync needs no metadata.
  Journal(Env* env, std::string path, uint32_t page_size, uint64_t salt, uint64_t prefill = 0);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // The record file's owner and permission bits: the journal is made with
  // them and is opened only when it passes the side-file checks.
  void SetOwner(const FileOwner& owner) { owner_ = owner; }

  // Creates the journal file with a fresh header (first use).
  Status Start();
  bool Started() const { return file_ != nullptr; }

  // Appends one complete frame and syncs the journal: the commit point.
  // With a transaction, the frame belongs to a transaction over several
  // files and counts only once its super-journal lists the file. On
  // failure the frame is made unreadable before returning.
  Status Commit(uint64_t commit_number, uint32_t file_pages, const std::vector<PageImage>& pages,
                const TransactionRef* transaction = nullptr);
  // Makes the last frame unreadable (a transaction that did not commit).
  Status DiscardLastFrame();

  // Where the last frame's first page image lies in the journal; image k
  // of that frame lies ImageStride() bytes further on per image.
  uint64_t LastImages() const { return last_images_; }
  uint64_t ImageStride() const { return kRecordHeaderSize + page_size_; }
  // The journal file itself, for reading the last frame's images back
  // (nullptr before the first frame).
  File* GetFile() const { return file_.get(); }

  // Bytes of frames since the last restart.
  uint64_t FrameBytes() const { return end_ - kHeaderSize; }
  uint64_t Epoch() const { return epoch_; }
  uint64_t end() const { return end_; }

  // Takes over the journal as another process left it (shared files).
  Status Adopt(bool started, uint64_t epoch, uint64_t end);

  // After the record file has been synced: a new epoch; earlier frames
  // are never applied again.
  Status Restart();

  // Writes every whole frame of the current epoch into the record file
  // again (after a failed write following a commit, or after a writer died
  // while writing); the journal's end moves past the last of them.
  Status ReplayInto(File* db);

  // Where the newest image of each page lies among the whole frames of
  // the current epoch (page number -> offset in the journal), for reading
  // them from here while the file cannot take them.
  Status CommittedImages(std::map<uint32_t, uint64_t>* images);

  // Closes and deletes the journal (the caller synced the record file).
  Status Remove();

  // Applies the journal of the record file `db` (if one exists at path),
  // syncs the file and removes the journal. *applied tells whether pages
  // were written. file_salt is the salt of the record file's header, or 0
  // when that header cannot be read. file_commit is the header's commit
  // number (0 when unread): a journal whose last frame is older than the
  // file was left by an opening of the file under another name and
  // overtaken since; it is removed without being applied. leave_journal:
  // the pages go into db (a JournalView) and nothing is synced or removed.
  static Status Recover(Env* env, const std::string& path, File* db, uint64_t file_salt, bool* applied,
                        uint64_t file_commit = 0, bool leave_journal = false);

  static constexpr uint64_t kHeaderSize = 512;
  static constexpr uint64_t kFrameHeaderSize = 64;
  static constexpr uint64_t kRecordHeaderSize = 16;
  static constexpr uint64_t kTrailerSize = 16;
  static constexpr uint64_t kTransactionBlockSize = 512;

 private:
  Status WriteHeader();
  // Writes the frame's buffers at end_.
  Status WriteFrame(const std::vector<struct iovec>& iov);

  Env* env_;
  std::string path_;
  uint32_t page_size_;
  uint64_t salt_;
  uint64_t prefill_;
  FileOwner owner_;
  uint64_t filled_ = 0;  // the journal file's length: blocks there are allocated
  uint64_t epoch_ = 0;
  uint64_t end_ = kHeaderSize;
  uint64_t last_frame_ = 0;      // offset of the last frame written
  uint64_t last_images_ = 0;     // offset of its first page image
  bool header_pending_ = false;  // frames wait for a header of this epoch
  std::unique_ptr<File> file_;
  std::vector<uint8_t> scratch_;
};

}  // namespace moldar::engine
