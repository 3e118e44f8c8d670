// The super-journal of a transaction that changes several files: written
// and synced after every file's frame, it is the transaction's commit
// point. Each file's frame names it; recovery applies such a frame only
// while the super-journal exists and lists the file (docs/engine.md, 3.5).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/env.h"

namespace moldar::engine {

struct TransactionRef {
  uint64_t id = 0;
  std::string super_path;  // where the super-journal is (or will be)
};

// Writes and syncs the super-journal (and its directory entry). It is a
// side file of the transaction's first file (owner): made with O_EXCL at a
// name that must be new, never through a symbolic link, with that file's
// owner and permission bits, and readable by whoever may read any of the
// files (read_bits: their read bits together), whose recovery reads it.
Status WriteSuperJournal(Env* env, const TransactionRef& t, const std::vector<uint64_t>& file_salts,
                         const FileOwner& owner, uint32_t read_bits);

// True when the super-journal at t.super_path is whole, belongs to t.id and
// lists the file of this salt. It is read only when it passes the side-file
// checks against the record file being recovered (owner): a regular file of
// one link, of an owner who may be trusted, never reached through a link.
bool SuperJournalLists(Env* env, const TransactionRef& t, uint64_t file_salt, const FileOwner& owner);

}  // namespace moldar::engine
