// LMDB peer: a record database keyed by record id, a database mapping key 0
// to the id, and one mapping key 1 to sorted duplicate ids (big-endian).
#include <lmdb.h>
#include <sys/stat.h>

#include <algorithm>

#include "backend.h"

namespace moldar::bench {
namespace {

// LMDB compares keys byte by byte from the front, so the high byte goes first: 255 is 00 00 00 FF
// and sorts before 256, 00 00 01 00. In native little-endian order the two would sort the other
// way round.
void PutBigEndian(uint32_t v, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

// Key 0 as bytes that sort like the signed number.
void Key0Bytes(int32_t key0, uint8_t out[4]) { PutBigEndian(static_cast<uint32_t>(key0) ^ 0x80000000u, out); }

// Keeps the three databases in step inside the one transaction held in txn_. Apart from opening,
// the data operations need BeginBatch or BeginBulk to have set txn_ first. A failed call other
// than a missing key aborts that transaction, so the work of the whole batch is lost.
class LmdbBackend : public Backend {
 public:
  explicit LmdbBackend(size_t map_bytes) : map_bytes_(map_bytes) {}
  ~LmdbBackend() override { Close(); }
  const char* Name() const override { return "LMDB"; }

  bool Create(const std::string& dir) override {
    path_ = dir + "/lmdb";
    mkdir(path_.c_str(), 0700);
    return OpenEnv(MDB_CREATE);
  }

  bool Reopen() override {
    Close();
    return OpenEnv(0);
  }
  bool BeginBulk() override { return BeginBatch(true); }
  bool EndBulk() override {
    const bool ok = EndBatch();
    Close();
    return ok;
  }

  bool BeginBatch(bool writes) override {
    return Check(mdb_txn_begin(env_, nullptr, writes ? 0 : MDB_RDONLY, &txn_), "txn_begin");
  }
  bool EndBatch() override {
    MDB_txn* txn = txn_;
    // Cleared before the commit, because mdb_txn_commit frees the handle even when it fails.
    // Otherwise Check would abort a freed transaction.
    txn_ = nullptr;
    if (txn == nullptr) {
      error_ = "no transaction";
      return false;
    }
    return Check(mdb_txn_commit(txn), "commit");
  }

  bool Insert(const Record& r) override {
    uint8_t id[4], k0[4];
    // Ids start at 1 and only rise, also across Reopen, which is what MDB_APPEND below requires:
    // it rejects a key that does not sort after the last one.
    PutBigEndian(++last_id_, id);
    Key0Bytes(r.Key0(), k0);
    MDB_val id_val{4, id}, k0_val{4, k0}, k1_val{kKey1Size, const_cast<uint8_t*>(r.Key1())};
    MDB_val rec_val{kRecordSize, const_cast<uint8_t*>(r.bytes)};
    // With MDB_NOOVERWRITE, mdb_put points its data argument at the stored value when the key
    // exists, so the other puts use a separate MDB_val.
    MDB_val id_copy = id_val;
    // Key 0 goes first: a duplicate fails here with MDB_KEYEXIST, and Check then aborts the
    // transaction.
    return Check(mdb_put(txn_, key0_, &k0_val, &id_val, MDB_NOOVERWRITE), "put key0") &&
           Check(mdb_put(txn_, records_, &id_copy, &rec_val, MDB_APPEND), "put record") &&
           Check(mdb_put(txn_, key1_, &k1_val, &id_copy, 0), "put key1");
  }

  bool ScanKey0(ScanCheck* check) override { return ScanIndex(key0_, check, &ScanCheck::ByKey0); }
  bool ScanKey1(ScanCheck* check) override { return ScanIndex(key1_, check, &ScanCheck::ByKey1); }

  bool ScanPhysical(ScanCheck* check) override {
    MDB_cursor* cursor;
    if (!Check(mdb_cursor_open(txn_, records_, &cursor), "cursor")) return false;
    MDB_val k, v;
    Record r;
    int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
    for (; rc == 0; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
      std::memcpy(r.bytes, v.mv_data, std::min(v.mv_size, kRecordSize));
      check->Physical(r);
    }
    // Closed before Check, which may abort the transaction the cursor belongs to.
    mdb_cursor_close(cursor);
    return rc == MDB_NOTFOUND || Check(rc, "cursor_get");
  }

  bool GetEqual(int32_t key0, Record* out) override {
    MDB_val id;
    if (!FindId(key0, &id)) return false;
    MDB_val v;
    if (!Check(mdb_get(txn_, records_, &id, &v), "get record")) return false;
    // The value lies in LMDB's map and is valid only until the next write or the end of the
    // transaction, so it is copied out, at most one record's worth.
    std::memcpy(out->bytes, v.mv_data, std::min(v.mv_size, kRecordSize));
    return true;
  }

  bool UpdateKey1(int32_t key0, const uint8_t new_key1[kKey1Size]) override {
    MDB_val id;
    if (!FindId(key0, &id)) return false;
    // The id found points into the map, and the delete and puts below may change that page, so it
    // is copied first.
    uint8_t id_bytes[4];
    std::memcpy(id_bytes, id.mv_data, 4);
    MDB_val id_val{4, id_bytes}, v;
    if (!Check(mdb_get(txn_, records_, &id_val, &v), "get record")) return false;
    Record r;
    std::memcpy(r.bytes, v.mv_data, kRecordSize);
    MDB_val old_k1{kKey1Size, r.Key1()};
    // Passing the id as data deletes only this record's entry among the duplicates of the old key
    // 1. The old key is read from the stored record, so this must come before r gets the new one.
    if (!Check(mdb_del(txn_, key1_, &old_k1, &id_val), "del key1")) return false;
    std::memcpy(r.Key1(), new_key1, kKey1Size);
    MDB_val new_k1{kKey1Size, r.Key1()}, rec_val{kRecordSize, r.bytes};
    return Check(mdb_put(txn_, key1_, &new_k1, &id_val, 0), "put key1") &&
           Check(mdb_put(txn_, records_, &id_val, &rec_val, 0), "put record");
  }

  bool DeleteByKey0(int32_t key0) override {
    MDB_val id;
    if (!FindId(key0, &id)) return false;
    uint8_t id_bytes[4];
    std::memcpy(id_bytes, id.mv_data, 4);
    MDB_val id_val{4, id_bytes}, v;
    if (!Check(mdb_get(txn_, records_, &id_val, &v), "get record")) return false;
    uint8_t k1[kKey1Size], k0[4];
    // Key 1 is taken from the record before any delete, as v is not valid after a write. Only the
    // key1 database holds duplicates, so the other two deletes need no data argument.
    std::memcpy(k1, static_cast<uint8_t*>(v.mv_data) + kKey1Offset, kKey1Size);
    Key0Bytes(key0, k0);
    MDB_val k0_val{4, k0}, k1_val{kKey1Size, k1};
    return Check(mdb_del(txn_, key1_, &k1_val, &id_val), "del key1") &&
           Check(mdb_del(txn_, key0_, &k0_val, nullptr), "del key0") &&
           Check(mdb_del(txn_, records_, &id_val, nullptr), "del record");
  }

  bool StartDurable(int variant, std::string* label) override {
    error_.clear();
    if (variant != 0) return false;
    *label = "one synced transaction per insert";
    // Nothing is reopened: the environment was opened without flags that relax syncing, so each
    // commit already syncs.
    return true;
  }

  bool DurableInsert(const Record& r) override { return BeginBatch(true) && Insert(r) && EndBatch(); }

  void Close() override {
    // An open transaction must end before its environment is closed. Both pointers are then null,
    // so the destructor may call this again after EndBulk.
    if (txn_) mdb_txn_abort(txn_);
    txn_ = nullptr;
    if (env_) mdb_env_close(env_);
    env_ = nullptr;
  }

 private:
  // Opens the environment and its databases (created with MDB_CREATE).
  bool OpenEnv(unsigned create) {
    // The limits on databases and map size have to be set before mdb_env_open.
    if (!Check(mdb_env_create(&env_), "env_create") || !Check(mdb_env_set_maxdbs(env_, 4), "maxdbs") ||
        !Check(mdb_env_set_mapsize(env_, map_bytes_), "mapsize") ||
        !Check(mdb_env_open(env_, path_.c_str(), 0, 0600), "env_open")) {
      return false;
    }
    MDB_txn* txn;
    if (!Check(mdb_txn_begin(env_, nullptr, 0, &txn), "txn_begin")) return false;
    // The handles opened here become usable by later transactions once this one commits.
    // MDB_DUPFIXED fits key1 because each duplicate is a 4-byte id.
    const bool ok = Check(mdb_dbi_open(txn, "records", create, &records_), "open records") &&
                    Check(mdb_dbi_open(txn, "key0", create, &key0_), "open key0") &&
                    Check(mdb_dbi_open(txn, "key1", create | MDB_DUPSORT | MDB_DUPFIXED, &key1_), "open key1");
    if (!ok) {
      // txn is local and not in txn_, so Check did not abort it.
      mdb_txn_abort(txn);
      return false;
    }
    return Check(mdb_txn_commit(txn), "commit");
  }

  bool Check(int rc, const char* what) {
    if (rc == 0) return true;
    error_ = std::string(what) + ": " + mdb_strerror(rc);
    // A missing key leaves the transaction usable. After other errors it is aborted, and clearing
    // txn_ keeps Close and EndBatch from ending it twice.
    if (txn_ && rc != MDB_NOTFOUND) {
      mdb_txn_abort(txn_);
      txn_ = nullptr;
    }
    return false;
  }

  // On success id points into the map, so callers that write must copy it first. A missing key
  // returns false with an empty error, as Backend::GetEqual promises.
  bool FindId(int32_t key0, MDB_val* id) {
    uint8_t k0[4];
    Key0Bytes(key0, k0);
    MDB_val k{4, k0};
    const int rc = mdb_get(txn_, key0_, &k, id);
    if (rc == MDB_NOTFOUND) {
      error_.clear();
      return false;
    }
    return Check(rc, "get key0");
  }

  bool ScanIndex(MDB_dbi index, ScanCheck* check, void (ScanCheck::*visit)(const Record&)) {
    MDB_cursor* cursor;
    if (!Check(mdb_cursor_open(txn_, index, &cursor), "cursor")) return false;
    MDB_val k, id, v;
    Record r;
    int rc = mdb_cursor_get(cursor, &k, &id, MDB_FIRST);
    // MDB_NEXT also steps through duplicates, so records with the same key 1 come in id order.
    // Each step includes a second lookup to fetch the record itself.
    for (; rc == 0; rc = mdb_cursor_get(cursor, &k, &id, MDB_NEXT)) {
      rc = mdb_get(txn_, records_, &id, &v);
      if (rc != 0) {
        mdb_cursor_close(cursor);
        // An id without a record is reported as corruption, since MDB_NOTFOUND otherwise marks the
        // normal end of a scan.
        return Check(rc == MDB_NOTFOUND ? MDB_CORRUPTED : rc, "index entry without record");
      }
      std::memcpy(r.bytes, v.mv_data, std::min(v.mv_size, kRecordSize));
      (check->*visit)(r);
    }
    mdb_cursor_close(cursor);
    return rc == MDB_NOTFOUND || Check(rc, "scan");
  }

  size_t map_bytes_;
  std::string path_;
  MDB_env* env_ = nullptr;
  MDB_txn* txn_ = nullptr;
  MDB_dbi records_ = 0, key0_ = 0, key1_ = 0;
  uint32_t last_id_ = 0;
};

}  // namespace

// The map size is 16 GiB, the upper limit for the environment's data.
std::unique_ptr<Backend> MakeLmdbBackend() { return std::make_unique<LmdbBackend>(size_t{16} << 30); }

}  // namespace moldar::bench
