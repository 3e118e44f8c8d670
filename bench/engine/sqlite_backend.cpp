// SQLite peer: one table with a unique index on key 0 and an index on
// (key 1, id), prepared statements, journal DELETE with synchronous FULL.
#include <sqlite3.h>

#include "backend.h"

namespace moldar::bench {
namespace {

// Runs the workload's operations on one SQLite connection through seven prepared statements.
// Create and Reopen open the connection, apply the settings and prepare the statements; Close
// undoes this, so no operation may run between a Close and the next Reopen. After a false return,
// error_ tells a real failure (text) from a record that was not found (empty), a distinction the
// callers word their messages by.
class SqliteBackend : public Backend {
 public:
  ~SqliteBackend() override { Close(); }
  const char* Name() const override { return "SQLite"; }

  bool Create(const std::string& dir) override {
    // Remembered for Reopen, which gets no directory.
    path_ = dir + "/sqlite.db";
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) return Fail("open");
    // The page size has to be set before the first table is created, as SQLite fixes it when the
    // database file is first written.
    return Exec("PRAGMA page_size=4096") && Settings() &&
           Exec(
               "CREATE TABLE r(id INTEGER PRIMARY KEY, k0 INTEGER NOT NULL UNIQUE, "
               "k1 BLOB NOT NULL, data BLOB NOT NULL)") &&
           Exec("CREATE INDEX r_k1 ON r(k1, id)") && PrepareAll();
  }

  bool Reopen() override {
    // Dropping the connection also drops its page cache, which is what makes the following read a
    // first pass. The settings and statements belong to the connection and must be made anew.
    Close();
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) return Fail("open");
    return Settings() && PrepareAll();
  }
  bool BeginBulk() override { return Exec("BEGIN"); }
  bool EndBulk() override {
    // The result is saved first, since the store is closed whether or not the commit succeeded.
    // Close leaves error_ alone, so a commit failure can still be reported.
    const bool ok = Exec("COMMIT");
    Close();
    return ok;
  }

  bool BeginBatch(bool) override { return Exec("BEGIN"); }
  bool EndBatch() override { return Exec("COMMIT"); }

  bool Insert(const Record& r) override {
    sqlite3_bind_int(insert_, 1, r.Key0());
    // SQLITE_STATIC makes SQLite use the caller's bytes without copying them. That holds here
    // because the statement is stepped before this method returns.
    sqlite3_bind_blob(insert_, 2, r.Key1(), kKey1Size, SQLITE_STATIC);
    sqlite3_bind_blob(insert_, 3, r.data(), kDataSize, SQLITE_STATIC);
    return StepDone(insert_, "insert");
  }
  bool ScanKey0(ScanCheck* check) override { return Scan(scan0_, check, &ScanCheck::ByKey0); }
  bool ScanKey1(ScanCheck* check) override { return Scan(scan1_, check, &ScanCheck::ByKey1); }
  bool ScanPhysical(ScanCheck* check) override { return Scan(scan_physical_, check, &ScanCheck::Physical); }

  bool GetEqual(int32_t key0, Record* out) override {
    sqlite3_bind_int(get_, 1, key0);
    const int rc = sqlite3_step(get_);
    if (rc == SQLITE_ROW) {
      // The record is copied out before the reset, which invalidates the column pointers.
      Read(get_, out);
      sqlite3_reset(get_);
      return true;
    }
    sqlite3_reset(get_);
    if (rc == SQLITE_DONE) return Missing();
    return Fail("get");
  }

  bool UpdateKey1(int32_t key0, const uint8_t new_key1[kKey1Size]) override {
    sqlite3_bind_int(update_, 1, key0);
    sqlite3_bind_blob(update_, 2, new_key1, kKey1Size, SQLITE_STATIC);
    // An UPDATE that matches no row still ends with SQLITE_DONE, so the number of changed rows
    // decides whether the key existed.
    return StepDone(update_, "update") && Changed();
  }

  bool DeleteByKey0(int32_t key0) override {
    sqlite3_bind_int(delete_, 1, key0);
    return StepDone(delete_, "delete") && Changed();
  }

