// One store under test. Every operation returns false on failure and leaves
// a description in error(); the runner stops that store's run there.
#pragma once

#include <memory>
#include <string>

#include "workload.h"

namespace moldar::bench {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;

  // Creates the store's files under `dir` and opens them for the bulk steps.
  virtual bool Create(const std::string& dir) = 0;
  // Brackets each bulk step: the peers run it as one transaction; our engine
  // runs in accelerated mode instead.
  virtual bool BeginBatch(bool writes) = 0;
  virtual bool EndBatch() = 0;

  // Closes the store and opens its files again: its own cache starts
  // empty, while the kernel still caches the files (the first pass).
  virtual bool Reopen() = 0;
  // Brackets a bulk step the way a loading program writes: our engine in
  // accelerated mode without a transaction, the close that commits the
  // batch timed with it; the peers as one transaction (SQLite with
  // autocommit off and one commit at the end), closed after the commit.
  // EndBulk leaves the store closed; Reopen opens it again.
  virtual bool BeginBulk() = 0;
  virtual bool EndBulk() = 0;

  virtual bool Insert(const Record& record) = 0;
  virtual bool ScanKey0(ScanCheck* check) = 0;
  virtual bool ScanKey1(ScanCheck* check) = 0;
  virtual bool ScanPhysical(ScanCheck* check) = 0;
  // False with an empty error() when no record has the key.
  virtual bool GetEqual(int32_t key0, Record* out) = 0;
  virtual bool UpdateKey1(int32_t key0, const uint8_t new_key1[kKey1Size]) = 0;
  virtual bool DeleteByKey0(int32_t key0) = 0;

  // Switches to durable single-record writes. `variant` counts from 0; a
  // store with fewer variants returns false with an empty error().
  virtual bool StartDurable(int variant, std::string* label) = 0;
  virtual bool DurableInsert(const Record& record) = 0;

  virtual void Close() = 0;

  const std::string& Error() const { return error_; }

 protected:
  std::string error_;
};

std::unique_ptr<Backend> MakeSqliteBackend();
std::unique_ptr<Backend> MakeLmdbBackend();
// Null, with *why set, when this build has no engine.
std::unique_ptr<Backend> MakeEngineBackend(std::string* why);

}  // namespace moldar::bench
