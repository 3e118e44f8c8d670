// A record file seen through the journal a crashed writer left, for a
// reader who may not replay it (the file or its directory may not be
// written): the journal's committed pages are applied in memory, and reads
// see the file as the last commit left it. Nothing is ever written into
// the file underneath (docs/engine.md, section 3.4).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/env.h"

namespace moldar::engine {

class JournalView final : public File {
 public:
  JournalView(std::unique_ptr<File> base, uint32_t page_size);

  // Reads the file, with the pages written into the view in their place
  // and the length the view was cut to.
  Status Read(uint64_t offset, void* buffer, size_t n, size_t* got) override;
  // Kept in memory, page by page.
  Status Write(uint64_t offset, const void* data, size_t n) override;
  Status Sync() override { return kOk; }
  Status Size(uint64_t* size) override;
  Status Truncate(uint64_t size) override;
  Status Allocate(uint64_t, uint64_t) override { return kOk; }
  Status Lock(uint64_t start, uint64_t length, LockKind kind, bool wait) override {
    return base_->Lock(start, length, kind, wait);
  }
  void Unlock(uint64_t start, uint64_t length) override { base_->Unlock(start, length); }
  bool HeldByOthers(uint64_t start, uint64_t length) override { return base_->HeldByOthers(start, length); }
  void SerializeReaders(bool take) override { base_->SerializeReaders(take); }
  FileIdentity Identity() const override { return base_->Identity(); }
  FileOwner Owner() const override { return base_->Owner(); }

  // Pages the journal supplied.
  size_t Pages() const { return pages_.size(); }

 private:
  std::unique_ptr<File> base_;
  uint32_t page_size_;
  uint64_t length_ = 0;
  std::map<uint64_t, std::vector<uint8_t>> pages_;  // page number -> image
};

}  // namespace moldar::engine