  bool StartDurable(int variant, std::string* label) override {
    if (variant == 0) {
      *label = "journal DELETE, synchronous FULL";
      return true;  // already so: each statement commits on its own
    }
    if (variant == 1) {
      *label = "WAL, synchronous FULL";
      return Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=FULL");
    }
    // The cleared error tells the caller that there are no more variants, as opposed to a failed
    // switch.
    error_.clear();
    return false;
  }

  // Called outside BEGIN and COMMIT, so SQLite commits each insert as its own transaction.
  bool DurableInsert(const Record& r) override { return Insert(r); }

  void Close() override {
    // Statements are finalized before the connection, because sqlite3_close refuses to close while
    // any remain. Finalizing a null pointer does nothing, and with the pointers nulled a second
    // Close is harmless.
    for (sqlite3_stmt** s : {&insert_, &scan0_, &scan1_, &scan_physical_, &get_, &update_, &delete_}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  // The settings of a connection (the page size is the file's own).
  bool Settings() {
    // A negative cache_size counts in KiB, not pages: 200000 KiB is about 195 MiB.
    return Exec("PRAGMA journal_mode=DELETE") && Exec("PRAGMA synchronous=FULL") && Exec("PRAGMA cache_size=-200000");
  }
  bool PrepareAll() {
    return Prepare("INSERT INTO r(k0, k1, data) VALUES(?1, ?2, ?3)", &insert_) &&
           Prepare("SELECT k0, k1, data FROM r ORDER BY k0", &scan0_) &&
           Prepare("SELECT k0, k1, data FROM r ORDER BY k1, id", &scan1_) &&
           Prepare("SELECT k0, k1, data FROM r ORDER BY id", &scan_physical_) &&
           Prepare("SELECT k0, k1, data FROM r WHERE k0 = ?1", &get_) &&
           Prepare("UPDATE r SET k1 = ?2 WHERE k0 = ?1", &update_) && Prepare("DELETE FROM r WHERE k0 = ?1", &delete_);
  }
  bool Fail(const char* what) {
    error_ = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "no database");
    return false;
  }
  bool Missing() {
    error_.clear();
    return false;
  }
  bool Changed() {
    // Key 0 is unique, so a statement that selects by it changes either one row or none.
    if (sqlite3_changes(db_) == 1) return true;
    return Missing();
  }
  bool Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error_ = std::string(sql) + ": " + (message ? message : "failed");
    // SQLite allocated the message, so it must be released with sqlite3_free, after its text was
    // copied into error_.
    sqlite3_free(message);
    return false;
  }
  bool Prepare(const char* sql, sqlite3_stmt** stmt) {
    if (sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) == SQLITE_OK) return true;
    return Fail(sql);
  }
  bool StepDone(sqlite3_stmt* stmt, const char* what) {
    const int rc = sqlite3_step(stmt);
    // Reset on success and failure alike, so that the statement can be bound again for the next
    // call.
    sqlite3_reset(stmt);
    if (rc == SQLITE_DONE) return true;
    return Fail(what);
  }
  static void Read(sqlite3_stmt* stmt, Record* out) {
    const int32_t k0 = sqlite3_column_int(stmt, 0);
    std::memcpy(out->bytes + kKey0Offset, &k0, 4);
    const void* k1 = sqlite3_column_blob(stmt, 1);
    const void* data = sqlite3_column_blob(stmt, 2);
    // A blob is copied only at its exact expected length, so the fixed-size fields of the record
    // are never overrun.
    if (k1 && sqlite3_column_bytes(stmt, 1) == kKey1Size) std::memcpy(out->Key1(), k1, kKey1Size);
    if (data && sqlite3_column_bytes(stmt, 2) == kDataSize) {
      std::memcpy(out->bytes + kDataOffset, data, kDataSize);
    }
  }
  bool Scan(sqlite3_stmt* stmt, ScanCheck* check, void (ScanCheck::*visit)(const Record&)) {
    Record r;
    int rc;
    // The loop ends on any code but SQLITE_ROW; only SQLITE_DONE means that the scan reached the
    // end.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      Read(stmt, &r);
      (check->*visit)(r);
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || Fail("scan");
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* scan0_ = nullptr;
  sqlite3_stmt* scan1_ = nullptr;
  sqlite3_stmt* scan_physical_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
};

}  // namespace

std::unique_ptr<Backend> MakeSqliteBackend() { return std::make_unique<SqliteBackend>(); }

}  // namespace moldar::bench
