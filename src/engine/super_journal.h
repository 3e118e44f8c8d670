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

// Writes and syncs the super-journal (and its directory entry).
Status WriteSuperJournal(Env* env, const TransactionRef& t, const std::vector<uint64_t>& file_salts);

// True when the super-journal at t.super_path is whole, belongs to t.id and
// lists the file of this salt.
bool SuperJournalLists(Env* env, const TransactionRef& t, uint64_t file_salt);

}  // namespace moldar::engine
