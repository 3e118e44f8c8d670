/*
 * Writes and checks a small file that names a transaction and the salts of the files it covers.
 * Its layout is magic (8 bytes), id (8), count (4), four zero bytes, one 8-byte salt per file and
 * a closing hash over all before it. The reader answers false to whatever it cannot open, read or
 * match, so a half-written file counts as absent.
 */
#include "engine/super_journal.h"

#include <unistd.h>

#include <cstring>
#include <memory>

#include "engine/byte_io.h"
#include "engine/page_format.h"

namespace moldar::engine {

namespace {
constexpr char kSuperMagic[8] = {'M', 'L', 'D', 'R', 'S', 'U', 'P', 'R'};
constexpr size_t kMaxFiles = 4096;
}  // namespace

Status WriteSuperJournal(Env* env, const TransactionRef& t, const std::vector<uint64_t>& file_salts,
                         const FileOwner& owner, uint32_t read_bits) {
  // Two files make 24 + 16 + 8 = 48 bytes.
  std::vector<uint8_t> b(24 + 8 * file_salts.size() + 8, 0);
  std::memcpy(b.data(), kSuperMagic, 8);
  Store64(b.data() + 8, t.id);
  Store32(b.data() + 16, static_cast<uint32_t>(file_salts.size()));
  for (size_t i = 0; i < file_salts.size(); ++i) Store64(b.data() + 24 + 8 * i, file_salts[i]);
  Store64(b.data() + b.size() - 8, Hash64(b.data(), b.size() - 8, 0));
  std::unique_ptr<File> f;
  // Owned by this process, which may write every file of the transaction
  // (and so counts as trusted when any of them is recovered).
  FileOwner made{static_cast<uint32_t>(::geteuid()), static_cast<uint32_t>(::getegid()),
                 (owner.mode | (read_bits & 0444)) & 0666};
  OpenOptions o;
  o.create = true;
  o.exclusive = true;  // the name is new to every transaction
  o.side_of = &made;
  RM_TRY(env->Open(t.super_path, o, &f));
  RM_TRY(f->Write(0, b.data(), b.size()));
  RM_TRY(f->Sync());
  f.reset();
  return env->SyncDirectoryOf(t.super_path);
}

bool SuperJournalLists(Env* env, const TransactionRef& t, uint64_t file_salt, const FileOwner& owner) {
  std::unique_ptr<File> f;
  OpenOptions o;
  o.write = false;
  o.side_of = &owner;
  if (env->Open(t.super_path, o, &f) != kOk) return false;
  uint64_t size = 0;
  // The size is bounded before it decides how much to allocate.
  if (f->Size(&size) != kOk || size < 32 || size > 32 + 8 * kMaxFiles) return false;
  std::vector<uint8_t> b(size);
  size_t got = 0;
  if (f->Read(0, b.data(), b.size(), &got) != kOk || got != b.size()) return false;
  if (std::memcmp(b.data(), kSuperMagic, 8) != 0 || Load64(b.data() + 8) != t.id) return false;
  const uint32_t n = Load32(b.data() + 16);
  // The count must account for the exact size, which keeps the loop below inside the buffer.
  if (size != 24 + 8ull * n + 8 || Load64(b.data() + size - 8) != Hash64(b.data(), size - 8, 0)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    if (Load64(b.data() + 24 + 8 * i) == file_salt) return true;
  }
  return false;
}

}  // namespace moldar::engine
