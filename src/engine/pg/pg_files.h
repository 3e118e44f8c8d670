// Record files in a PostgreSQL database (docs/engine.md, "Files on a
// server"): one table per file, one bytea column per key in the engine's
// comparable key encoding, keyset queries along the keys, advisory locks
// for presence and record locks, SQL transactions for transactions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/file_definition.h"
#include "engine/pg/pg_connection.h"
#include "engine/pg/pg_sealed.h"
#include "engine/server_files.h"

namespace moldar::engine::pg {

// One file some handles of this process have open.
struct OpenFile {
  int32_t id = 0;
  std::string name;
  FileDefinition def;
  int64_t salt = 0;
  bool exclusive = false;
  // The connection generation the presence lock was taken on (0: none).
  uint64_t presence_generation = 0;
  uint64_t changes = 0;  // writes through this process (batches fetched before are stale)
  std::string table;     // "moldar_f<id>"
  // An encrypted file: its sealer, and per key the labels of the values
  // this process has met (value in the key encoding -> label). A label
  // once given stays its value's for the file's life, so what is known
  // here stays true; only new values are looked for on the server.
  std::unique_ptr<Sealer> sealer;
  struct Labels {
    bool loaded = false;
    std::map<std::string, std::string> of;
  };
  std::vector<Labels> labels;
  std::string LabelTable() const { return table + "_l"; }
};

// Where a key value falls among a key's labels.
struct Placement {
  bool exact = false;
  std::string label;                   // exact: the value's own
  const std::string* below = nullptr;  // otherwise: the labels either side (null: none)
  const std::string* above = nullptr;
};

// A record's key values: the key buffer's bytes, their comparable
// encoding, and which are null.
struct KeyValues {
  std::vector<std::string> value;
  std::vector<std::string> enc;
  std::vector<bool> null;
};

class Statement;

// A row as the queries hand it back.
struct Row {
  int64_t id = 0;
  int64_t stamp = 0;
  std::string rec;
  std::string enc;  // the key column (key reads)
  int64_t seq = 0;
};

struct ServerHandle {
  bool open = false;
  uint32_t generation = 1;
  int16_t mode = 0;
  bool owner = false;
  std::shared_ptr<OpenFile> file;
  // Key position.
  enum KeyState : uint8_t { kNone, kOn, kBetween } key_state = kNone;
  int key = -1;
  std::string enc;
  int64_t seq = 0;
  // Physical position and current record.
  bool physical = false;
  int64_t physical_id = 0;
  int64_t record = 0;
  int64_t stamp = 0;
  std::string rec;
  // Record locks, and the connection they were taken on.
  int64_t single_lock = 0;
  std::vector<int64_t> multiple_locks;
  uint64_t lock_generation = 0;
  // Rows fetched ahead along a key (key >= 0) or physical order (-2).
  struct Batch {
    int key = -1;
    bool forward = true;
    uint64_t changes = 0;
    uint64_t generation = 0;
    std::vector<Row> rows;
    size_t next = 0;
    int run = 0;  // scans in a row: the batch grows with them
  } batch;
};

class PgFiles : public ServerFiles {
 public:
  Status Open(const CallArgs& a, const std::string& name, uint64_t secret) override;
  Status Create(const CallArgs& a, const std::string& name) override;
  Status Call(const CallArgs& a, int op, int lock_bias, BlockName handle) override;
  bool IsOpen(BlockName handle) const override;
  void Begin() override;
  Status End() override;
  void Abort() override;
  bool TakeTransactionLost() override;
  Status CloseAll() override;
  void AbandonAll() override;
  void ForgetAfterFork() override;

 private:
  // Statements.
  Status Exec(const Statement& st, Result* out, bool wait_forever = false);
  Status Simple(const std::string& sql);
  Status EnsureCatalog();
  Status EnterTransaction();
  void NoteFailure(Status s);
  Status Presence(OpenFile& f);
  void EndPresence(OpenFile& f);
  // A statement block of its own when no transaction is under way
  // (*own says whether one was begun); FinishOwn commits or rolls it back.
  Status BeginOwn(bool* own);
  Status FinishOwn(bool own, Status s);
  void EndTransaction();
  void ForgetHandles();

  // Operations on a handle.
  Status CloseHandle(ServerHandle& h, void* block);
  Status Insert(const CallArgs& a, ServerHandle& h);
  Status Update(const CallArgs& a, ServerHandle& h);
  Status Delete(ServerHandle& h);
  Status GetByKey(const CallArgs& a, ServerHandle& h, int op);
  Status Step(const CallArgs& a, ServerHandle& h, int op);
  Status GetDirect(const CallArgs& a, ServerHandle& h);
  Status GetPosition(const CallArgs& a, ServerHandle& h);
  Status Stat(const CallArgs& a, ServerHandle& h);
  Status Unlock(const CallArgs& a, ServerHandle& h);
  Status CheckFile(const CallArgs& a, ServerHandle& h);
  Status SetOwner(const CallArgs& a, ServerHandle& h);
  Status ClearOwner(ServerHandle& h);
  Status CreateSupplementalIndex(const CallArgs& a, ServerHandle& h);
  Status DropSupplementalIndex(const CallArgs& a, ServerHandle& h);

  // Helpers.
  Status FetchRows(ServerHandle& h, int kind, int key, const std::string* enc, int64_t seq, int limit,
                   std::vector<Row>* rows);
  Status Deliver(const CallArgs& a, ServerHandle& h, const Row& row, int key, int lock_bias);
  Status CheckLockKind(const ServerHandle& h) const;
  Status LockRecord(ServerHandle& h, int64_t id, bool wait);
  void UnlockRecord(ServerHandle& h, int64_t id);
  void ReleaseLocks(ServerHandle& h);
  void ForgetLostLocks(ServerHandle& h);
  Status NextAutoIncrement(ServerHandle& h, int k, std::vector<uint8_t>* record);
  Status AutoIncrement(ServerHandle& h, std::vector<uint8_t>* rec);
  Status FillAutoIncrement(ServerHandle& h, std::vector<uint8_t>* rec, bool* own);
  void PositionAfterWrite(const CallArgs& a, ServerHandle& h, const std::vector<uint8_t>& rec, const KeyValues& v,
                          const std::vector<std::string>& columns, int64_t seq);
  Status DiagnoseNoRow(ServerHandle& h, int64_t id, int64_t stamp);
  Status SaveDefinition(OpenFile& f);
  Status ChangeKeys(ServerHandle& h, FileDefinition* def, const std::function<Status()>& run);
  void Changed(OpenFile& f);

  // Encrypted files.
  Status StoredRecord(const OpenFile& f, std::string_view plain, std::string* out) const;
  Status LoadLabels(OpenFile& f, int k);
  Status Place(OpenFile& f, int k, const std::string& enc, Placement* out);
  // The key columns of a record about to be written: the value encodings,
  // or for an encrypted file their labels, new ones made under the file's
  // label lock (which begins a statement block of its own when *own is
  // false and no transaction is under way).
  Status KeyColumns(OpenFile& f, const KeyValues& v, std::vector<std::string>* columns, bool* own);
  // Every record rewritten: opened with the file's sealer when it has one,
  // then sealed and labelled with `to`, or stored plain when `to` is null.
  Status RewriteRecords(OpenFile& f, const Sealer* to);
  Status AddLabel(const OpenFile& f, const Sealer& sealer, int k, const std::string& label, const std::string& enc);
  Status LabelAll(const OpenFile& f, const Sealer& sealer, int k, std::map<std::string, std::string>* labels);
  void KeepNewLabels();
  void ForgetNewLabels();

  Connection conn_;
  uint64_t catalog_generation_ = 0;
  std::vector<ServerHandle> handles_;
  std::map<int32_t, std::weak_ptr<OpenFile>> files_;
  bool transaction_ = false;      // Begin was called
  bool sql_transaction_ = false;  // BEGIN was sent
  uint64_t transaction_generation_ = 0;
  bool transaction_lost_ = false;
  struct TransactionLock {
    uint32_t handle;
    uint32_t generation;
    int64_t id;
  };
  std::vector<TransactionLock> transaction_locks_;
  int lock_bias_ = 0;
  // Labels made in the open statement block: gone again if it rolls back.
  struct NewLabel {
    std::weak_ptr<OpenFile> file;
    int key;
    std::string enc;
  };
  std::vector<NewLabel> new_labels_;
};

}  // namespace moldar::engine::pg
